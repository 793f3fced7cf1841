#include "driver/best/seeing_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "palette/colour_difference.h"

namespace bmp16 {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

RegisterPalette greys(int count) {
  RegisterPalette palette{};
  for (int i = 0; i < 16; ++i) {
    const auto level = static_cast<std::uint8_t>(std::min(i, count - 1) * 63 / (count - 1));
    palette[i] = {level, level, level};
  }
  return palette;
}

// A smooth ramp of greys along the rows.
std::vector<std::uint8_t> ramp() {
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3 % kWidth) * 255 / (kWidth - 1));
  return rgb;
}

// The search never raises the modelled error, and on a ramp drawn in four
// greys it lowers it well below the nearest colours' bands (not to nothing:
// the grain between greys this far apart costs too).
TEST(SeeingSearch, LowersTheModelledErrorBelowTheNearestColours) {
  const std::vector<std::uint8_t> rgb = ramp();
  WorkCrew crew(1);
  SeeingSearch search(RgbPicture{rgb.data(), kWidth, kHeight}, 1, crew);
  const RegisterPalette palette = greys(4);
  search.start(palette, search.nearest(palette));
  const double banded = search.error();
  double last = banded;
  for (int pass = 0; pass < 4; ++pass) {
    search.refine(1);
    const double now = search.error();
    EXPECT_LE(now, last * (1 + 1e-6)) << "pass " << pass;
    last = now;
  }
  EXPECT_LT(last, 0.8 * banded) << last / banded;
}

// Grey 100 drawn in black and white: the screen's colours mix as light, so
// the share of white pixels is grey 100's linear light (about 0.13), not
// 100 / 255 as a mix of encoded numbers would make it. The top and bottom
// rows and the ends are left out (the blur reaches past the picture there).
TEST(SeeingSearch, MixesColoursAsLight) {
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3, 100);
  WorkCrew crew(1);
  SeeingSearch search(RgbPicture{rgb.data(), kWidth, kHeight}, 1, crew);
  const RegisterPalette palette = greys(2);
  search.start(palette, search.nearest(palette));
  search.refine(40);
  int white = 0, count = 0;
  for (int y = 8; y < kHeight - 8; ++y) {
    for (int x = 8; x < kWidth - 8; ++x, ++count) white += search.indices()[static_cast<size_t>(y) * kWidth + x] != 0;
  }
  EXPECT_NEAR(static_cast<double>(white) / count, linear_from_srgb(100 / 255.0), 0.02);
}

// A flat area whose colour is a register colour: the colour drawing it moves
// onto it, and the drawing is then the colour alone.
TEST(SeeingSearch, RefitsAColourOntoTheFlatAreaItDraws) {
  const RegisterColour want{40, 21, 7};
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = static_cast<std::uint8_t>(shown_component(want.red));
    rgb[i + 1] = static_cast<std::uint8_t>(shown_component(want.green));
    rgb[i + 2] = static_cast<std::uint8_t>(shown_component(want.blue));
  }
  WorkCrew crew(1);
  SeeingSearch search(RgbPicture{rgb.data(), kWidth, kHeight}, 1, crew);
  RegisterPalette palette = greys(16);
  palette[5] = {46, 15, 12};
  search.start(palette, std::vector<std::uint8_t>(static_cast<size_t>(kWidth) * kHeight, 5));
  const RegisterPalette refitted = search.refitted_palette();
  EXPECT_EQ(refitted[5], want);
  for (int i = 0; i < 16; ++i) {
    if (i != 5) {
      EXPECT_EQ(refitted[i], palette[i]) << "a colour no pixel uses stays";
    }
  }
  search.start(refitted, search.nearest(refitted));
  search.refine(4);
  for (std::uint8_t index : search.indices()) ASSERT_EQ(index, 5);
}

}  // namespace
}  // namespace bmp16
