/*
 * Checks built files against literal offsets and byte values, so a mistake in the builder's own
 * offset arithmetic cannot hide in the expected results. The layout tests start from a default
 * BmpLayout, change a few members, build, and read header fields back through read_le. The row
 * helpers are compared pixel by pixel with the same callbacks that produced them, and write_file
 * is checked by a round trip through a temporary directory.
 */
#include "tests/bmp_builder.h"

#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace bmp16::testing {
namespace {

// Goes from the last byte down to the first, so 04 03 02 01 yields 0x01020304. The result holds at
// most four bytes, and at() throws if a read runs past the end.
std::uint32_t read_le(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) {
    v = (v << 8) | bytes.at(offset + static_cast<std::size_t>(i));
  }
  return v;
}

// Multi-byte overrides mostly have differing bytes, so a reversed byte order or two swapped fields
// show up as a mismatch. The overrides also contradict the empty body, which shows that they are
// written without being reconciled with it.
TEST(BmpBuilder, WritesEveryHeaderFieldLittleEndianAtItsOffset) {
  BmpLayout bmp;
  bmp.signature = {'B', 'A'};
  bmp.file_size = 0x11223344;
  bmp.reserved1 = 0x0102;
  bmp.reserved2 = 0x0304;
  bmp.pixel_offset = 0x00ABCDEF;
  bmp.width = 0x01020304;
  bmp.height = -480;
  bmp.planes = 0x0506;
  bmp.bits_per_pixel = 0x0708;
  bmp.compression = 0x090A0B0C;
  bmp.image_size = 0x0D0E0F10;
  bmp.x_pixels_per_meter = 0x11121314;
  bmp.y_pixels_per_meter = -2;
  bmp.colors_used = 0x15161718;
  bmp.important_colors = 0x191A1B1C;
  const std::vector<std::uint8_t> bytes = build_bmp(bmp);
  ASSERT_EQ(bytes.size(), 54u);

  struct Field {
    const char* name;
    std::size_t offset;
    int size;
    std::uint32_t expected;
  };
  // Expected values are unsigned, so negative fields appear as two's complement: -2 is 0xFFFFFFFE.
  // The signature is read as a number too, which puts its second character in the high byte.
  const Field fields[] = {
      {"signature", 0, 2, 0x4142},  // 'B' then 'A'
      {"file size", 2, 4, 0x11223344},
      {"reserved 1", 6, 2, 0x0102},
      {"reserved 2", 8, 2, 0x0304},
      {"pixel offset", 10, 4, 0x00ABCDEF},
      {"info size", 14, 4, 40},
      {"width", 18, 4, 0x01020304},
      {"height", 22, 4, 0xFFFFFE20},  // -480
      {"planes", 26, 2, 0x0506},
      {"bits per pixel", 28, 2, 0x0708},
      {"compression", 30, 4, 0x090A0B0C},
      {"image size", 34, 4, 0x0D0E0F10},
      {"x resolution", 38, 4, 0x11121314},
      {"y resolution", 42, 4, 0xFFFFFFFE},
      {"colours used", 46, 4, 0x15161718},
      {"important colours", 50, 4, 0x191A1B1C},
  };
  // EXPECT rather than ASSERT lets one run report every wrong field by name.
  for (const Field& f : fields) {
    EXPECT_EQ(read_le(bytes, f.offset, f.size), f.expected) << f.name;
  }
}

// None of the optional fields is set, so each is derived from the body. The image size is
// therefore 5, the length of the pixel vector, although width and height still say 640 by 480.
TEST(BmpBuilder, DefaultsDescribeTheBytesActuallyWritten) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.color_table = {{0x10, 0x20, 0x30}, {0xA1, 0xB2, 0xC3}, {1, 2, 3}};
  bmp.pixels = {9, 8, 7, 6, 5};
  const std::vector<std::uint8_t> bytes = build_bmp(bmp);

  const std::size_t pixel_start = 14 + 40 + 4 * 3;
  ASSERT_EQ(bytes.size(), pixel_start + 5);
  EXPECT_EQ(default_pixel_offset(bmp), pixel_start);
  EXPECT_EQ(read_le(bytes, 0, 2), 0x4D42u) << "\"BM\"";
  EXPECT_EQ(read_le(bytes, 2, 4), bytes.size()) << "file size";
  EXPECT_EQ(read_le(bytes, 10, 4), pixel_start) << "pixel offset";
  EXPECT_EQ(read_le(bytes, 18, 4), 640u) << "width";
  EXPECT_EQ(read_le(bytes, 22, 4), 480u) << "height";
  EXPECT_EQ(read_le(bytes, 26, 2), 1u) << "planes";
  EXPECT_EQ(read_le(bytes, 34, 4), 5u) << "image size";
  EXPECT_EQ(read_le(bytes, 46, 4), 3u) << "colours used";

  // Three entries of four bytes fill 54 to 65. Rgb lists red first while the file stores blue
  // first, hence {0x10, 0x20, 0x30} turning into 30 20 10 00.
  const std::vector<std::uint8_t> table(bytes.begin() + 54, bytes.begin() + 66);
  EXPECT_EQ(table, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0, 0xC3, 0xB2, 0xA1, 0, 3, 2, 1, 0}));
  const std::vector<std::uint8_t> pixels(bytes.begin() + 66, bytes.end());
  EXPECT_EQ(pixels, bmp.pixels);
}

// The 56-byte info header moves the table to 70, and one entry plus the gap of 6 moves the pixels
// to 80, for 81 bytes in total.
TEST(BmpBuilder, LargerInfoHeaderAndGapMoveTableAndPixels) {
  BmpLayout bmp;
  bmp.info_size = 56;
  bmp.color_table = {{1, 2, 3}};
  bmp.gap_before_pixels = 6;
  bmp.pixels = {0xEE};
  const std::vector<std::uint8_t> bytes = build_bmp(bmp);

  const std::size_t table_at = 14 + 56;
  const std::size_t pixel_start = table_at + 4 + 6;
  ASSERT_EQ(bytes.size(), pixel_start + 1);
  EXPECT_EQ(read_le(bytes, 14, 4), 56u);
  EXPECT_EQ(read_le(bytes, 10, 4), pixel_start);
  for (std::size_t i = 54; i < table_at; ++i) EXPECT_EQ(bytes[i], 0) << "info padding at " << i;
  // Stored as 03 02 01 00, which reads back as 0x00010203 in little-endian order.
  EXPECT_EQ(read_le(bytes, table_at, 4), 0x00010203u) << "B,G,R,0";
  for (std::size_t i = table_at + 4; i < pixel_start; ++i) EXPECT_EQ(bytes[i], 0) << "gap at " << i;
  EXPECT_EQ(bytes[pixel_start], 0xEE);
}

// Two 24-bit rows make 3840 pixel bytes and a full file of 3894. Cutting at 100 keeps the 54
// header bytes and the first 46 pixel bytes, while the size field still says 3894.
TEST(BmpBuilder, TruncationKeepsThePrefixAndTheUntruncatedFileSize) {
  BmpLayout bmp;
  bmp.pixels = rows_24bit(2, [](int x, int row) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(row), 7};
  });
  const std::vector<std::uint8_t> full = build_bmp(bmp);
  bmp.truncate_to = 100;
  const std::vector<std::uint8_t> cut = build_bmp(bmp);

  ASSERT_EQ(cut.size(), 100u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
  EXPECT_EQ(read_le(cut, 2, 4), full.size());
}

TEST(BmpBuilder, RowHelpersStoreBottomRowFirstInTheirByteOrder) {
  // Neighbouring pixels differ by 7 modulo 16 and neighbouring rows by 3, so swapped nibbles or
  // rows would be noticed.
  auto index = [](int x, int row) { return static_cast<std::uint8_t>((x * 7 + row * 3) % 16); };
  // Red and blue together encode x, and green encodes the row, so no two pixels share a colour: x
  // = 300 gives red 44 and blue 1.
  auto color = [](int x, int row) {
    return Rgb{static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(x >> 8)};
  };

  const std::vector<std::uint8_t> r4 = rows_4bit(3, index);
  const std::vector<std::uint8_t> r8 = rows_8bit(3, index);
  const std::vector<std::uint8_t> r24 = rows_24bit(3, color);
  const std::vector<std::uint8_t> r32 = rows_32bit(3, color);
  // The sizes must hold before the loop, which indexes the buffers without bounds checks.
  ASSERT_EQ(r4.size(), 3 * kRowBytes4);
  ASSERT_EQ(r8.size(), 3 * kRowBytes8);
  ASSERT_EQ(r24.size(), 3 * kRowBytes24);
  ASSERT_EQ(r32.size(), 3 * kRowBytes32);

  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < kRowPixels; ++x) {
      const std::size_t r = static_cast<std::size_t>(row);
      const std::size_t p = static_cast<std::size_t>(x);
      // Two pixels share a byte: x = 5 is found in byte 2 of its row, in the low nibble.
      const std::uint8_t byte4 = r4[r * kRowBytes4 + p / 2];
      const int nibble = (x % 2 == 0) ? byte4 >> 4 : byte4 & 0x0F;
      ASSERT_EQ(nibble, index(x, row)) << "4-bit x=" << x << " row=" << row;
      ASSERT_EQ(r8[r * kRowBytes8 + p], index(x, row)) << "8-bit x=" << x << " row=" << row;

      const Rgb c = color(x, row);
      const std::uint8_t* px24 = &r24[r * kRowBytes24 + 3 * p];
      ASSERT_EQ(px24[0], c.blue) << "24-bit x=" << x << " row=" << row;
      ASSERT_EQ(px24[1], c.green);
      ASSERT_EQ(px24[2], c.red);
      const std::uint8_t* px32 = &r32[r * kRowBytes32 + 4 * p];
      ASSERT_EQ(px32[0], c.blue) << "32-bit x=" << x << " row=" << row;
      ASSERT_EQ(px32[1], c.green);
      ASSERT_EQ(px32[2], c.red);
      ASSERT_EQ(px32[3], 0);
    }
  }
}

// Pixel 101 is odd, so the bad index arrives as the right half of a pair, after fifty valid pairs.
// 16 is the smallest value that must be refused.
TEST(BmpBuilder, FourBitRowsRejectIndicesAboveFifteen) {
  EXPECT_THROW(rows_4bit(1, [](int x, int) { return static_cast<std::uint8_t>(x == 101 ? 16 : 0); }),
               std::out_of_range);
}

TEST(BmpBuilder, WriteFileStoresTheBytesAndReportsFailure) {
  const TempDir dir;
  // Includes line feed, carriage return and 0x1A, which text mode can alter or treat as end of
  // file on some platforms.
  const std::vector<std::uint8_t> bytes = {0, 1, 0xFF, 0x0A, 0x0D, 0x1A};
  write_file(dir / "a.bmp", bytes);
  std::ifstream in(dir / "a.bmp", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, bytes);

  // An ofstream does not create parent directories, so opening fails and write_file throws without
  // attempting a write.
  EXPECT_THROW(write_file(dir.path() / "missing" / "b.bmp", bytes), std::runtime_error);
}

}  // namespace
}  // namespace bmp16::testing
