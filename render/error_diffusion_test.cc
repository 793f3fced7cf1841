#include "render/error_diffusion.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "palette/build_palette.h"
#include "palette/nearest_colour.h"
#include "render/render_picture.h"
#include "screen/run_end.h"
#include "tests/memory_picture.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::MemoryPicture;
using testing::Rgb;

TEST(DiffusePixel, WorkedExampleWithBothDivisors) {
  // Entry 3 is the only colour near the targets (217, 98, 49).
  ScreenColours palette{};
  palette.fill({0, 0, 255});
  palette[3] = {255, 85, 0};
  struct Case {
    Bleeding bleeding;
    Carry shares;
  } cases[] = {{Bleeding::kNormal, {-12, 4, 16}}, {Bleeding::kReduced, {-9, 3, 12}}};
  for (const Case& c : cases) {
    ErrorRows rows;
    rows.at(0, 5) = 10;
    rows.at(1, 5) = -4;
    rows.at(2, 5) = 0;
    rows.at(0, 4) = 100;
    rows.at(1, 4) = 200;
    rows.at(2, 4) = -300;
    Carry carry = {7, 2, -1};
    const int divisor = bleeding_divisor(c.bleeding);
    EXPECT_EQ(diffuse_pixel(rows, carry, 5, Colour{200, 100, 50}, palette, c.bleeding), 3);
    EXPECT_EQ(carry, c.shares) << divisor;
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rows.at(ch, 5), c.shares[static_cast<std::size_t>(ch)]) << divisor;
    EXPECT_EQ(rows.at(0, 4), 100 + c.shares[0]);
    EXPECT_EQ(rows.at(1, 4), 200 + c.shares[1]);
    EXPECT_EQ(rows.at(2, 4), -300 + c.shares[2]);
  }
}

TEST(DiffusePixel, SharesTruncateTowardZero) {
  ScreenColours palette{};  // all black: the error is the target itself
  struct Case {
    int error;
    Bleeding bleeding;
    int share;
  } cases[] = {{-38, Bleeding::kNormal, -12}, {13, Bleeding::kNormal, 4}, {-38, Bleeding::kReduced, -9},
               {2, Bleeding::kNormal, 0},    {-2, Bleeding::kNormal, 0}, {3, Bleeding::kReduced, 0},
               {-3, Bleeding::kReduced, 0},  {0, Bleeding::kNormal, 0}};
  for (const Case& c : cases) {
    ErrorRows rows;
    Carry carry{};
    diffuse_pixel(rows, carry, 0, Colour{static_cast<std::int16_t>(c.error), 0, 0}, palette, c.bleeding);
    EXPECT_EQ(carry[0], c.share) << c.error << " / " << bleeding_divisor(c.bleeding);
  }
}

TEST(DiffusePixel, LargeSumsSaturateInsteadOfWrapping) {
  ScreenColours palette{};
  palette.fill({128, 128, 128});
  ErrorRows rows;
  rows.at(0, 10) = 32000;
  rows.at(0, 9) = 32000;
  Carry carry = {30000, 0, 0};
  diffuse_pixel(rows, carry, 10, Colour{255, 0, 0}, palette, Bleeding::kNormal);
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
  MemoryPicture p(eight_bit_picture(480, 1), kDiffusionDither);
  p.build_palette();
  p.tables.ScreenPalette.fill({128, 128, 128});
  p.tables.ScreenPalette[0] = {0, 0, 0};
  p.render();
  for (int y = 1; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(p.console.display().pixel(x, y), 1) << x << "," << y;
  }
}

TEST(ErrorDiffusion, HeightsOneAndTwoDrawNothingAndOneRow) {
  for (int height : {1, 2}) {
    MemoryPicture p(eight_bit_picture(height, 1), kDiffusionDither);
    p.build_palette();
    p.console.fill_box(0, 0, 639, 479, 3);
    p.render();
    // Standard colours, white source: white everywhere drawn, never row 0.
    EXPECT_EQ(p.console.display().pixel(0, 0), 3) << height;
    EXPECT_EQ(p.console.display().pixel(639, 0), 3) << height;
    EXPECT_EQ(p.console.display().pixel(0, 1), height == 2 ? 15 : 3) << height;
    EXPECT_EQ(p.console.display().pixel(0, 2), 3) << height;
  }
}

TEST(ErrorDiffusion, EightBitSourcesComeFromTheFilePalette) {
  // Index 2's colour is replaced in FilePalette (as the merging does): the
  // pixels are diffused from the replacement, not from the colour table.
  MemoryPicture p(eight_bit_picture(2, 2), kDiffusionDither);
  p.build_palette();
  p.tables.FilePalette[2] = {255, 0, 0};
  p.render();
  for (int x = 0; x < 640; ++x) ASSERT_EQ(p.console.display().pixel(x, 1), 12) << x;
}

TEST(ErrorDiffusion, UnfilledFilePaletteEntriesDiffuseAsBlack) {
  MemoryPicture p(eight_bit_picture(2, 200), kDiffusionDither);  // index 200 is beyond the table
  p.build_palette();
  p.console.fill_box(0, 0, 639, 479, 5);
  p.render();
  EXPECT_EQ(p.console.display().pixel(320, 1), 0);
}


// The screen that the plain per-pixel step draws from `start`: every row of
// the file in order, from y = height - 1 up to y = 1, one row at a time.
std::vector<std::uint8_t> diffused_by_plain_steps(const MemoryPicture& p, const BmpLayout& bmp, Bleeding bleeding,
                                                  int rows_drawn) {
  std::vector<std::uint8_t> screen(p.console.display().pixels.begin(), p.console.display().pixels.end());
  const std::size_t step = bmp.bits_per_pixel / 8;
  const std::size_t row_bytes = 640 * step;
  ErrorRows rows;
  int drawn = 0;
  for (int y = bmp.height - 1; y >= 1 && drawn < rows_drawn; --y, ++drawn) {
    const std::uint8_t* row = bmp.pixels.data() + static_cast<std::size_t>(bmp.height - 1 - y) * row_bytes;
    Carry carry{};
    for (int c = 0; c < 3; ++c) rows.at(c, -1) = 0;
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t* px = row + static_cast<std::size_t>(x) * step;
      const Colour source = step == 1 ? p.tables.FilePalette[*px] : Colour{px[2], px[1], px[0]};
      const std::int16_t k = diffuse_pixel(rows, carry, x, source, p.tables.ScreenPalette, bleeding);
      if (y < 480) screen[static_cast<std::size_t>(y * 640 + x)] = static_cast<std::uint8_t>(k);
    }
  }
  return screen;
}

std::vector<std::uint8_t> screen_of(const MemoryPicture& p) {
  return {p.console.display().pixels.begin(), p.console.display().pixels.end()};
}

BmpLayout random_picture(std::uint16_t bits, int height, std::uint32_t seed) {
  std::uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  BmpLayout bmp;
  bmp.bits_per_pixel = bits;
  bmp.height = height;
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) bmp.color_table.push_back({next(), next(), next()});
  }
  bmp.pixels.resize(static_cast<std::size_t>(height) * 640 * (bits / 8));
  // Smooth bands with noise: runs of similar colours and sudden jumps.
  for (std::size_t i = 0; i < bmp.pixels.size(); ++i) {
    const std::uint8_t noise = next();
    bmp.pixels[i] = (noise & 0xC0) == 0 ? noise : static_cast<std::uint8_t>((i / 97 + (noise & 15)) & 0xFF);
  }
  return bmp;
}

// Runs `check` with the search and step this processor gets, then with the
// baseline forms that processors without AVX2 get.
void for_each_search_form(const std::function<void(SearchForm, const char*)>& check) {
  check(SearchForm::kFastest, "fastest form");
  check(SearchForm::kBaseline, "baseline form");
}

TEST(ErrorDiffusion, WholePicturesMatchThePlainPerPixelSteps) {
  struct Case {
    std::uint16_t bits;
    int height;
    const char* palette;  // "standard" or "optimized"
  } cases[] = {
      {24, 7, "standard"},  {24, 8, "optimized"}, {32, 9, "standard"}, {32, 2, "standard"},
      {8, 8, "optimized"},  {8, 5, "standard"},   {24, 600, "standard"}, {24, 3, "standard"},
      {24, 4, "optimized"}, {32, 6, "standard"},  {8, 10, "standard"},   {24, 11, "standard"},
  };
  for_each_search_form([&](SearchForm search, const char* form) {
    for (const Case& c : cases) {
      for (std::int16_t reduced : {std::int16_t{0}, std::int16_t{-1}}) {
        const BmpLayout bmp = random_picture(c.bits, c.height, c.bits * 1000u + static_cast<std::uint32_t>(c.height));
        const bool optimized = std::string(c.palette) == "optimized";
        MemoryPicture p(bmp, static_cast<RenderOptions>(kDiffusionDither | (optimized ? kOptimizedPalette : 0)));
        p.ReducedBleeding = reduced;
        p.search = search;
        p.build_palette();
        const Bleeding bleeding = reduced == 0 ? Bleeding::kNormal : Bleeding::kReduced;
        const int divisor = bleeding_divisor(bleeding);
        const std::vector<std::uint8_t> expected = diffused_by_plain_steps(p, bmp, bleeding, c.height);
        p.render();
        EXPECT_EQ(screen_of(p), expected) << form << ", " << c.bits << " bits, height " << c.height << ", "
                                           << c.palette << ", divisor " << divisor;
      }
    }
  });
}

TEST(ErrorDiffusion, SaturatedErrorsMatchThePlainPerPixelSteps) {
  // White over a palette whose lightest colour is grey: with normal bleeding
  // the errors reach the 16-bit limits, where sums saturate.
  for_each_search_form([](SearchForm search, const char* form) {
    for (std::int16_t reduced : {std::int16_t{0}, std::int16_t{-1}}) {
      BmpLayout bmp;
      bmp.height = 300;
      bmp.pixels = testing::rows_24bit(300, [](int x, int row) {
        return (x / 64 + row / 50) % 5 == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
      });
      MemoryPicture p(bmp, kDiffusionDither);
      p.ReducedBleeding = reduced;
      p.search = search;
      p.build_palette();
      p.tables.ScreenPalette.fill({128, 128, 128});
      p.tables.ScreenPalette[3] = {0, 0, 0};
      const std::vector<std::uint8_t> expected =
          diffused_by_plain_steps(p, bmp, reduced == 0 ? Bleeding::kNormal : Bleeding::kReduced, 300);
      p.render();
      EXPECT_EQ(screen_of(p), expected) << form << ", divisor " << (reduced == 0 ? 3 : 4);
    }
  });
}

// A keyboard that has a key ready at the n-th poll and at no other look.
class KeyAtPoll : public ScreenBackend {
 public:
  explicit KeyAtPoll(int n) : n_(n) {}
  std::optional<KeyPress> look(KeyLook why) override {
    if (why == KeyLook::kPoll && ++polls_ == n_) return KeyPress{'x'};
    return std::nullopt;
  }
  bool interactive() const override { return false; }
  int polls() const { return polls_; }

 private:
  int n_;
  int polls_ = 0;
};

TEST(ErrorDiffusion, AKeyEndsA24BitPictureBeforeTheNextRowIsDrawn) {
  // Rows are diffused in groups (of four, then two and one at the top); a
  // key must still stop the drawing between any two rows of a group, with
  // the rows below drawn and the rest not, at every row of the picture.
  const BmpLayout bmp = random_picture(24, 11, 42);
  for (int key_at : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    KeyAtPoll keys(key_at);
    MemoryPicture p(bmp, kDiffusionDither, keys);
    p.build_palette();
    const std::vector<std::uint8_t> expected = diffused_by_plain_steps(p, bmp, Bleeding::kNormal, key_at - 1);
    bool ended = false;
    try {
      p.render();
    } catch (const RunEnd& e) {
      ended = e.ending == Ending::kProgramEnd;
    }
    EXPECT_TRUE(ended) << key_at;
    EXPECT_EQ(keys.polls(), key_at);
    EXPECT_EQ(screen_of(p), expected) << "key at poll " << key_at;
  }
}

}  // namespace
}  // namespace bmp16
