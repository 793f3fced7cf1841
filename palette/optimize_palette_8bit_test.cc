#include "palette/optimize_palette_8bit.h"

#include <gtest/gtest.h>

#include "palette/build_palette.h"
#include "tests/memory_picture.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::MemoryPicture;
using testing::Rgb;

// An 8-bit picture whose pixels, in file order, are `counts[i]` pixels of
// index i for each i, then zeros to the end of the last row.
BmpLayout counted_picture(const std::vector<Rgb>& table, const std::vector<std::pair<int, int>>& counts, int height = 0) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.color_table = table;
  for (auto [index, count] : counts) bmp.pixels.insert(bmp.pixels.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(index));
  std::size_t rows = (bmp.pixels.size() + 639) / 640;
  bmp.pixels.resize(rows * 640, 0);
  bmp.height = height ? height : static_cast<int>(rows);
  return bmp;
}

// Distinct grey-free colours far from each other and from the test's own.
Rgb spread(int k) { return {static_cast<std::uint8_t>(15 * k), static_cast<std::uint8_t>(255 - 15 * k), static_cast<std::uint8_t>((97 * k) % 256)}; }

TEST(Optimize8Bit, SixteenOrFewerColoursAreKeptInTableOrder) {
  std::vector<Rgb> table = {{1, 2, 3}, {200, 0, 0}, {0, 0, 0}, {9, 9, 9}, {40, 80, 120}};
  // Index 2 is used by no pixel; index 0 only by the zeros that end the row.
  MemoryPicture p(counted_picture(table, {{4, 10}, {1, 5}, {3, 7}}), kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.tables.ScreenPalette[0], (Colour{1, 2, 3}));
  EXPECT_EQ(p.tables.ScreenPalette[1], (Colour{200, 0, 0}));
  EXPECT_EQ(p.tables.ScreenPalette[2], (Colour{9, 9, 9}));
  EXPECT_EQ(p.tables.ScreenPalette[3], (Colour{40, 80, 120}));
  // Fewer than 16 survivors: the rest repeat entry 0, on screen as well.
  for (std::size_t e = 4; e < 16; ++e) {
    EXPECT_EQ(p.tables.ScreenPalette[e], (Colour{1, 2, 3})) << e;
    EXPECT_EQ(p.console.display().registers[e], (Rgb6{0, 0, 0})) << e;
  }
  EXPECT_EQ(p.console.display().registers[1], (Rgb6{50, 0, 0}));
  EXPECT_EQ(p.console.display().registers[3], (Rgb6{10, 20, 30}));
  // Progress: the header lines end on row 3, so counting shows on rows 4 and 5.
  EXPECT_EQ(p.row(4), "Counting Colors:  4");
  EXPECT_EQ(p.row(5), " 0 %");
  EXPECT_EQ(p.tables.IndexMap[2], 0);  // (0, 0, 0) is nearest to (1, 2, 3), lowest index
  EXPECT_EQ(p.tables.IndexMap[4], 3);
}

TEST(Optimize8Bit, MergeExampleBlendsReds200And100To197) {
  // Counts 3,000 and 500, reds 200 and 100, and a largest count (index 0,
  // mostly rows beyond the end of the file) big enough to bring their
  // weighted distance within the blend limit.
  std::vector<Rgb> table = {{0, 0, 255}, {200, 50, 50}, {100, 50, 50}};
  std::vector<std::pair<int, int>> counts = {{1, 3000}, {2, 500}};
  for (int k = 3; k <= 16; ++k) {
    table.push_back(spread(k));
    counts.push_back({k, 1});
  }
  BmpLayout bmp = counted_picture(table, counts, 10000);
  bmp.truncate_to = testing::default_pixel_offset(bmp) + bmp.pixels.size();
  MemoryPicture p(bmp, kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.tables.FilePalette[1], (Colour{197, 50, 50}));
  EXPECT_EQ(p.tables.FilePalette[2], (Colour{100, 50, 50}));  // the absorbed entry keeps its colour
  EXPECT_EQ(p.tables.ScreenPalette[1], (Colour{197, 50, 50}));
  EXPECT_EQ(p.tables.ScreenPalette[2], (Colour{45, 210, 35}));  // spread(3): entry 2 is gone
  EXPECT_EQ(p.row(4), "Counting Colors:  17");
  EXPECT_EQ(p.row(5), "Colors now:  17");
  EXPECT_EQ(p.tables.IndexMap[1], 1);  // (200, 50, 50) is nearest to the blend
}

TEST(Optimize8Bit, CountsOf11And5KeepTheFirstColour) {
  std::vector<Rgb> table = {{255, 255, 0}, {100, 100, 100}, {101, 100, 100}};
  std::vector<std::pair<int, int>> counts = {{1, 11}, {2, 5}};
  for (int k = 3; k <= 16; ++k) {
    table.push_back(spread(k));
    counts.push_back({k, 1});
  }
  MemoryPicture p(counted_picture(table, counts, 40), kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.tables.FilePalette[1], (Colour{100, 100, 100}));
  EXPECT_EQ(p.tables.ScreenPalette[1], (Colour{100, 100, 100}));
  EXPECT_EQ(p.tables.ScreenPalette[2], (Colour{45, 210, 35}));
}

TEST(Optimize8Bit, APairBelow64EndsTheSearchBeforeALaterPairAt0) {
  // Entries 1 and 2 are 62 apart; with their counts the weighted distance is
  // 62 * 640 / 626 = 63.4, rounded 63. Entries 3 and 4 are the same colour
  // (distance 0) but come later in the scan.
  std::vector<Rgb> table = {{255, 255, 0}, {100, 100, 100}, {106, 105, 101}, {10, 200, 10}, {10, 200, 10}};
  std::vector<std::pair<int, int>> counts = {{0, 626}, {1, 320}, {2, 320}, {3, 1}, {4, 1}};
  for (int k = 5; k <= 16; ++k) {
    table.push_back(spread(k));
    counts.push_back({k, 1});
  }
  BmpLayout bmp = counted_picture(table, counts);
  ASSERT_EQ(bmp.height, 2);
  MemoryPicture p(bmp, kOptimizedPalette);
  p.build_palette();
  // Above the blend limit: entry 1 keeps its colour; entries 3 and 4 both survive.
  EXPECT_EQ(p.tables.ScreenPalette[1], (Colour{100, 100, 100}));
  EXPECT_EQ(p.tables.ScreenPalette[2], (Colour{10, 200, 10}));
  EXPECT_EQ(p.tables.ScreenPalette[3], (Colour{10, 200, 10}));
}

TEST(Optimize8Bit, MarksClearWhenEveryLiveEntryHasMergedInTheSweep) {
  // Four colours in the table; fifteen further indices in the pixels raise
  // the count to 19 without giving anything to merge. Two merges use up the
  // sweep, the marks clear, and a third merge joins the two survivors. The
  // colours are far apart, so every merge keeps the first colour.
  std::vector<Rgb> table = {{50, 0, 0}, {50, 0, 30}, {200, 200, 200}, {200, 200, 230}};
  std::vector<std::pair<int, int>> counts = {{0, 40}, {1, 40}, {2, 40}, {3, 40}};
  for (int k = 4; k <= 18; ++k) counts.push_back({k, 1});
  MemoryPicture p(counted_picture(table, counts), kOptimizedPalette);
  p.build_palette();
  for (const Colour& c : p.tables.ScreenPalette) EXPECT_EQ(c, (Colour{50, 0, 0}));
  EXPECT_EQ(p.tables.FilePalette[2], (Colour{200, 200, 200}));
  EXPECT_EQ(p.row(4), "Counting Colors:  19");
  EXPECT_EQ(p.row(5), "Colors now:  17");
}

TEST(Optimize8Bit, MergingStopsWhenNothingIsLeftToMerge) {
  // Two colours and sixteen indices beyond the table: one merge, then no
  // pair even with fresh marks. The count stays at 17 and the run goes on.
  std::vector<Rgb> table = {{10, 10, 10}, {12, 10, 10}};
  std::vector<std::pair<int, int>> counts = {{0, 100}, {1, 100}};
  for (int k = 2; k <= 17; ++k) counts.push_back({k, 1});
  MemoryPicture p(counted_picture(table, counts), kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.row(4), "Counting Colors:  18");
  EXPECT_EQ(p.row(5), "Colors now:  17");
  // Index 0 counts 524 (with the zeros ending the row), index 1 counts 100:
  // weights 1073 and 39, red (10 * 1073 + 12 * 39) / 1112 = 10.
  for (const Colour& c : p.tables.ScreenPalette) EXPECT_EQ(c, (Colour{10, 10, 10}));
}

TEST(Optimize8Bit, ANewIndexInTheLastOf480RowsShows99Percent) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = 480;
  bmp.color_table = {{0, 0, 0}, {255, 255, 255}};
  bmp.pixels.assign(640 * 480, 0);
  bmp.pixels[640 * 479 + 5] = 1;
  MemoryPicture p(bmp, kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.row(4), "Counting Colors:  2");
  EXPECT_EQ(p.row(5), " 99 %");
}

TEST(Optimize8Bit, AHugeHeightOverAShortFileIsCountedWithoutReadingEveryRow) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = 2147483647;
  bmp.color_table = {{7, 7, 7}, {9, 9, 9}};
  bmp.pixels.assign(640, 1);
  MemoryPicture p(bmp, kOptimizedPalette);
  p.build_palette();
  EXPECT_EQ(p.row(4), "Counting Colors:  2");
  EXPECT_EQ(p.row(5), " 0 %");  // index 0 first appears in row 1 of 2147483647
  EXPECT_EQ(p.tables.ScreenPalette[0], (Colour{7, 7, 7}));
  EXPECT_EQ(p.tables.ScreenPalette[1], (Colour{9, 9, 9}));
}

}  // namespace
}  // namespace bmp16
