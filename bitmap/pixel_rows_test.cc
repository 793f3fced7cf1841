/*
 * Exercises FileRows on real files: each test describes a bitmap in a BmpLayout, writes it as
 * t.bmp in a temporary directory, opens it with open_bitmap and reads it back. The expected values
 * come from the layout's own bytes, so a wrong seek or row size shows up as wrong data. The
 * failure tests instead edit the opened header in place and read the message off the in-memory
 * screen. The file has to be written before OpenedRows is constructed, because its constructor
 * opens it.
 */
#include "bitmap/pixel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "bitmap/open_bitmap.h"
#include "screen/console.h"
#include "screen/memory_screen.h"
#include "screen/run_end.h"
#include "tests/bmp_builder.h"
#include "tests/temp_dir.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;

// The file's rows as the stages read them: FileRows over an opened bitmap.
struct OpenedRows {
  explicit OpenedRows(const std::filesystem::path& dir) : console(screen) {
    console.set_screen_mode();
    open_bitmap(bitmap, console, dir, "t.bmp");
  }
  MemoryScreen screen;
  Console console;
  BitmapInput bitmap;
  // Holds references to the members above, so it must stay declared after them and the struct must
  // not be copied or moved. It is bound before the constructor body runs open_bitmap, and sees the
  // header filled in there.
  FileRows rows{bitmap.file, bitmap.header, console};
  RowBuffer row{};
};

class PixelRows : public ::testing::Test {
 protected:
  void open(const BmpLayout& bmp) {
    testing::write_file(dir / "t.bmp", testing::build_bmp(bmp));
    opened = std::make_unique<OpenedRows>(dir.path());
  }
  // The failure code shown when `body` ends the run, or nothing.
  template <typename F>
  std::string failure_line(F body) {
    try {
      body();
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.exit_status, 255);
      // Reads the console of `opened`, so `body` must fail through that one. On a blank row
      // find_last_not_of gives npos, which plus 1 is 0, and the result is empty.
      std::string line = opened->console.text()[static_cast<std::size_t>(opened->console.cursor_row() - 2)];
      return line.erase(line.find_last_not_of(' ') + 1);
    }
    return "";
  }
  testing::TempDir dir;
  std::unique_ptr<OpenedRows> opened;
};

TEST_F(PixelRows, ColourTableOf16EntriesIsFollowedByThePixelBytes) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = 2;
  for (int i = 0; i < 16; ++i) bmp.color_table.push_back({static_cast<std::uint8_t>(i), 1, 2});
  bmp.pixels = testing::rows_8bit(2, [](int x, int row) { return static_cast<std::uint8_t>(x + row); });
  open(bmp);
  ColourTable table;
  opened->rows.read_colour_table(table);
  EXPECT_EQ(table[4 * 5 + 0], 2);  // blue, green, red, unused
  EXPECT_EQ(table[4 * 5 + 1], 1);
  EXPECT_EQ(table[4 * 5 + 2], 5);
  // 16 entries fill 64 of the 1024 bytes, so the other 960 are the first row and half of the
  // second.
  for (std::size_t k = 0; k < 960; ++k) ASSERT_EQ(table[64 + k], bmp.pixels[k]) << k;
}

TEST_F(PixelRows, ColourTableSitsRightAfterALargerInfoHeader) {
  // The table then starts at byte 14 + 108 = 122 or 14 + 124 = 138.
  for (std::uint32_t info : {108u, 124u}) {
    BmpLayout bmp;
    bmp.bits_per_pixel = 8;
    bmp.info_size = info;
    bmp.height = 1;
    bmp.color_table = {{9, 8, 7}};
    testing::write_file(dir / "t.bmp", testing::build_bmp(bmp));
    OpenedRows q(dir.path());
    ColourTable table;
    q.rows.read_colour_table(table);
    EXPECT_EQ(table[0], 7) << info;
    EXPECT_EQ(table[2], 9) << info;
  }
}

TEST_F(PixelRows, AFileCutInsideARowReadsZerosFromThereOn) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.pixels = testing::rows_8bit(480, [](int, int) { return std::uint8_t{0xAB}; });
  bmp.truncate_to = testing::default_pixel_offset(bmp) + 640 * 10 + 100;  // inside row 10
  open(bmp);
  FileRows& rows = opened->rows;
  RowBuffer& row = opened->row;
  rows.seek_pixel_rows();
  for (int r = 0; r < 10; ++r) {
    rows.read_row_or_fail(row.data());
    ASSERT_EQ(row[639], 0xAB) << r;
  }
  // The 100 bytes left of row 10 are still unread.
  EXPECT_FALSE(rows.at_end());
  rows.read_row_or_fail(row.data());
  EXPECT_EQ(row[99], 0xAB);
  EXPECT_EQ(row[100], 0);
  EXPECT_EQ(row[639], 0);
  EXPECT_TRUE(rows.at_end());
  // Nonzero filler shows that the zeros are written by the read and not left over.
  row.fill(1);
  rows.read_row_or_fail(row.data());
  EXPECT_EQ(std::count(row.begin(), row.begin() + 640, 0), 640);
  EXPECT_EQ(row[640], 1);  // an 8-bit row is 640 bytes
}

TEST_F(PixelRows, RowSizesFollowTheBitCountNotTheWidth) {
  struct Case {
    std::uint16_t bits;
    std::size_t row_bytes;
  } cases[] = {{4, 320}, {8, 640}, {24, 1920}, {32, 2560}};
  for (const Case& c : cases) {
    BmpLayout bmp;
    bmp.bits_per_pixel = c.bits;
    bmp.height = 2;
    for (std::size_t k = 0; k < 2 * c.row_bytes; ++k) bmp.pixels.push_back(static_cast<std::uint8_t>(k < c.row_bytes ? 1 : 2));
    testing::write_file(dir / "t.bmp", testing::build_bmp(bmp));
    OpenedRows q(dir.path());
    EXPECT_EQ(pixel_row_bytes(q.bitmap.header.BitCount), c.row_bytes);
    q.rows.seek_pixel_rows();
    q.rows.read_row_or_fail(q.row.data());
    q.rows.read_row_or_fail(q.row.data());  // the second row starts exactly one row size on
    const std::uint8_t* row = q.row.data();
    // Too short a row size would leave a 1 here; too long a one would run past the end and leave 0
    // in the last byte.
    EXPECT_EQ(row[0], 2) << c.bits;
    EXPECT_EQ(row[c.row_bytes - 1], 2) << c.bits;
  }
}

TEST_F(PixelRows, PixelOffsetPastTheEndReadsZeros) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 24;
  bmp.height = 1;
  bmp.pixel_offset = 1'000'000;
  bmp.pixels.assign(1920, 0x77);
  open(bmp);
  opened->row.fill(1);
  opened->rows.seek_pixel_rows();
  opened->rows.read_row_or_fail(opened->row.data());
  EXPECT_EQ(std::count(opened->row.begin(), opened->row.begin() + 1920, 0), 1920);
}

TEST_F(PixelRows, PositionsThatAreNotPositiveAreFailure63) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 24;
  bmp.height = 1;
  open(bmp);
  BitmapHeader& header = opened->bitmap.header;
  FileRows& rows = opened->rows;
  // Adding 1 wraps the first to -2147483648, makes the second 0 and the third -2147483647.
  for (std::int32_t offset : {2147483647, -1, -2147483647 - 1}) {
    header.PixelOffset = offset;
    EXPECT_EQ(failure_line([&] { rows.seek_pixel_rows(); }), "Bad record number in seek_pixel_rows") << offset;
  }
  header.PixelOffset = 2147483646;  // the last positive position
  EXPECT_EQ(failure_line([&] { rows.seek_pixel_rows(); }), "");
  // With 14 + 1 added these give 2147483648, which wraps negative, then 0 and -85.
  for (std::int32_t info : {2147483647 - 14, -15, -100}) {
    header.InfoSize = info;
    ColourTable table;
    EXPECT_EQ(failure_line([&] { rows.read_colour_table(table); }), "Bad record number in read_colour_table") << info;
  }
}

}  // namespace
}  // namespace bmp16
