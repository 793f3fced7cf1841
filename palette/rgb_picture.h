// A picture in memory as the conversion sees it: rows from the top, three
// bytes per pixel in the order red, green, blue.
#pragma once

#include <array>
#include <cstdint>

#include "screen/display.h"

namespace bmp16 {

struct RgbPicture {
  const std::uint8_t* rgb = nullptr;  // width * height * 3 bytes
  int width = 0;
  int height = 0;
  const std::uint8_t* row(int y) const { return rgb + static_cast<long>(y) * width * 3; }
};

// A palette entry as the registers hold it: 6-bit components, 0..63.
struct RegisterColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const RegisterColour&, const RegisterColour&) = default;
};

using RegisterPalette = std::array<RegisterColour, 16>;

// The 8-bit component the screen shows for a register component (the
// screen's one rule, eight_bit_component), as an int for the arithmetic here.
constexpr int shown_component(int register_component) {
  return eight_bit_component(static_cast<std::uint8_t>(register_component));
}

// The register component whose shown value is nearest to an 8-bit one.
constexpr int nearest_register_component(int component) {
  int best = 0;
  for (int c = 0; c < 64; ++c) {
    const int d = shown_component(c) - component;
    const int b = shown_component(best) - component;
    if (d * d < b * b) best = c;
  }
  return best;
}

}  // namespace bmp16
