// Reads back the indexed PNGs that bmp16-render and bmp16-convert write,
// for the end-to-end tests: one byte per pixel whatever the bit depth.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bmp16::testing {

struct IndexedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 0;  // as stored
  int colour_type = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;  // PLTE entries
  std::vector<std::uint8_t> pixels;                   // row-major indices
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// False (with `error` set) when the file is missing or not a PNG.
bool read_indexed_png(const std::string& path, IndexedPng& out, std::string& error);

}  // namespace bmp16::testing
