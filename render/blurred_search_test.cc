#include "render/blurred_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "palette/blurred_difference.h"
#include "render/best_dither.h"

namespace bmp16 {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 96;

std::vector<std::uint8_t> diffused(const RgbPicture& picture, const RegisterPalette& palette) {
  std::vector<std::uint8_t> drawing;
  draw_best_dither(picture, palette, [&](int, const std::uint8_t* indices, const int*) {
    drawing.insert(drawing.end(), indices, indices + picture.width);
  });
  return drawing;
}

// Gradients in all three components.
std::vector<std::uint8_t> gradient_picture() {
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (kHeight - 1));
      p[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / (kWidth + kHeight - 2));
    }
  }
  return rgb;
}

// The corners of the colour cube and some points between.
RegisterPalette cube_palette() {
  RegisterPalette palette{};
  for (int i = 0; i < 8; ++i) {
    palette[i] = {static_cast<std::uint8_t>(i & 1 ? 63 : 0), static_cast<std::uint8_t>(i & 2 ? 63 : 0),
                  static_cast<std::uint8_t>(i & 4 ? 63 : 0)};
    palette[8 + i] = {static_cast<std::uint8_t>(i & 1 ? 42 : 21), static_cast<std::uint8_t>(i & 2 ? 42 : 21),
                      static_cast<std::uint8_t>(i & 4 ? 42 : 21)};
  }
  return palette;
}

TEST(BlurredSearch, LowersTheBlurredErrorPassByPassAndBeatsErrorDiffusion) {
  const std::vector<std::uint8_t> rgb = gradient_picture();
  const RgbPicture picture{rgb.data(), kWidth, kHeight};
  const RegisterPalette palette = cube_palette();
  const std::vector<std::uint8_t> start = diffused(picture, palette);
  WorkCrew one(1);
  BlurredSearch search(picture, 1, one);
  search.start(palette, start);
  double error = search.blurred_error();
  long changes = 0;
  for (int pass = 0; pass < 6; ++pass) {
    changes += search.refine(1);
    const double now = search.blurred_error();
    EXPECT_LE(now, error) << "pass " << pass;
    error = now;
  }
  EXPECT_GT(changes, 0);
  EXPECT_EQ(search.palette(), palette);
  for (std::uint8_t i : search.indices()) ASSERT_LT(i, 16);
  // The measure, which the search does not see, agrees.
  const BlurredDifference difference(picture);
  EXPECT_LT(difference.of(search.indices(), palette), 0.8 * difference.of(start, palette));
  // The same start gives the same drawing, and so does a crew of threads
  // sharing the work (the picture has six bands, searched three at a time),
  // with the same blurred error and moved palette.
  for (int threads : {1, 4}) {
    WorkCrew crew(threads);
    BlurredSearch again(picture, 1, crew);
    again.start(palette, start);
    again.refine(6);
    EXPECT_EQ(again.indices(), search.indices()) << threads << " threads";
    EXPECT_EQ(again.blurred_error(), search.blurred_error()) << threads << " threads";
    EXPECT_EQ(again.moved_palette(), search.moved_palette()) << threads << " threads";
  }
}

TEST(BlurredSearch, KeepsAFlatAreasMeanBetweenTwoColours) {
  // Grey 100 between black and white, at full and at half size.
  for (int reduction : {1, 2}) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3, 100);
    const RgbPicture picture{rgb.data(), kWidth, kHeight};
    RegisterPalette palette{};
    palette[1] = {63, 63, 63};
    WorkCrew one(1);
    BlurredSearch search(picture, reduction, one);
    search.start(palette, diffused(picture, palette));
    search.refine(8);
    double sum = 0.0;
    for (std::uint8_t i : search.indices()) sum += i == 1 ? 255.0 : 0.0;
    EXPECT_NEAR(sum / static_cast<double>(search.indices().size()), 100.0, 1.5) << "reduction " << reduction;
  }
}

TEST(BlurredSearch, MovesAColourOntoTheFlatAreaItDraws) {
  // A flat area of a register colour drawn all in a colour two levels off:
  // the moved palette has the area's colour itself.
  const RegisterColour area{40, 20, 10};
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = static_cast<std::uint8_t>(shown_component(area.red));
    rgb[i + 1] = static_cast<std::uint8_t>(shown_component(area.green));
    rgb[i + 2] = static_cast<std::uint8_t>(shown_component(area.blue));
  }
  const RgbPicture picture{rgb.data(), kWidth, kHeight};
  RegisterPalette palette = cube_palette();
  palette[3] = {42, 18, 12};
  WorkCrew one(1);
  BlurredSearch search(picture, 1, one);
  search.start(palette, std::vector<std::uint8_t>(static_cast<size_t>(kWidth) * kHeight, 3));
  const RegisterPalette moved = search.moved_palette();
  EXPECT_EQ(moved[3], area);
  for (int i = 0; i < 16; ++i) {
    if (i != 3) {
      EXPECT_EQ(moved[i], palette[i]) << i;  // colours that draw nothing stay
    }
  }
  search.start(moved, search.indices());
  EXPECT_EQ(search.blurred_error(), 0.0);
}

}  // namespace
}  // namespace bmp16
