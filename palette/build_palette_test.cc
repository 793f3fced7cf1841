/*
 * Runs the palette phase on small bitmaps built in memory and checks both the tables it leaves and
 * the display registers loaded from them. Each test fills in a layout, wraps it in a
 * MemoryPicture, calls its build_palette and compares the results. Between them the cases cover
 * the four bit counts, colour counts that disagree with the table, and a closed file.
 */
#include "palette/build_palette.h"

#include <gtest/gtest.h>

#include "palette/standard_palette.h"
#include "tests/memory_picture.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::MemoryPicture;
using testing::Rgb;

// All pixels are index 0, which is enough for tests that look only at the table. Pixel bytes
// follow the table directly, 640 for each row.
BmpLayout eight_bit(std::vector<Rgb> table, int height = 1) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = height;
  bmp.color_table = std::move(table);
  bmp.pixels.assign(640 * static_cast<std::size_t>(height), 0);
  return bmp;
}

TEST(BuildPalette, FourBitLoadsTheFileColoursIntoTheRegistersOnly) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 4;
  bmp.height = 1;
  // Red falls from 255 to 240 while green climbs from 3 to 243, so every entry differs and a swap
  // of order or component would show.
  for (int i = 0; i < 16; ++i) bmp.color_table.push_back({static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(3 + 16 * i), 0});
  bmp.pixels.assign(320, 0);
  MemoryPicture p(bmp, kOptimizedPalette | kDiffusionDither);  // options play no part for 4 bits
  p.build_palette();
  EXPECT_EQ(p.console.display().registers[0], (Rgb6{63, 0, 0}));   // 255 -> 63, 3 -> 0
  EXPECT_EQ(p.console.display().registers[15], (Rgb6{60, 60, 0}));  // 240 / 4, 243 / 4
  EXPECT_EQ(p.tables.LoadedRegisters, 16);
  // The table keeps the full 8-bit components; the division by 4 shows only in the registers.
  EXPECT_EQ(p.tables.ScreenPalette[0], (Colour{255, 3, 0}));
  EXPECT_EQ(p.tables.IndexMap, ScreenIndices{});
}

TEST(BuildPalette, FourBitWithTwoColoursLeavesTheOtherRegistersAsTheyWere) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 4;
  bmp.height = 1;
  bmp.color_table = {{4, 8, 12}, {16, 20, 24}};
  bmp.pixels.assign(320, 0);
  MemoryPicture p(bmp);
  ASSERT_EQ(p.header.ColourCount, 2);
  p.build_palette();
  // Each component is a multiple of 4, so the division is exact: 4, 8, 12 become 1, 2, 3.
  EXPECT_EQ(p.console.display().registers[0], (Rgb6{1, 2, 3}));
  EXPECT_EQ(p.console.display().registers[1], (Rgb6{4, 5, 6}));
  EXPECT_EQ(p.tables.LoadedRegisters, 2);
  EXPECT_EQ(p.console.display().registers[2], (Rgb6{0, 42, 0}));  // the display's own colours
  EXPECT_EQ(p.console.display().registers[15], (Rgb6{63, 63, 63}));
}

TEST(BuildPalette, EightBitStandardMapsEveryTableEntryToItsNearestColour) {
  MemoryPicture p(eight_bit({{192, 192, 192}, {160, 160, 160}, {0, 0, 64}, {255, 0, 0}, {1, 2, 3}}));
  p.build_palette();
  EXPECT_EQ(p.tables.ScreenPalette, StandardPalette);
  EXPECT_EQ(p.console.display().registers[7], (Rgb6{48, 48, 48}));
  EXPECT_EQ(p.tables.IndexMap[0], 7);
  // Grey 160 is not in the palette and shares colour 7 with the exact match 192, so the map may
  // send several entries to one colour.
  EXPECT_EQ(p.tables.IndexMap[1], 7);
  EXPECT_EQ(p.tables.IndexMap[2], 0);
  EXPECT_EQ(p.tables.IndexMap[3], 12);
  EXPECT_EQ(p.tables.FilePalette[4], (Colour{1, 2, 3}));
  EXPECT_EQ(p.tables.FilePalette[5], Colour{});  // entries from n on are never filled
}

TEST(BuildPalette, EntriesBeyondTheColourCountComeFromThePixelBytesThatFollow) {
  // A 16-entry table followed directly by pixel bytes: entry 16 is read from
  // the first four pixel bytes as blue, green, red, unused.
  BmpLayout bmp = eight_bit(std::vector<Rgb>(16, Rgb{0, 0, 0}));
  // Entry 16 takes pixel bytes 0 to 3 and entry 17 bytes 4 to 7. With red 250 in the first and
  // blue 250 in the second, they must map to different colours, which also proves the byte order.
  bmp.pixels[0] = 0;    // blue
  bmp.pixels[1] = 0;    // green
  bmp.pixels[2] = 250;  // red
  bmp.pixels[4] = 250;  // entry 17: blue
  MemoryPicture p(bmp);
  ASSERT_EQ(p.header.ColourCount, 16);
  p.build_palette();
  EXPECT_EQ(p.tables.IndexMap[16], 12);
  EXPECT_EQ(p.tables.IndexMap[17], 9);
  // Pixel bytes 8 to 11 are still zero, so entry 18 reads as black.
  EXPECT_EQ(p.tables.IndexMap[18], 0);
  // The colour count is 16, so the copy into FilePalette stops at entry 15 even though the map
  // goes on.
  EXPECT_EQ(p.tables.FilePalette[16], Colour{});
}

TEST(BuildPalette, AColourCountBeyondTheTableUsesTheWholeTableAndNoMore) {
  // A negative count in the file whose low 16 bits are 512 (8-bit) or 300
  // (4-bit): the count line shows the figure, the palette phase stays within
  // the 256 or 16 entries there are.
  for (std::uint16_t bits : {4, 8}) {
    BmpLayout bmp;
    bmp.bits_per_pixel = bits;
    bmp.height = 2;
    bmp.colors_used = bits == 8 ? 0xFFFF0200u : 0xFFFF012Cu;
    // The file holds 256 entries for both bit counts, so a 4-bit run that read too far would find
    // real, different reds instead of failing by chance.
    for (int i = 0; i < 256; ++i) bmp.color_table.push_back({static_cast<std::uint8_t>(i), 0, 0});
    bmp.pixels = testing::rows_8bit(2, [](int x, int) { return static_cast<std::uint8_t>(x % 256); });
    for (RenderOptions options : {RenderOptions{0}, kOptimizedPalette}) {
      MemoryPicture p(bmp, options);
      // The header keeps the excessive figure; only colour_table_entries brings it down to 256 or
      // 16.
      EXPECT_EQ(p.header.ColourCount, bits == 8 ? 512 : 300);
      p.build_palette();
      if (bits == 8 && options == 0) {
        EXPECT_EQ(p.tables.FilePalette[255], (Colour{255, 0, 0}));
        EXPECT_EQ(p.tables.IndexMap[255], 12);
      } else if (bits == 8) {
        // The optimizer's own count shows that it was limited to 256 entries, not 512.
        EXPECT_EQ(p.row(4), "Counting Colors:  256");
        EXPECT_EQ(p.row(5), "Colors now:  17");
      } else {
        // Entry 15 is red 15, and 15 / 4 gives 3. It holds under both option values, since 4-bit
        // pictures ignore them.
        EXPECT_EQ(p.console.display().registers[15], (Rgb6{3, 0, 0}));  // entry 15, not a later one
      }
    }
  }
}

TEST(BuildPalette, TrueColourPicturesGetTheStandardPaletteUnlessOptimized) {
  for (std::uint16_t bits : {24, 32}) {
    BmpLayout bmp;
    bmp.bits_per_pixel = bits;
    bmp.height = 1;
    bmp.pixels = bits == 24 ? testing::rows_24bit(1, [](int, int) { return Rgb{10, 20, 30}; })
                             : testing::rows_32bit(1, [](int, int) { return Rgb{10, 20, 30}; });
    // Optimized is chosen, but only 24-bit pictures can have it.
    MemoryPicture p(bmp, kOptimizedPalette);
    p.build_palette();
    if (bits == 32) {
      EXPECT_EQ(p.tables.ScreenPalette, StandardPalette);
      EXPECT_EQ(p.console.display().registers[6], (Rgb6{32, 32, 0}));
    } else {
      // The picture has a single colour, so the optimizer must give exactly that colour as its
      // first entry.
      EXPECT_EQ(p.tables.ScreenPalette[0], (Colour{10, 20, 30}));
    }
    EXPECT_EQ(p.tables.IndexMap, ScreenIndices{});
    EXPECT_EQ(p.tables.FilePalette, FileColours{});
  }
}

TEST(BuildPalette, TwentyFourBitStandardWritesNothingOnTheConsole) {
  BmpLayout bmp;
  bmp.height = 3;
  bmp.pixels.assign(3 * 1920, 0);
  MemoryPicture p(bmp);
  // The phase receives a progress display on this path too, so the text is captured beforehand to
  // prove that nothing was written to it.
  const auto before = p.console.text();
  p.build_palette();
  EXPECT_EQ(p.console.text(), before);
  EXPECT_EQ(p.tables.ScreenPalette, StandardPalette);
}

TEST(BuildPalette, DoesNothingOnceTheFileIsClosed) {
  MemoryPicture p(eight_bit({{255, 255, 255}}));
  // The signature is cleared after the picture was set up, so only the check at the start of the
  // palette phase can stop the work. The tables then keep their defaults, and register 7 keeps the
  // display's own grey of 42 instead of the standard 48.
  p.header.Signature = {' ', ' '};  // as close_bitmap leaves it
  p.build_palette();
  EXPECT_EQ(p.tables.ScreenPalette, ScreenColours{});
  EXPECT_EQ(p.console.display().registers[7], (Rgb6{42, 42, 42}));
  EXPECT_EQ(p.tables.IndexMap, ScreenIndices{});
}

}  // namespace
}  // namespace bmp16
