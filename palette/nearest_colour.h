// The nearest-colour search in its plain form: the reference that every
// faster form (palette/nearest_colour_x86.h) gives the same answers as, and
// the only form of a build without SIMD.
#pragma once

#include <array>
#include <cstdint>

#include "palette/colour.h"

namespace bmp16 {

// The index 0..15 of the entry of `palette` nearest to the colour by squared
// distance in red, green and blue, the lowest index on a tie. Exact for every
// 16-bit input: targets far outside 0..255 (error diffusion makes them) still
// get their true nearest entry.
std::int16_t find_nearest_colour(const ScreenColours& palette, std::int16_t red, std::int16_t green,
                                 std::int16_t blue);

// The plain scan as with_nearest_colour_search hands it to its body.
struct PlainNearest {
  static constexpr bool kAvx2 = false;
  const ScreenColours& palette;
  std::int16_t operator()(std::int16_t r, std::int16_t g, std::int16_t b) const {
    return find_nearest_colour(palette, r, g, b);
  }
  std::array<std::int16_t, 2> two(const Colour& a, const Colour& b) const {
    return {find_nearest_colour(palette, a.red, a.green, a.blue), find_nearest_colour(palette, b.red, b.green, b.blue)};
  }
};

}  // namespace bmp16
