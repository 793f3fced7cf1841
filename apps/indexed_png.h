// A picture of 16 colours as an indexed PNG with 4 bits per pixel, in
// memory, compressed to suit the picture (see compress_rows).
#pragma once

#include <cstdint>
#include <vector>

#include "driver/picture_alone.h"

namespace bmp16 {

// libdeflate's levels run from 1 (fastest) to 12 (smallest): the level of
// pictures that repeat, of those that repeat a lot (flat areas), and of a
// quick trial on a band of rows.
constexpr int kPngCompressionLevel = 2;
constexpr int kFlatLevel = 6;
constexpr int kFastLevel = 1;

// The PNG of `image`: 640 wide, image.rows high (at least 1), colour type
// 3 with a PLTE chunk of the 16 registers, each 6-bit component c written
// as eight_bit_component(c), the colour the screen shows. Rows unfiltered:
// filters do not help indices, whose neighbours' differences mean nothing.
// The compression is chosen for the picture (see indexed_png.cc).
// Empty when out of memory.
std::vector<std::uint8_t> png4_file(const PictureRows& image, int level = kPngCompressionLevel);
std::vector<std::uint8_t> png4_file(const PictureImage& image, int level = kPngCompressionLevel);

}  // namespace bmp16
