#include <gtest/gtest.h>

#include "palette/optimize_palette_8bit.h"

namespace bmp16 {
namespace {

TEST(WeightedDistance, RoundsToNearestWithHalvesToEven) {
  struct Case {
    std::int64_t d, sum, largest, w;
  } cases[] = {
      {5, 1, 2, 2},     // 2.5 -> 2
      {7, 1, 2, 4},     // 3.5 -> 4
      {10, 1, 4, 2},    // 2.5 -> 2
      {3, 1, 4, 1},     // 0.75 -> 1
      {1, 1, 4, 0},     // 0.25 -> 0
      {0, 999, 7, 0},
      // Products past 32 bits stay exact: 195075 * 300000 / 300000.
      {195075, 300000, 300000, 195075},
      {195075, 600000, 300001, 390149},  // 390148.7 -> 390149
  };
  for (const Case& c : cases) EXPECT_EQ(weighted_distance(c.d, c.sum, c.largest), c.w) << c.d << "*" << c.sum << "/" << c.largest;
}

TEST(MergeWeights, SquaredCountsHalvedUntilBothFit) {
  // 3000^2/256 = 35156.25 and 500^2/256 = 976.56: halved once.
  MergeWeights m = merge_weights(5, 8, 3000, 500);
  EXPECT_EQ(m.w1, 17578);
  EXPECT_EQ(m.w2, 488);
  EXPECT_EQ(m.sum, 18066);
  EXPECT_EQ((200 * m.w1 + 100 * m.w2) / m.sum, 197);  // reds 200 and 100 blend to 197

  MergeWeights small = merge_weights(0, 8, 11, 5);  // both round to 0: the first colour stays
  EXPECT_EQ(small.w1, 1);
  EXPECT_EQ(small.w2, 0);
  EXPECT_EQ(small.sum, 1);

  MergeWeights far = merge_weights(9, 8, 3000, 500);  // above the blend limit: the first colour stays
  EXPECT_EQ(far.w1, 1);
  EXPECT_EQ(far.w2, 0);

  MergeWeights edge = merge_weights(8, 8, 12, 12);  // at the limit blending happens: 144/256 rounds to 1
  EXPECT_EQ(edge.w1, 1);
  EXPECT_EQ(edge.w2, 1);

  // Counts past the point where a square leaves 32 bits stay exact.
  MergeWeights big = merge_weights(0, 8, 741456, 1);
  EXPECT_EQ(big.w1, 16384);  // 741456^2 / 256 = 2,147,488,281, halved 17 times
  EXPECT_EQ(big.w2, 0);
}

}  // namespace
}  // namespace bmp16
