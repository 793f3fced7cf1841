// The drawing of the best palette: error diffusion with Floyd and
// Steinberg's weights (7/16 right, 3/16 below-left, 5/16 below, 1/16
// below-right) on serpentine rows, each error taken against the colour the
// screen really shows for the chosen register. Integer arithmetic only, so
// the same picture gives the same pixels on every machine and thread.
#pragma once

#include <cstdint>
#include <functional>

#include "palette/rgb_picture.h"

namespace bmp16 {

// Errors and targets are counted in sixteenths of an 8-bit step.
constexpr int kDitherScale = 16;

// Called once per drawn row, rows in order from the top, with its y, its
// 16-colour indices (width entries) and the target of each pixel (width ×
// red, green, blue, in sixteenths): the pixel's colour plus the error that
// reached it, the colour its index was chosen to stand for.
using DrawnRow = std::function<void(int y, const std::uint8_t* indices, const int* targets)>;

// Draws `picture` in `palette`. Memory: two error rows, whatever the height.
void draw_best_dither(const RgbPicture& picture, const RegisterPalette& palette, const DrawnRow& row_done);

}  // namespace bmp16
