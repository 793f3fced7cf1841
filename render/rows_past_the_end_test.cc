// Rows past the end of the file read as zero bytes, and the optimizers and
// the diffusion pass over long runs of them without working through each one.
// Whatever they skip, the outcome must be the one the file would give with
// those zero rows stored in it: same screen, registers, console text, cursor,
// palettes and key polls.
#include <gtest/gtest.h>

#include "palette/build_palette.h"
#include "render/render_picture.h"
#include "tests/memory_picture.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::MemoryPicture;
using testing::Rgb;

struct Outcome {
  Display display;
  std::array<std::string, kTextRows> text;
  int row = 0;
  int column = 0;
  ScreenColours screen_palette{};
  FileColours file_palette{};
  std::size_t polls = 0;
};

struct Case {
  const char* name;
  std::uint16_t bits;
  RenderOptions options;
  std::int16_t reduced_bleeding;
  int height;
  Rgb entry0;         // colour-table entry 0, the colour of every zero byte of an 8-bit row
  bool row_uses_0;    // whether the stored rows hold index 0 (else it first appears past the end)
  int filler_lines;   // console lines written before the palette phase (40 puts the cursor on the last row)
  int stored_rows = 2;
};

Outcome run(const Case& c, bool zeros_stored) {
  const int stored_rows = c.stored_rows;
  BmpLayout bmp;
  bmp.bits_per_pixel = c.bits;
  bmp.height = c.height;
  if (c.bits <= 8) {
    const int entries = c.bits == 4 ? 16 : 256;
    for (int i = 0; i < entries; ++i) {
      bmp.color_table.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                                  static_cast<std::uint8_t>(i * i)});
    }
    bmp.color_table[0] = c.entry0;
  }
  const int first = c.row_uses_0 ? 0 : 1;
  const auto index_at = [&](int x, int r) {
    return static_cast<std::uint8_t>(first + (x * 7 + r * 3) % ((c.bits == 4 ? 16 : 256) - first));
  };
  const auto colour_at = [](int x, int r) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x * 3 + r), static_cast<std::uint8_t>(200 - r)};
  };
  switch (c.bits) {
    case 4: bmp.pixels = testing::rows_4bit(stored_rows, index_at); break;
    case 8: bmp.pixels = testing::rows_8bit(stored_rows, index_at); break;
    case 24: bmp.pixels = testing::rows_24bit(stored_rows, colour_at); break;
    default: bmp.pixels = testing::rows_32bit(stored_rows, colour_at); break;
  }
  if (zeros_stored) {
    const std::size_t row_bytes = static_cast<std::size_t>(640 * c.bits / 8);
    bmp.pixels.resize(row_bytes * static_cast<std::size_t>(c.height), 0);
  }

  MemoryPicture p(bmp, c.options);
  for (int i = 0; i < c.filler_lines; ++i) p.console.print_text("line " + std::to_string(i), true);
  p.ReducedBleeding = c.reduced_bleeding;
  p.build_palette();
  // Below the console text, a colour that no zero row is drawn in: a row
  // left undrawn shows.
  p.console.fill_box(0, 240, 639, 479, 3);
  p.render();
  const Console& con = p.console;
  return {con.display(), con.text(), con.cursor_row(), con.cursor_column(), p.tables.ScreenPalette, p.tables.FilePalette,
          p.screen().looks(KeyLook::kPoll)};
}

TEST(RowsPastTheEnd, GiveExactlyWhatStoredZeroRowsGive) {
  constexpr RenderOptions kOD = kOptimizedPalette | kDiffusionDither;
  const Case cases[] = {
      // 8-bit counting: index 0 first met past the end, or already in the stored rows.
      {"8 optimized, 0 first past the end", 8, kOptimizedPalette, 0, 1000, {9, 9, 9}, false, 0},
      {"8 optimized, 0 stored", 8, kOptimizedPalette, 0, 1000, {9, 9, 9}, true, 0},
      {"8 optimized diffused", 8, kOD, 0, 1000, {200, 100, 50}, false, 0},
      // The standard palette cannot show these colours: the errors below the
      // screen settle into cycles of several rows (12 and 3 rows long).
      {"8 standard diffused, reduced", 8, kDiffusionDither, -1, 1000, {51, 69, 203}, true, 0},
      {"8 standard diffused, reduced, odd height", 8, kDiffusionDither, -1, 1013, {51, 69, 203}, true, 0},
      {"8 standard diffused, reduced, no stored rows", 8, kDiffusionDither, -1, 1000, {51, 69, 203}, true, 0, 0},
      {"8 standard diffused, normal", 8, kDiffusionDither, 0, 1111, {85, 0, 0}, true, 0},
      {"8 standard direct", 8, 0, 0, 900, {85, 0, 0}, true, 0},
      // 24-bit: a percentage line per row; on the last console rows each one scrolls.
      {"24 optimized", 24, kOptimizedPalette, 0, 1000, {}, true, 0},
      {"24 optimized, progress on row 29", 24, kOptimizedPalette, 0, 700, {}, true, 24},
      {"24 optimized, progress on row 30", 24, kOD, 0, 700, {}, true, 40},
      {"24 standard diffused", 24, kDiffusionDither, -1, 1000, {}, true, 0},
      {"32 diffused", 32, kOD, 0, 1000, {}, true, 0},
      {"4-bit", 4, 0, 0, 1000, {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome stored = run(c, true);
    const Outcome cut = run(c, false);
    EXPECT_TRUE(cut.display.pixels == stored.display.pixels);
    EXPECT_EQ(cut.display.registers, stored.display.registers);
    EXPECT_EQ(cut.text, stored.text);
    EXPECT_EQ(cut.row, stored.row);
    EXPECT_EQ(cut.column, stored.column);
    EXPECT_EQ(cut.screen_palette, stored.screen_palette);
    EXPECT_EQ(cut.file_palette, stored.file_palette);
    EXPECT_EQ(cut.polls, stored.polls);
  }
}

}  // namespace
}  // namespace bmp16
