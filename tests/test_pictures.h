// Pictures the window tests draw: built here, byte by byte.
#pragma once

#include <algorithm>
#include <filesystem>

#include "tests/bmp_builder.h"

namespace bmp16::testing {

// A photo-like 24-bit picture: gradients with a little grain.
inline void write_photo(const std::filesystem::path& path, int height) {
  BmpLayout bmp;
  bmp.height = height;
  bmp.pixels = rows_24bit(height, [&](int x, int row) {
    unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(row) * 40503u;
    int grain = static_cast<int>((h >> 13) % 23) - 11;
    auto clamp = [](int v) { return static_cast<std::uint8_t>(std::max(0, std::min(255, v))); };
    return Rgb{clamp(x * 255 / 639 + grain), clamp(row * 255 / (height - 1) - grain), clamp(128 + (x - row) / 5)};
  });
  write_file(path, build_bmp(bmp));
}

// An 8-bit picture whose 256 colours run through several hues.
inline void write_ramp(const std::filesystem::path& path, int height = 480) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = height;
  for (int i = 0; i < 256; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 3) % 256),
                               static_cast<std::uint8_t>(255 - i)});
  }
  bmp.pixels = rows_8bit(height, [](int x, int row) { return static_cast<std::uint8_t>((x / 3 + row / 2) % 256); });
  write_file(path, build_bmp(bmp));
}

}  // namespace bmp16::testing
