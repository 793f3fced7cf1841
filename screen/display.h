// The display the viewer draws on: a 640 x 480 surface of palette indices and
// the 16 palette registers that give each index its colour.
#pragma once

#include <array>
#include <cstdint>

namespace bmp16 {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kRegisterCount = 16;

// One palette register: red, green and blue of 6 bits each (0..63).
struct Rgb6 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A register component (0..63) as an 8-bit component (0..255): the six bits
// and, below them, their top two, so that 0 stays 0 and 63 becomes 255.
constexpr std::uint8_t eight_bit_component(std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); }

struct Display {
  // Row-major, y from the top: pixels[y * kScreenWidth + x] is an index 0..15.
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<Rgb6, kRegisterCount> registers{};

  std::uint8_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * kScreenWidth + x)]; }
};

}  // namespace bmp16
