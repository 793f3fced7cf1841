#include "palette/standard_palette.h"

#include <gtest/gtest.h>

#include "palette/nearest_colour.h"

namespace bmp16 {
namespace {

TEST(FindNearestColour, StandardPaletteTable) {
  struct Case {
    int r, g, b;
    int index;
  } cases[] = {
      {0, 0, 0, 0},       {255, 255, 255, 15}, {128, 128, 128, 8}, {192, 192, 192, 7},
      {255, 0, 0, 12},    {128, 0, 0, 4},      {200, 100, 50, 6},  {-40, 300, 128, 11},
      {160, 160, 160, 7},  // 3,072 from both 7 and 8: the lower index
      {64, 64, 64, 0},     // 12,288 from 0..6 and 8
      {0, 0, 64, 0},       // 4,096 from 0 and 1
      // Far outside 0..255, where 16-bit differences would wrap: still the
      // true nearest entry, never a far one.
      {-32768, -32768, -32768, 0}, {32767, 32767, 32767, 15}, {-32768, 32767, 32767, 11},
      {32767, -32768, -32768, 12}, {-32768, 0, 0, 0},         {20000, 128, 128, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_nearest_colour(StandardPalette, static_cast<std::int16_t>(c.r), static_cast<std::int16_t>(c.g),
                                  static_cast<std::int16_t>(c.b)),
              c.index)
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST(FindNearestColour, RepeatedColourYieldsItsLowestIndex) {
  ScreenColours p{};
  p.fill({10, 20, 30});
  p[0] = {200, 200, 200};
  EXPECT_EQ(find_nearest_colour(p, 10, 20, 30), 1);
  ScreenColours black{};  // all entries equal: index 0 wins for every target
  EXPECT_EQ(find_nearest_colour(black, 32767, -32768, 5), 0);
}

}  // namespace
}  // namespace bmp16
