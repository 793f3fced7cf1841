/*
 * Runs the palette build on 24-bit pictures held in memory and compares the screen palette,
 * display registers and progress line with values worked out by hand. Each test supplies a colour
 * per position, asks for the optimized palette, builds, and then reads the results. The build must
 * come first, since it fills the tables and console the checks read.
 */
#include "palette/optimize_palette_24bit.h"

#include <gtest/gtest.h>

#include "palette/build_palette.h"
#include "tests/memory_picture.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::MemoryPicture;
using testing::Rgb;

BmpLayout true_colour(int height, const testing::ColorAt& at) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 24;
  bmp.height = height;
  bmp.pixels = testing::rows_24bit(height, at);
  return bmp;
}

TEST(Optimize24Bit, OneColourPictureTakesEntry0AndTheRestBecomeBlack) {
  MemoryPicture p(true_colour(3, [](int, int) { return Rgb{10, 20, 30}; }), kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.tables.ScreenPalette[0], (Colour{10, 20, 30}));
  // The expected registers hold a quarter of each component, truncated: 30 / 4 gives 7.
  EXPECT_EQ(p.console.display().registers[0], (Rgb6{2, 5, 7}));
  for (std::size_t e = 1; e < 16; ++e) {
    EXPECT_EQ(p.tables.ScreenPalette[e], Colour{}) << e;
    EXPECT_EQ(p.console.display().registers[e], Rgb6{}) << e;
  }
  EXPECT_EQ(p.row(5), " 66 %");  // the last row shows (3 - 1) * 100 / 3
}

TEST(Optimize24Bit, EachStandardColourBecomesTheTruncatedMeanOfItsPixels) {
  // Row 0 holds (250,10,10) and (200,30,20), both nearest to red (12), and
  // (100,0,0) and (101,0,0), nearest to dark red (4); the rest is black.
  MemoryPicture p(true_colour(1, [](int x, int) {
                    switch (x) {
                      case 0: return Rgb{250, 10, 10};
                      case 1: return Rgb{200, 30, 20};
                      case 2: return Rgb{100, 0, 0};
                      case 3: return Rgb{101, 0, 0};
                      case 4: return Rgb{0, 200, 201};  // alone in cyan (11)
                      default: return Rgb{0, 0, 0};
                    }
                  }),
                  kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.tables.ScreenPalette[12], (Colour{225, 20, 15}));
  // The red sum 100 + 101 = 201 over 2 pixels is 100.5, cut to 100.
  EXPECT_EQ(p.tables.ScreenPalette[4], (Colour{100, 0, 0}));
  EXPECT_EQ(p.tables.ScreenPalette[11], (Colour{0, 200, 201}));
  // No pixel chose entry 15, so its zero sums are divided by 1 and leave black.
  EXPECT_EQ(p.tables.ScreenPalette[15], Colour{});
  EXPECT_EQ(p.console.display().registers[12], (Rgb6{56, 5, 3}));
}

TEST(Optimize24Bit, EveryPixelIsSortedAgainstTheStandardColoursOnly) {
  // (66,66,66) goes to dark grey (8); (45,45,45) goes to black, although it
  // would go to grey if the first pixel's mean had already replaced it.
  MemoryPicture p(true_colour(1, [](int x, int) {
                    if (x == 0) return Rgb{66, 66, 66};
                    if (x == 1) return Rgb{45, 45, 45};
                    return Rgb{0, 0, 0};
                  }),
                  kOptimizedPalette);
  p.build_palette();
  // Had the second pixel joined entry 8, the mean would be (66 + 45) / 2 = 55.
  EXPECT_EQ(p.tables.ScreenPalette[8], (Colour{66, 66, 66}));
}

TEST(Optimize24Bit, AHugeHeightOverAShortFileFinishesWithTheLastPercentage) {
  BmpLayout bmp = true_colour(1, [](int, int) { return Rgb{255, 255, 255}; });
  // The pixel data stays one row long, so the other 2147483646 rows are counted as black in one
  // step.
  bmp.height = 2147483647;
  MemoryPicture p(bmp, kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.row(5), " 99 %");
  EXPECT_EQ(p.tables.ScreenPalette[15], (Colour{255, 255, 255}));
  EXPECT_EQ(p.tables.ScreenPalette[0], Colour{});
}

}  // namespace
}  // namespace bmp16
