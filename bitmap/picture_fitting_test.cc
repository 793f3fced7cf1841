/*
 * Tests fit_picture in three ways: a table of exact results, a sweep over many size pairs that
 * checks general properties, and sizes that must be refused. The table pins down rounding and
 * placement; the sweep guards the relations between the fields, including at the largest accepted
 * side.
 */
#include "bitmap/picture_fitting.h"

#include <gtest/gtest.h>

namespace bmp16 {
namespace {

// One picture size and mode with the fitting expected for it. Output width and top are left out
// because they are 640 and 0 in all cases.
struct FitCase {
  const char* what;
  std::int64_t width, height;
  FitMode mode;
  std::int64_t scaled_width, scaled_height;
  int output_height, left;
  std::int64_t cut_left, cut_top;
  int whole_scale;  // 0: filtered
};

constexpr FitMode kFit = FitMode::kFit;
constexpr FitMode kFill = FitMode::kFill;

// Some rows worked out: 641 x 480 gives a height of 480 * 640 / 641 = 479.25, rounded to 479. The
// panorama's 10 * 640 / 100000 rounds to 0 and is raised to 1. Filling with 320 x 200 scales by
// 480 / 200 to a width of 768, so (768 - 640) / 2 = 64 columns go at the left. The filled portrait
// is 853 high: 186 rows are cut at the top and 187 at the bottom.
const FitCase kCases[] = {
    {"the screen's own size", 640, 480, kFit, 640, 480, 480, 0, 0, 0, 1},
    {"a 640-wide strip stays as it is", 640, 100, kFit, 640, 100, 100, 0, 0, 0, 1},
    {"320 x 200 doubles", 320, 200, kFit, 640, 400, 400, 0, 0, 0, 2},
    {"16 x 16 sprite, thirty times, centred", 16, 16, kFit, 480, 480, 480, 80, 0, 0, 30},
    {"300 x 240 doubles to the full height", 300, 240, kFit, 600, 480, 480, 20, 0, 0, 2},
    {"641 wide shrinks, filtered", 641, 480, kFit, 640, 479, 479, 0, 0, 0, 0},
    {"4000 x 3000 photograph", 4000, 3000, kFit, 640, 480, 480, 0, 0, 0, 0},
    {"3000 x 4000 portrait photograph", 3000, 4000, kFit, 360, 480, 480, 140, 0, 0, 0},
    {"300 x 200 enlarged by 2.13, filtered", 300, 200, kFit, 640, 427, 427, 0, 0, 0, 0},
    {"a panorama keeps at least one row", 100000, 10, kFit, 640, 1, 1, 0, 0, 0, 0},
    {"a thread keeps at least one column", 1, 100000, kFit, 1, 480, 480, 319, 0, 0, 0},
    {"one pixel fills the height", 1, 1, kFit, 480, 480, 480, 80, 0, 0, 480},
    {"fill: the screen's own size", 640, 480, kFill, 640, 480, 480, 0, 0, 0, 1},
    {"fill: 320 x 200 cut at the sides", 320, 200, kFill, 768, 480, 480, 0, 64, 0, 0},
    {"fill: sprite cut at top and bottom", 16, 16, kFill, 640, 640, 480, 0, 0, 80, 40},
    {"fill: portrait cut at top and bottom", 3000, 4000, kFill, 640, 853, 480, 0, 0, 186, 0},
    {"fill: 1280 x 480 keeps its size, cut at the sides", 1280, 480, kFill, 1280, 480, 480, 0, 320, 0, 1},
};

TEST(FitPicture, SizesPlacementAndFilter) {
  for (const FitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const PictureFitting f = fit_picture(c.width, c.height, c.mode);
    EXPECT_EQ(f.scaled_width, c.scaled_width);
    EXPECT_EQ(f.scaled_height, c.scaled_height);
    EXPECT_EQ(f.output_width, 640);
    EXPECT_EQ(f.output_height, c.output_height);
    EXPECT_EQ(f.left, c.left);
    EXPECT_EQ(f.top, 0);
    EXPECT_EQ(f.cut_left, c.cut_left);
    EXPECT_EQ(f.cut_top, c.cut_top);
    EXPECT_EQ(f.whole_scale, c.whole_scale);
    EXPECT_EQ(f.nearest, c.whole_scale > 0);
  }
}

// Whatever the size, the fitted picture lies inside its output (fit) or
// covers it (fill), with the cut split evenly, and keeps its proportions to
// within the rounding of one pixel.
TEST(FitPicture, AlwaysInsideOrCoveringOverManySizes) {
  for (std::int64_t width : {1, 2, 3, 7, 199, 639, 640, 641, 1023, 4000, 65535, 2147483647}) {
    for (std::int64_t height : {1, 2, 5, 479, 480, 481, 3000, 99999, 2147483647}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      const PictureFitting fit = fit_picture(width, height, kFit);
      // At least one side meets the screen's edge exactly; otherwise the picture could have been
      // larger.
      EXPECT_TRUE(fit.scaled_width == 640 || fit.scaled_height == 480);
      EXPECT_LE(fit.scaled_width, 640);
      EXPECT_LE(fit.scaled_height, 480);
      EXPECT_EQ(fit.output_height, fit.scaled_height);
      // An odd remainder cannot be halved evenly: a picture 1 wide gets left = 319, and 2 * 319 +
      // 1 = 639.
      EXPECT_EQ(2 * fit.left + fit.scaled_width == 640 || 2 * fit.left + fit.scaled_width == 639, true);
      const PictureFitting fill = fit_picture(width, height, kFill);
      EXPECT_TRUE(fill.scaled_width == 640 || fill.scaled_height == 480);
      EXPECT_GE(fill.scaled_width, 640);
      EXPECT_GE(fill.scaled_height, 480);
      EXPECT_LE(fill.scaled_width - 640 - 2 * fill.cut_left, 1);
      EXPECT_LE(fill.scaled_height - 480 - 2 * fill.cut_top, 1);
      for (const PictureFitting& f : {fit, fill}) {
        // |scaled_w / scaled_h - width / height| within a pixel's rounding on the shorter side.
        const double ratio = static_cast<double>(width) / static_cast<double>(height);
        const double shorter = static_cast<double>(std::min(f.scaled_width, f.scaled_height));
        // A side of 1 may have been raised from 0, which breaks the proportions, and it would also
        // make the tolerance divide by zero.
        if (shorter > 1) {
          EXPECT_NEAR(static_cast<double>(f.scaled_width) / static_cast<double>(f.scaled_height), ratio,
                      ratio / (shorter - 1));
        }
        // A whole scale must be exact on both sides, with no rounding: 16 x 16 at 30 gives 480 x
        // 480.
        if (f.nearest) {
          EXPECT_EQ(f.scaled_width, width * f.whole_scale);
          EXPECT_EQ(f.scaled_height, height * f.whole_scale);
        }
      }
    }
  }
}

TEST(FitPicture, NoSizeGivesNothing) {
  // 2^31 is the first side refused as too large; the sweep above uses 2^31 - 1, the last one
  // accepted.
  for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{0, 10}, {10, 0}, {-5, 10}, {std::int64_t{1} << 31, 10}}) {
    const PictureFitting f = fit_picture(w, h, kFit);
    EXPECT_EQ(f.scaled_width, 0);
    EXPECT_EQ(f.output_height, 0);
  }
}

}  // namespace
}  // namespace bmp16
