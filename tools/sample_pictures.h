// The sample pictures of the demo, the benchmarks and the comparison with
// other tools, all 640 pixels wide.
#pragma once

#include <vector>

#include "tests/bmp_builder.h"

namespace bmp16::samples {

// A sunset over hills and water with fine grain, rows top-down: a
// photograph's smooth gradients and noise.
std::vector<testing::Rgb> sunset_scene(int height);
// The scene with noise of up to +-12 added to each channel independently,
// like a photograph's sensor noise.
std::vector<testing::Rgb> with_sensor_noise(std::vector<testing::Rgb> scene);
// A scene as a 24- or 32-bit bitmap.
testing::BmpLayout photo(int bits, const std::vector<testing::Rgb>& scene, int height);
// 24-bit, computer-made: hue ramps, brightness bands and flat tiles.
testing::BmpLayout synthetic24(int height);
// 640x480, 8-bit, a 256-entry multi-hue ramp in a band and rings.
testing::BmpLayout gradient8();
// 640x480, 4-bit, its own 16 colours: stripes and rings.
testing::BmpLayout poster4();
// 640x64, 8-bit, a 16-entry table.
testing::BmpLayout small8();

}  // namespace bmp16::samples
