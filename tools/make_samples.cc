// bmp16-make-samples DIR
// bmp16-make-samples --compare DIR
//
// Writes a handful of demo bitmaps into DIR (created if needed), all 640
// pixels wide:
//   photo24.bmp   640x480, 24-bit: a sunset over hills and water
//   photo32.bmp   the same scene, 32-bit
//   gradient8.bmp 640x480, 8-bit, 256-entry multi-hue ramp
//   poster4.bmp   640x480, 4-bit, its own 16 colours: stripes and rings
//   small8.bmp    640x64, 8-bit, 16-entry table
// With --compare, the pictures of the timing comparison instead:
//   photo24.bmp      as above
//   noisy24.bmp      the same scene with a photograph's noise on each channel
//   synthetic24.bmp  640x480, 24-bit: hue ramps, bands and flat tiles
//   tall24.bmp       640x20000, 24-bit: the sunset scene, 20,000 rows high
// The output is the same bytes on every run: the only randomness is a fixed
// seed LCG. One line per file goes to stdout; on failure a message goes to
// stderr and the exit status is 1.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/bmp_builder.h"
#include "tools/sample_pictures.h"

int main(int argc, char** argv) {
  const bool compare = argc == 3 && std::string(argv[1]) == "--compare";
  if (argc != 2 && !compare) {
    std::cerr << "usage: bmp16-make-samples [--compare] DIR\n";
    return 1;
  }
  const std::filesystem::path dir = argv[argc - 1];
  try {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
      std::cerr << "bmp16-make-samples: cannot create directory " << dir.string()
                << (ec ? ": " + ec.message() : std::string()) << '\n';
      return 1;
    }

    namespace s = bmp16::samples;
    const std::vector<bmp16::testing::Rgb> scene = s::sunset_scene(480);
    std::vector<std::pair<const char*, bmp16::testing::BmpLayout>> samples;
    samples.emplace_back("photo24.bmp", s::photo(24, scene, 480));
    if (compare) {
      samples.emplace_back("noisy24.bmp", s::photo(24, s::with_sensor_noise(scene), 480));
      samples.emplace_back("synthetic24.bmp", s::synthetic24(480));
      samples.emplace_back("tall24.bmp", s::photo(24, s::sunset_scene(20000), 20000));
    } else {
      samples.emplace_back("photo32.bmp", s::photo(32, scene, 480));
      samples.emplace_back("gradient8.bmp", s::gradient8());
      samples.emplace_back("poster4.bmp", s::poster4());
      samples.emplace_back("small8.bmp", s::small8());
    }
    for (const auto& [name, bmp] : samples) {
      const std::vector<std::uint8_t> bytes = bmp16::testing::build_bmp(bmp);
      const std::filesystem::path path = dir / name;
      bmp16::testing::write_file(path, bytes);
      std::cout << "wrote " << path.string() << " (" << bytes.size() << " bytes)\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "bmp16-make-samples: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
