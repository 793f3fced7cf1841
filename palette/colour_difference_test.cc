#include "palette/colour_difference.h"

#include <gtest/gtest.h>

namespace bmp16 {
namespace {

// Pairs from Sharma, Wu and Dalal's CIEDE2000 test data (2005), with the
// published differences: plain pairs, and pairs 11 and 13, whose mean hue
// crosses 0°/360° (the branch that implementations most often get wrong).
TEST(Ciede2000, MatchesThePublishedTestData) {
  struct Case {
    Lab x, y;
    double difference;
  };
  const Case cases[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
      {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 7.2195},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ciede2000(c.x, c.y), c.difference, 5e-5);
    EXPECT_NEAR(ciede2000(c.y, c.x), c.difference, 5e-5);
  }
  EXPECT_EQ(ciede2000({40.0, 10.0, -5.0}, {40.0, 10.0, -5.0}), 0.0);
}

TEST(SrgbToLab, GivesTheReferenceValues) {
  const Lab white = srgb_to_lab(1.0, 1.0, 1.0);
  EXPECT_NEAR(white.l, 100.0, 1e-3);
  EXPECT_NEAR(white.a, 0.0, 0.02);
  EXPECT_NEAR(white.b, 0.0, 0.02);
  const Lab black = srgb_to_lab(0.0, 0.0, 0.0);
  EXPECT_NEAR(black.l, 0.0, 1e-9);  // exact but for a fused multiply-add
  // Pure sRGB red and a mid grey (128), as colour references list them.
  const Lab red = srgb_to_lab(1.0, 0.0, 0.0);
  EXPECT_NEAR(red.l, 53.24, 0.01);
  EXPECT_NEAR(red.a, 80.09, 0.02);
  EXPECT_NEAR(red.b, 67.20, 0.02);
  EXPECT_NEAR(srgb_to_lab(128 / 255.0, 128 / 255.0, 128 / 255.0).l, 53.59, 0.01);
}

}  // namespace
}  // namespace bmp16
