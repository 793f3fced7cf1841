/*
 * Draws small bitmaps held in memory and reads single pixels of the display back, to fix how
 * stored bytes become registers, in which order rows appear and when keys are looked at. Each test
 * lays out a BmpLayout, wraps it in a MemoryPicture, builds the palette and only then renders,
 * because drawing relies on the tables from that step.
 */
#include "render/render_picture.h"

#include <gtest/gtest.h>

#include "palette/build_palette.h"
#include "screen/run_end.h"
#include "tests/memory_picture.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;
using testing::MemoryPicture;
using testing::Rgb;

std::uint8_t px(const MemoryPicture& p, int x, int y) { return p.console.display().pixel(x, y); }

TEST(RenderPicture, FourBitNibblesAreRegisterNumbersLeftPixelHigh) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 4;
  bmp.height = 1;
  bmp.color_table.assign(16, Rgb{});
  bmp.pixels.assign(320, 0);
  bmp.pixels[0] = 0x5A;
  bmp.pixels[319] = 0xF3;
  MemoryPicture p(bmp, kDiffusionDither);  // never diffused
  p.build_palette();
  p.render();
  EXPECT_EQ(px(p, 0, 0), 5);
  EXPECT_EQ(px(p, 1, 0), 10);
  EXPECT_EQ(px(p, 638, 0), 15);
  EXPECT_EQ(px(p, 639, 0), 3);
}

TEST(RenderPicture, EightBitPixelsGoThroughTheIndexMap) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = 1;
  for (int i = 0; i < 256; ++i) bmp.color_table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0});
  bmp.pixels = testing::rows_8bit(1, [](int x, int) { return static_cast<std::uint8_t>(x % 256); });
  MemoryPicture p(bmp);
  p.build_palette();
  p.render();
  // This loop alone would accept a wrong map, as it compares the drawing with the map itself; the
  // two fixed values below tie the map to real colours.
  for (int x = 0; x < 640; ++x) ASSERT_EQ(px(p, x, 0), p.tables.IndexMap[static_cast<std::size_t>(x % 256)]) << x;
  EXPECT_EQ(px(p, 0, 0), 10);    // (0, 255, 0): green
  EXPECT_EQ(px(p, 255, 0), 12);  // (255, 0, 0): red
}

TEST(RenderPicture, TrueColourBytesAreBlueGreenRed) {
  for (std::uint16_t bits : {24, 32}) {
    BmpLayout bmp;
    bmp.bits_per_pixel = bits;
    bmp.height = 1;
    const std::size_t step = bits / 8;
    bmp.pixels.assign(640 * step, 0);
    bmp.pixels[0] = 0xFF;  // pixel 0: blue
    // Were 32-bit pixels read 3 bytes apart, this byte would be the blue of pixel 1, which would
    // then come out as 9 instead of 12.
    if (bits == 32) bmp.pixels[3] = 0xFF;  // the unused fourth byte
    bmp.pixels[step + 2] = 0xFF;  // pixel 1: red
    bmp.pixels[2 * step + 1] = 0x80;  // pixel 2: dark green
    MemoryPicture p(bmp);
    p.build_palette();
    p.render();
    EXPECT_EQ(px(p, 0, 0), 9) << bits;
    EXPECT_EQ(px(p, 1, 0), 12) << bits;
    EXPECT_EQ(px(p, 2, 0), 2) << bits;
    EXPECT_EQ(px(p, 3, 0), 0) << bits;
  }
}

TEST(RenderPicture, RowsAreDrawnBottomUpFromHeightMinus1) {
  struct Case {
    int height;
    int first_drawn;  // the highest y drawn, or -1 for none
  } cases[] = {{100, 99}, {600, 479}, {0, -1}, {-480, -1}};
  // In the 600-row case, stored rows 0 to 119 lie at y = 599 to 480 and must still be read: if
  // they were passed over unread, the red row 120 would land at y = 359 rather than 479.
  for (std::uint16_t bits : {4, 8, 24, 32}) {
    for (const Case& c : cases) {
      BmpLayout bmp;
      bmp.bits_per_pixel = bits;
      bmp.height = c.height;
      if (bits <= 8) bmp.color_table = {{255, 255, 255}, {255, 0, 0}};
      // At least one row is stored even where nothing may be drawn, so a loop that ran by mistake
      // would have white to show.
      const int rows = std::max(c.height, 1);
      // Each stored row is white, except row r (counted from the bottom of
      // the picture) = 120, which is red: the 600-row picture shows it at
      // y = 479. 4-bit pixels are their own register numbers, 0 and 1.
      auto red_at_120 = [](int, int r) { return static_cast<std::uint8_t>(r == 120 ? 1 : 0); };
      auto colour = [](int, int r) { return r == 120 ? Rgb{255, 0, 0} : Rgb{255, 255, 255}; };
      if (bits == 4) bmp.pixels = testing::rows_4bit(rows, red_at_120);
      if (bits == 8) bmp.pixels = testing::rows_8bit(rows, red_at_120);
      if (bits == 24) bmp.pixels = testing::rows_24bit(rows, colour);
      if (bits == 32) bmp.pixels = testing::rows_32bit(rows, colour);
      const int white = bits == 4 ? 0 : 15;
      const int red = bits == 4 ? 1 : 12;
      MemoryPicture p(bmp);
      p.build_palette();
      // Register 3 is none of the colours drawn here, so an untouched row stands out.
      p.console.fill_box(0, 0, 639, 479, 3);
      p.render();
      for (int y = 0; y < 480; ++y) {
        int expected = y > c.first_drawn ? 3 : (c.height - 1 - y == 120 ? red : white);
        ASSERT_EQ(px(p, 7, y), expected) << bits << " bits, height " << c.height << " y " << y;
      }
    }
  }
}

TEST(RenderPicture, AKeyPendingBeforeA24BitRowEndsTheRun) {
  BmpLayout bmp;
  bmp.height = 3;
  bmp.pixels = testing::rows_24bit(3, [](int, int) { return Rgb{255, 255, 255}; });
  MemoryPicture p(bmp, 0, "x");
  p.build_palette();
  try {
    p.render();
    FAIL() << "render_picture returned";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.ending, Ending::kProgramEnd);
    EXPECT_EQ(e.exit_status, 0);
  }
  EXPECT_EQ(px(p, 0, 2), 0);  // not even the first row was drawn
}

TEST(RenderPicture, KeysAreNotReadWhileOtherPicturesAreDrawn) {
  // 24 bits are left out because those rows do look for a key. With the diffusion bit set, 8 and
  // 32 bits go through diffuse_picture and 4 bits through draw_4bit.
  for (std::uint16_t bits : {4, 8, 32}) {
    BmpLayout bmp;
    bmp.bits_per_pixel = bits;
    bmp.height = 2;
    if (bits <= 8) bmp.color_table.assign(bits == 4 ? 16 : 256, Rgb{255, 255, 255});
    bmp.pixels.assign(static_cast<std::size_t>(2 * 640 * bits / 8), 0);
    MemoryPicture p(bmp, kDiffusionDither, "x");
    p.build_palette();
    p.render();
    EXPECT_EQ(p.screen().keys_left(), 1u) << bits;
    EXPECT_EQ(p.screen().looks(KeyLook::kPoll), 0u) << bits;
  }
}

TEST(RenderPicture, DrawsNothingOnceTheFileIsClosed) {
  BmpLayout bmp;
  bmp.height = 1;
  bmp.pixels = testing::rows_24bit(1, [](int, int) { return Rgb{255, 255, 255}; });
  MemoryPicture p(bmp);
  p.build_palette();
  // The handle is cleared only after the palette is built, so it alone keeps the white row, which
  // would show as 15, off the screen.
  p.header.FileHandle = 0;
  p.render();
  EXPECT_EQ(px(p, 0, 0), 0);
}

}  // namespace
}  // namespace bmp16
