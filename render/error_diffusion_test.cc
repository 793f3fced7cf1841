#include "render/error_diffusion.h"

#include <gtest/gtest.h>

#include "palette/build_palette.h"
#include "render/render_picture.h"
#include "tests/opened_program.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::OpenedProgram;
using testing::Rgb;

TEST(DiffusePixel, WorkedExampleWithBothDivisors) {
  // Entry 3 is the only colour near the targets (217, 98, 49).
  ScreenColours palette{};
  palette.fill({0, 0, 255});
  palette[3] = {255, 85, 0};
  struct Case {
    int divisor;
    Carry shares;
  } cases[] = {{3, {-12, 4, 16}}, {4, {-9, 3, 12}}};
  for (const Case& c : cases) {
    ErrorRows rows;
    rows.at(0, 5) = 10;
    rows.at(1, 5) = -4;
    rows.at(2, 5) = 0;
    rows.at(0, 4) = 100;
    rows.at(1, 4) = 200;
    rows.at(2, 4) = -300;
    Carry carry = {7, 2, -1};
    EXPECT_EQ(diffuse_pixel(rows, carry, 5, Colour{200, 100, 50}, palette, c.divisor), 3);
    EXPECT_EQ(carry, c.shares) << c.divisor;
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rows.at(ch, 5), c.shares[static_cast<std::size_t>(ch)]) << c.divisor;
    EXPECT_EQ(rows.at(0, 4), 100 + c.shares[0]);
    EXPECT_EQ(rows.at(1, 4), 200 + c.shares[1]);
    EXPECT_EQ(rows.at(2, 4), -300 + c.shares[2]);
  }
}

TEST(DiffusePixel, SharesTruncateTowardZero) {
  ScreenColours palette{};  // all black: the error is the target itself
  struct Case {
    int error;
    int divisor;
    int share;
  } cases[] = {{-38, 3, -12}, {13, 3, 4}, {-38, 4, -9}, {2, 3, 0}, {-2, 3, 0}, {3, 4, 0}, {-3, 4, 0}, {0, 3, 0}};
  for (const Case& c : cases) {
    ErrorRows rows;
    Carry carry{};
    diffuse_pixel(rows, carry, 0, Colour{static_cast<std::int16_t>(c.error), 0, 0}, palette, c.divisor);
    EXPECT_EQ(carry[0], c.share) << c.error << " / " << c.divisor;
  }
}

TEST(DiffusePixel, LargeSumsSaturateInsteadOfWrapping) {
  ScreenColours palette{};
  palette.fill({128, 128, 128});
  ErrorRows rows;
  rows.at(0, 10) = 32000;
  rows.at(0, 9) = 32000;
  Carry carry = {30000, 0, 0};
  diffuse_pixel(rows, carry, 10, Colour{255, 0, 0}, palette, 3);
  // target = sat16(255 + 32000 + 30000) = 32767; share = (32767 - 128) / 3.
  EXPECT_EQ(carry[0], 10879);
  EXPECT_EQ(rows.at(0, 10), 10879);
  EXPECT_EQ(rows.at(0, 9), 32767);
}

BmpLayout eight_bit_picture(int height, std::uint8_t index) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = height;
  bmp.color_table = {{0, 0, 0}, {255, 255, 255}, {100, 150, 200}};
  bmp.pixels = testing::rows_8bit(height, [index](int, int) { return index; });
  return bmp;
}

TEST(ErrorDiffusion, NormalBleedingOverAnUnreachableWhiteAreaNeverTurnsDark) {
  // A full screen of white, with grey as the lightest screen colour: the
  // carried error grows row after row. It saturates, so every pixel stays grey.
  OpenedProgram p(eight_bit_picture(480, 1), kDiffusionDither);
  build_palette(*p);
  p->ScreenPalette.fill({128, 128, 128});
  p->ScreenPalette[0] = {0, 0, 0};
  render_picture(*p);
  for (int y = 1; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(p->console.display().pixel(x, y), 1) << x << "," << y;
  }
}

TEST(ErrorDiffusion, HeightsOneAndTwoDrawNothingAndOneRow) {
  for (int height : {1, 2}) {
    OpenedProgram p(eight_bit_picture(height, 1), kDiffusionDither);
    build_palette(*p);
    p->console.fill_box(0, 0, 639, 479, 3);
    render_picture(*p);
    // Standard colours, white source: white everywhere drawn, never row 0.
    EXPECT_EQ(p->console.display().pixel(0, 0), 3) << height;
    EXPECT_EQ(p->console.display().pixel(639, 0), 3) << height;
    EXPECT_EQ(p->console.display().pixel(0, 1), height == 2 ? 15 : 3) << height;
    EXPECT_EQ(p->console.display().pixel(0, 2), 3) << height;
  }
}

TEST(ErrorDiffusion, EightBitSourcesComeFromTheFilePalette) {
  // Index 2's colour is replaced in FilePalette (as the merging does): the
  // pixels are diffused from the replacement, not from the colour table.
  OpenedProgram p(eight_bit_picture(2, 2), kDiffusionDither);
  build_palette(*p);
  p->FilePalette[2] = {255, 0, 0};
  render_picture(*p);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(p->console.display().pixel(x, 1), 12) << x;
}

TEST(ErrorDiffusion, UnfilledFilePaletteEntriesDiffuseAsBlack) {
  OpenedProgram p(eight_bit_picture(2, 200), kDiffusionDither);  // index 200 is beyond the table
  build_palette(*p);
  p->console.fill_box(0, 0, 639, 479, 5);
  render_picture(*p);
  EXPECT_EQ(p->console.display().pixel(320, 1), 0);
}

}  // namespace
}  // namespace bmp16
