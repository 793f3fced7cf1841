#include "palette/best_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "palette/blurred_difference.h"
#include "render/best_dither.h"

namespace bmp16 {
namespace {

constexpr int kWidth = 640;

// A photograph-like test picture: smooth gradients in all three components
// with a little deterministic noise.
std::vector<std::uint8_t> gradient_picture(int height) {
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * height * 3);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>(noise >> 28) - 8;
      std::uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / (kWidth - 1) + n, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / (height - 1) + n, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(255 - x * 200 / (kWidth - 1) + n, 0, 255));
    }
  }
  return rgb;
}

std::vector<std::uint8_t> drawing_of(const RgbPicture& picture, const RegisterPalette& palette) {
  std::vector<std::uint8_t> drawing;
  draw_best_dither(picture, palette, [&](int y, const std::uint8_t* indices, const int*) {
    EXPECT_EQ(static_cast<size_t>(y) * kWidth, drawing.size());  // rows in order from the top
    drawing.insert(drawing.end(), indices, indices + kWidth);
  });
  return drawing;
}

TEST(BestPalette, IsRegisterColoursAndTheSameEveryTime) {
  const std::vector<std::uint8_t> rgb = gradient_picture(120);
  const RgbPicture picture{rgb.data(), kWidth, 120};
  const BestDrawing best = draw_in_best_palette(picture);
  for (const RegisterColour& c : best.palette) {
    EXPECT_LE(c.red, 63);
    EXPECT_LE(c.green, 63);
    EXPECT_LE(c.blue, 63);
  }
  ASSERT_EQ(best.indices.size(), static_cast<size_t>(kWidth) * 120);
  for (std::uint8_t i : best.indices) ASSERT_LT(i, 16);
  // The same again, and with threads sharing the work.
  for (int threads : {1, 3, 8}) {
    const BestDrawing again = draw_in_best_palette(picture, threads);
    EXPECT_EQ(again.palette, best.palette) << threads << " threads";
    EXPECT_EQ(again.indices, best.indices) << threads << " threads";
  }
  const BlurredDifference difference(picture);
  const double score = difference.of(best.indices, best.palette);
  // Much better than 16 greys on a picture full of colour, and better than
  // error diffusion alone in the same palette: the search pays.
  RegisterPalette greys{};
  for (int i = 0; i < 16; ++i) greys[i] = {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 4)};
  EXPECT_LT(score, 0.5 * difference.of(drawing_of(picture, greys), greys));
  EXPECT_LT(score, 0.8 * difference.of(drawing_of(picture, best.palette), best.palette));
}

TEST(BestPalette, DrawsAPictureOfFewScreenColoursExactly) {
  // Four colours the screen shows exactly, in vertical bands; on a picture
  // too small to halve and on one that is halved.
  const RegisterColour colours[] = {{0, 0, 0}, {63, 63, 63}, {16, 32, 63}, {60, 20, 5}};
  for (int height : {8, 96}) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * height * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
      const RegisterColour& c = colours[(i % kWidth) / 160];
      rgb[3 * i] = static_cast<std::uint8_t>(shown_component(c.red));
      rgb[3 * i + 1] = static_cast<std::uint8_t>(shown_component(c.green));
      rgb[3 * i + 2] = static_cast<std::uint8_t>(shown_component(c.blue));
    }
    const RgbPicture picture{rgb.data(), kWidth, height};
    const BestDrawing best = draw_in_best_palette(picture);
    for (size_t i = 0; i < best.indices.size(); ++i) {
      ASSERT_EQ(best.palette[best.indices[i]], colours[(i % kWidth) / 160]) << "height " << height << ", pixel " << i;
    }
    EXPECT_EQ(BlurredDifference(picture).of(best.indices, best.palette), 0.0);
  }
}

TEST(BestPalette, TakesEmptyAndOddSizedPictures) {
  EXPECT_TRUE(draw_in_best_palette(RgbPicture{nullptr, 0, 0}).indices.empty());
  // Sizes that are no multiple of the search's blocks, too small to halve
  // and halved with a row and a column left over (the sanitizers watch the
  // edges).
  for (auto [width, height] : {std::pair{1, 1}, std::pair{37, 5}, std::pair{65, 67}}) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 % 256);
    const BestDrawing best = draw_in_best_palette(RgbPicture{rgb.data(), width, height});
    ASSERT_EQ(best.indices.size(), static_cast<size_t>(width) * height);
    for (std::uint8_t i : best.indices) ASSERT_LT(i, 16);
  }
}

TEST(BestDither, KeepsTheMeanColourOfAnAreaBetweenTwoColours) {
  // Grey 100 between black and white: the dither mixes them so that the
  // area's mean is the grey, not the nearer of the two.
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * 32 * 3, 100);
  const RgbPicture picture{rgb.data(), kWidth, 32};
  RegisterPalette palette{};
  palette[1] = {63, 63, 63};
  const std::vector<std::uint8_t> drawing = drawing_of(picture, palette);
  double sum = 0.0;
  for (std::uint8_t i : drawing) sum += i == 1 ? 255.0 : 0.0;
  EXPECT_NEAR(sum / static_cast<double>(drawing.size()), 100.0, 1.0);  // errors leave at the edges
}

TEST(RegisterComponents, NearestIsTheClosestShownLevel) {
  for (int c = 0; c < 256; ++c) {
    const int r = nearest_register_component(c);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 63);
    for (int other = 0; other < 64; ++other) {
      ASSERT_LE(std::abs(shown_component(r) - c), std::abs(shown_component(other) - c)) << c;
    }
  }
  EXPECT_EQ(shown_component(63), 255);
  EXPECT_EQ(shown_component(32), 130);
}

}  // namespace
}  // namespace bmp16
