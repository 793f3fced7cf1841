#include "driver/best/best_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/best/seeing_search.h"
#include "palette/colour_difference.h"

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
  // Much closer, by the model it is drawn against, than 16 greys drawn
  // against the same model.
  WorkCrew crew(1);
  SeeingSearch search(picture, 1, crew);
  search.start(best.palette, best.indices);
  const double score = search.error();
  RegisterPalette greys{};
  for (int i = 0; i < 16; ++i) greys[i] = {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 4)};
  search.start(greys, search.nearest(greys));
  search.refine(6);
  EXPECT_LT(score, 0.5 * search.error());
}

// A picture of at most 16 colours once rounded to the screen's levels comes
// out in exactly those colours, undithered, whether they lie on the levels or
// a little off them (pictures 8 rows high, too small to halve, and 96, halved;
// 4 and 16 colours, in bands of 40 pixels; with and without dither).
TEST(BestPalette, DrawsAPictureOfAtMost16ScreenColoursExactly) {
  RegisterColour colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = {static_cast<std::uint8_t>(i * 4 + 3), static_cast<std::uint8_t>((i * 37) % 64),
                  static_cast<std::uint8_t>(63 - (i * 11) % 64)};
  }
  for (int height : {8, 96}) {
    for (int count : {4, 16}) {
      for (int offset : {0, 1}) {
        for (bool dithered : {true, false}) {
          std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * height * 3);
          const auto colour_at = [&](size_t i) { return colours[(i % kWidth) / 40 % count]; };
          for (size_t i = 0; i < rgb.size() / 3; ++i) {
            const RegisterColour& c = colour_at(i);
            // Off the level by one 8-bit step, towards the middle.
            const auto off = [&](int level) { return shown_component(level) + (level < 32 ? offset : -offset); };
            rgb[3 * i] = static_cast<std::uint8_t>(off(c.red));
            rgb[3 * i + 1] = static_cast<std::uint8_t>(off(c.green));
            rgb[3 * i + 2] = static_cast<std::uint8_t>(off(c.blue));
          }
          const BestDrawing best = draw_in_best_palette(RgbPicture{rgb.data(), kWidth, height}, 2, dithered);
          for (size_t i = 0; i < best.indices.size(); ++i) {
            ASSERT_EQ(best.palette[best.indices[i]], colour_at(i))
                << "height " << height << ", " << count << " colours, offset " << offset << ", pixel " << i;
          }
        }
      }
    }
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

// Flat areas whose colours lie within reach of the palette come out flat,
// undithered, beside a ramp that needs every other colour: three flat
// patches a step off register levels (the shown colour plus 1) and a
// ramp through the colour cube.
TEST(BestPalette, KeepsFlatAreasFlat) {
  const int height = 96;
  const RegisterColour patches[] = {{50, 10, 10}, {8, 22, 50}, {60, 60, 58}};
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      if (x < 3 * 96) {
        const RegisterColour& c = patches[x / 96];
        p[0] = static_cast<std::uint8_t>(shown_component(c.red) + 1);
        p[1] = static_cast<std::uint8_t>(shown_component(c.green) + 1);
        p[2] = static_cast<std::uint8_t>(shown_component(c.blue) + 1);
      } else {
        p[0] = static_cast<std::uint8_t>((x - 288) * 255 / (kWidth - 289));
        p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
        p[2] = static_cast<std::uint8_t>(255 - p[0] / 2);
      }
    }
  }
  for (bool dithered : {true, false}) {
    const BestDrawing best = draw_in_best_palette(RgbPicture{rgb.data(), kWidth, height}, 4, dithered);
    for (int patch = 0; patch < 3; ++patch) {
      // Inside the patch, away from its edges and the picture's.
      const int x0 = patch * 96 + 6, x1 = patch * 96 + 90;
      const std::uint8_t first = best.indices[static_cast<size_t>(6) * kWidth + x0];
      int others = 0;
      for (int y = 6; y < height - 6; ++y) {
        for (int x = x0; x < x1; ++x) others += best.indices[static_cast<size_t>(y) * kWidth + x] != first;
      }
      EXPECT_EQ(others, 0) << "patch " << patch << (dithered ? ", dithered" : ", undithered");
    }
  }
}

// Undithered: along a ramp of greys each pixel takes the nearest colour, so
// a row runs through the palette's greys in order, each band once (at most
// 15 changes a row); dithered, the rows mix neighbouring greys.
TEST(BestPalette, WithoutDitherDrawsBandsNotGrain) {
  const int height = 64;
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3 % kWidth) * 255 / (kWidth - 1));
  const RgbPicture picture{rgb.data(), kWidth, height};
  const auto most_changes = [&](const BestDrawing& d) {
    int most = 0;
    for (int y = 0; y < height; ++y) {
      int n = 0;
      for (int x = 1; x < kWidth; ++x) n += d.indices[static_cast<size_t>(y) * kWidth + x] != d.indices[static_cast<size_t>(y) * kWidth + x - 1];
      most = std::max(most, n);
    }
    return most;
  };
  EXPECT_LE(most_changes(draw_in_best_palette(picture, 2, false)), 15);
  EXPECT_GT(most_changes(draw_in_best_palette(picture, 2, true)), 40);
}

// The mean colour, in CIELAB, of a drawing's pixels in a rectangle, mixed
// as light.
Lab drawn_mean(const BestDrawing& d, int x0, int y0, int x1, int y1) {
  double sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const RegisterColour& c = d.palette[d.indices[static_cast<size_t>(y) * kWidth + x]];
      sum[0] += linear_from_srgb(shown_component(c.red) / 255.0);
      sum[1] += linear_from_srgb(shown_component(c.green) / 255.0);
      sum[2] += linear_from_srgb(shown_component(c.blue) / 255.0);
    }
  }
  const double n = static_cast<double>(x1 - x0) * (y1 - y0);
  return linear_to_lab(sum[0] / n, sum[1] / n, sum[2] / n);
}

// A flat area whose colour lies halfway between register levels in every
// component (a graphic's background), beside a ramp that needs most of the
// other colours: no register colour shows it within 0.6, and the area is
// drawn as a fine mix of two colours that comes closer, as light, without
// a grain of lightness (both colours' lumas within one 8-bit step).
TEST(BestPalette, MixesAFlatAreaBetweenRegisterLevelsFromTwoColours) {
  const int height = 96;
  const std::uint8_t flat[3] = {2, 83, 115};
  std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      if (x < 560) {
        std::copy_n(flat, 3, p);
      } else {
        p[0] = static_cast<std::uint8_t>((x - 560) * 255 / 79);
        p[1] = static_cast<std::uint8_t>(255 - y * 255 / (height - 1));
        p[2] = static_cast<std::uint8_t>(p[0] / 2 + 60);
      }
    }
  }
  const Lab target = srgb_to_lab(flat[0] / 255.0, flat[1] / 255.0, flat[2] / 255.0);
  double nearest = 1e300;
  for (int r = 0; r < 64; ++r) {
    for (int g = 0; g < 64; ++g) {
      for (int b = 0; b < 64; ++b) {
        nearest = std::min(nearest, ciede2000(target, srgb_to_lab(shown_component(r) / 255.0, shown_component(g) / 255.0,
                                                                   shown_component(b) / 255.0)));
      }
    }
  }
  ASSERT_GT(nearest, 0.6);
  const BestDrawing best = draw_in_best_palette(RgbPicture{rgb.data(), kWidth, height}, 4);
  EXPECT_LT(ciede2000(target, drawn_mean(best, 8, 8, 552, height - 8)), nearest - 0.2);
  std::vector<int> used;
  for (int y = 8; y < height - 8; ++y) {
    for (int x = 8; x < 552; ++x) {
      const int k = best.indices[static_cast<size_t>(y) * kWidth + x];
      if (std::find(used.begin(), used.end(), k) == used.end()) used.push_back(k);
    }
  }
  ASSERT_EQ(used.size(), 2u);
  const auto luma = [&](int k) {
    const RegisterColour& c = best.palette[k];
    return 0.299 * shown_component(c.red) + 0.587 * shown_component(c.green) + 0.114 * shown_component(c.blue);
  };
  EXPECT_LT(std::abs(luma(used[0]) - luma(used[1])), 1.0);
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
