/*
 * Checks both file builders by reading their output back: the first 54 bytes go through
 * parse_bitmap_header, and selected bytes after them are compared with the source pixels. The
 * patterns differ from row to row and from component to component, so a flipped picture or swapped
 * colours would show.
 */
#include "bitmap/bmp4_writer.h"

#include <gtest/gtest.h>

#include "bitmap/bitmap_header.h"

namespace bmp16 {
namespace {

// Registers that use every 6-bit level somewhere, 63 and 0 included.
std::array<Rgb6, kRegisterCount> varied_registers() {
  std::array<Rgb6, kRegisterCount> r{};
  for (int i = 0; i < kRegisterCount; ++i) {
    // Register 1 becomes red 7, green 59, blue 37, the three values the colour table checks below
    // expect.
    r[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 4 + 3), static_cast<std::uint8_t>(63 - i * 4),
                                      static_cast<std::uint8_t>((i * 37) % 64)};
  }
  return r;
}

std::vector<std::uint8_t> varied_pixels(int rows) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(rows) * 640);
  // 640 * 7 is a multiple of 16, so i * 7 alone would make all rows equal; the second term shifts
  // each row by 3 more. Row 2 starts with 6 and 13, which pack into 0x6D.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 7 + i / 640 * 3) % 16);
  return p;
}

TEST(Bmp4File, HeaderAndBottomUpRows) {
  const std::vector<std::uint8_t> pixels = varied_pixels(3);
  const std::vector<std::uint8_t> file = bmp4_file(pixels, 3, varied_registers());
  ASSERT_EQ(file.size(), 54u + 64u + 3u * 320u);
  std::array<std::uint8_t, kHeaderBytes> head{};
  std::copy(file.begin(), file.begin() + kHeaderBytes, head.begin());
  const BitmapHeader h = parse_bitmap_header(head);
  EXPECT_TRUE(has_bitmap_signature(h));
  EXPECT_EQ(h.FileSize, static_cast<std::int32_t>(file.size()));
  EXPECT_EQ(h.PixelOffset, 118);
  EXPECT_EQ(h.InfoSize, 40);
  EXPECT_EQ(h.Width, 640);
  EXPECT_EQ(h.Height, 3);
  EXPECT_EQ(h.BitCount, 4);
  EXPECT_EQ(h.Compression, 0);
  EXPECT_EQ(h.ColourCount, 16);
  // Entry 1 of the colour table: blue, green, red, 0 of register 1 as shown.
  EXPECT_EQ(file[58], (37 << 2) | (37 >> 4));
  EXPECT_EQ(file[59], (59 << 2) | (59 >> 4));
  EXPECT_EQ(file[60], (7 << 2) | (7 >> 4));
  EXPECT_EQ(file[61], 0);
  // The first stored row is the bottom one; its first byte holds pixels 0 and 1.
  EXPECT_EQ(file[118], (pixels[2 * 640] << 4) | pixels[2 * 640 + 1]);
  // The last byte of the file, 118 + 640 + 319 = 1077, holds the final two pixels of the top row.
  EXPECT_EQ(file[118 + 2 * 320 + 319], (pixels[638] << 4) | pixels[639]);
}

}  // namespace
}  // namespace bmp16

namespace bmp16 {
namespace {

TEST(Bmp24File, HeaderAndBottomUpBlueGreenRedRows) {
  std::vector<std::uint8_t> rgb(2 * 640 * 3);
  // The pattern repeats every 251 bytes, which does not divide the 1920 of a row, so the two rows
  // differ.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13 % 251);
  const std::vector<std::uint8_t> file = bmp24_file(rgb.data(), 2);
  ASSERT_EQ(file.size(), 54u + 2u * 1920u);
  std::array<std::uint8_t, kHeaderBytes> head{};
  std::copy(file.begin(), file.begin() + kHeaderBytes, head.begin());
  const BitmapHeader h = parse_bitmap_header(head);
  EXPECT_TRUE(has_bitmap_signature(h));
  EXPECT_EQ(h.FileSize, static_cast<std::int32_t>(file.size()));
  EXPECT_EQ(h.PixelOffset, 54);
  EXPECT_EQ(h.Width, 640);
  EXPECT_EQ(h.Height, 2);
  EXPECT_EQ(h.BitCount, 24);
  EXPECT_EQ(h.Compression, 0);
  // The bottom row (row 1) is stored first, each pixel blue, green, red.
  EXPECT_EQ(file[54], rgb[1920 + 2]);
  EXPECT_EQ(file[55], rgb[1920 + 1]);
  EXPECT_EQ(file[56], rgb[1920 + 0]);
  // Blue of the last pixel in the top row, three bytes before the end of the file.
  EXPECT_EQ(file[54 + 1920 + 3 * 639], rgb[3 * 639 + 2]);
}

}  // namespace
}  // namespace bmp16
