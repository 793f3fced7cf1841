// Where error diffusion takes each pixel's colour from, by bit count.
#pragma once

#include <array>
#include <cstdint>

#include "palette/colour.h"

namespace bmp16 {

// The source colours of 24- and 32-bit rows: each pixel stored as blue,
// green, red bytes (and one more byte in 32-bit rows) at kBytesPerPixel * x.
template <int kBytes>
struct StoredColours {
  static constexpr int kBytesPerPixel = kBytes;
  Colour operator()(const std::uint8_t* row, int x) const {
    const std::uint8_t* px = row + kBytes * x;
    return Colour{px[2], px[1], px[0]};
  }
};

// The source colours of 8-bit rows: FilePalette as the palette phase left
// it, indexed by the pixel's byte. `lanes` holds the same colours as
// (red, green, blue, 0) 16-bit lanes, for a vector step to load in one read.
struct IndexedColours {
  const FileColours& colours;
  alignas(8) std::array<std::array<std::int16_t, 4>, 256> lanes;
  explicit IndexedColours(const FileColours& c) : colours(c) {
    for (std::size_t i = 0; i < 256; ++i) lanes[i] = {c[i].red, c[i].green, c[i].blue, 0};
  }
  Colour operator()(const std::uint8_t* row, int x) const { return colours[row[x]]; }
};

}  // namespace bmp16
