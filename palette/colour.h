// Colours inside the viewer: red, green, blue as signed 16-bit integers (the
// file stores them blue, green, red). Screen colours are palette indices 0..15.
#pragma once

#include <array>
#include <cstdint>

namespace bmp16 {

struct Colour {
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The colour behind each of the 16 screen colours, components 0..255.
using ScreenColours = std::array<Colour, 16>;
// The bitmap's colour table as colours, indexed by colour-table index.
using FileColours = std::array<Colour, 256>;
// The screen colour shown for each colour-table index.
using ScreenIndices = std::array<std::int16_t, 256>;

// A register component is the 8-bit component divided by 4.
constexpr int register_component(int component) { return component / 4; }

}  // namespace bmp16
