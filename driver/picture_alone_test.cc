/*
 * Checks how many rows a drawing covers, what picture_alone takes from the screen, and that
 * run_picture draws what the keyboard-driven run_viewer draws. The runs use a MemoryScreen as
 * backend and bitmaps written to a temporary directory, and their results are read from the
 * Program after the run has ended. The last test goes full circle, from registers and pixels
 * through bmp4_file and the viewer back to the same values.
 */
#include "driver/picture_alone.h"

#include <gtest/gtest.h>

#include <memory>

#include "bitmap/bmp4_writer.h"
#include "driver/program.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"
#include "tests/bmp_builder.h"
#include "tests/temp_dir.h"

namespace bmp16 {
namespace {

TEST(PictureRows, TheRowsTheDrawingCoversFromTheTop) {
  struct Case {
    std::int32_t height;
    std::int16_t bits;
    bool diffused;
    int rows;
  } cases[] = {
      {480, 24, false, 480}, {480, 24, true, 480}, {100, 8, false, 100}, {600, 32, true, 480},
      {1, 24, false, 1},     {1, 24, true, 0},     {2, 8, true, 2},      {0, 24, false, 0},
      {-480, 24, false, 0},  {65536 + 100, 24, false, 100},  // the renderer counts rows in 16 bits
      {40000, 24, false, 0},  // 39999 is negative in 16 bits: nothing is drawn
      {1, 4, true, 1},        // a 4-bit picture is never diffused, whatever Options holds
  };
  for (const Case& c : cases) {
    BitmapHeader h;
    h.Height = c.height;
    h.BitCount = c.bits;
    h.Options = c.diffused ? kDiffusionDither : 0;
    EXPECT_EQ(picture_rows(h), c.rows) << c.height << " " << c.bits << " " << c.diffused;
  }
}

TEST(PictureAlone, ADiffusedPictureRepeatsItsSecondRowOnTop) {
  Display d;
  // Each pixel holds its own row number modulo 16, so a value read back tells which screen row it
  // came from.
  for (std::size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = static_cast<std::uint8_t>(i / 640 % 16);
  BitmapHeader h;
  h.Height = 5;
  h.BitCount = 8;
  h.Options = kDiffusionDither;
  const PictureImage diffused = picture_alone(d, h);
  ASSERT_EQ(diffused.rows, 5);
  // Row 0 now holds row 1's value while row 4 still holds 4: the top row is replaced and nothing
  // is shifted.
  EXPECT_EQ(diffused.pixels[0], 1);
  EXPECT_EQ(diffused.pixels[639], 1);
  EXPECT_EQ(diffused.pixels[640 * 4], 4);
  h.Options = 0;
  const PictureImage direct = picture_alone(d, h);
  EXPECT_EQ(direct.pixels[0], 0);
  // From row 1 on, the diffused and the direct picture must be identical.
  EXPECT_EQ(std::vector<std::uint8_t>(direct.pixels.begin() + 640, direct.pixels.end()),
            std::vector<std::uint8_t>(diffused.pixels.begin() + 640, diffused.pixels.end()));
}

// The run with the answers given draws what the viewer's dialogue draws.
TEST(RunPicture, DrawsWhatTheDialogueDrawsWithTheSameAnswers) {
  testing::TempDir dir;
  testing::BmpLayout bmp;
  bmp.height = 50;
  bmp.bits_per_pixel = 24;
  // The first and third bytes change from pixel to pixel and wrap at 256; the second changes only
  // from row to row, reaching 245 in row 49.
  for (int i = 0; i < 640 * 50; ++i) {
    bmp.pixels.push_back(static_cast<std::uint8_t>(i * 7));
    bmp.pixels.push_back(static_cast<std::uint8_t>(i / 640 * 5));
    bmp.pixels.push_back(static_cast<std::uint8_t>(i * 3 + 11));
  }
  testing::write_file(dir / "pic.bmp", testing::build_bmp(bmp));
  // These give the keys SN, ODN, SDR and ON, so both palettes are drawn with and without
  // diffusion, and both kinds of bleeding occur.
  for (const ViewerAnswers& a : {ViewerAnswers{false, false, false}, ViewerAnswers{true, true, false},
                                 ViewerAnswers{false, true, true}, ViewerAnswers{true, false, false}}) {
    SCOPED_TRACE(answer_keys(a));
    MemoryScreen dialogue_screen("pic\r" + answer_keys(a));
    auto dialogue = std::make_unique<Program>(dialogue_screen, dir.path());
    EXPECT_EQ(run_viewer(*dialogue).exit_status, 0);
    // No key left over means that the dialogue asked exactly as many questions as answer_keys
    // supplies keys for.
    EXPECT_EQ(dialogue_screen.keys_left(), 0u);

    MemoryScreen screen;
    auto direct = std::make_unique<Program>(screen, dir.path());
    EXPECT_EQ(run_picture(*direct, "pic.bmp", a).exit_status, 0);
    EXPECT_TRUE(direct->picture_drawn);
    // The direct run must not look for a key in any of the three ways, as its screen was given
    // none.
    EXPECT_EQ(screen.looks(KeyLook::kRead) + screen.looks(KeyLook::kLine) + screen.looks(KeyLook::kWait), 0u);
    // Each header is taken after its run, because take_answers stores the dither option there and
    // picture_alone depends on it to treat row 0.
    const PictureImage want = picture_alone(dialogue->console.display(), dialogue->bitmap.header);
    const PictureImage got = picture_alone(direct->console.display(), direct->bitmap.header);
    EXPECT_EQ(got.rows, 50);
    EXPECT_EQ(got.registers, want.registers);
    EXPECT_EQ(got.pixels, want.pixels);
  }
}

TEST(RunPicture, ARefusalEndsTheRunWithTheViewersMessage) {
  testing::TempDir dir;
  testing::BmpLayout bmp;
  bmp.bits_per_pixel = 16;
  testing::write_file(dir / "odd.bmp", testing::build_bmp(bmp));
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {{"odd.bmp", "Unsupported Bpp"}, {"none.bmp", "Error 53 while opening 'none.bmp'"}};
  for (const Case& c : cases) {
    MemoryScreen screen;
    auto p = std::make_unique<Program>(screen, dir.path());
    // The refusal ends the run inside open_bitmap, before the answers are used. A finished drawing
    // also ends with kProgramEnd, so picture_drawn is what tells the two apart.
    EXPECT_EQ(run_picture(*p, c.name, ViewerAnswers{}).ending, Ending::kProgramEnd);
    EXPECT_FALSE(p->picture_drawn);
    EXPECT_EQ(p->console.last_line(), c.message);
  }
}

// A 4-bit bitmap of a picture, shown by the viewer, gives exactly its
// registers and pixels back.
TEST(Bmp4File, TheViewerShowsTheSameRegistersAndPixels) {
  // A single row, an odd number of rows and the full screen height.
  for (int rows : {1, 37, 480}) {
    SCOPED_TRACE(rows);
    testing::TempDir dir;
    std::array<Rgb6, kRegisterCount> registers{};  // 0 and 63 among them, and levels whose top bits are set
    // Register 0 becomes {63, 0, 0} and register 15 {48, 60, 59}; the first component differs in
    // all sixteen, so a swapped pair would show.
    for (std::uint8_t i = 0; i < kRegisterCount; ++i) registers[i] = {static_cast<std::uint8_t>(63 - i), static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 21 % 64)};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rows) * 640);
    // Any 16 neighbouring pixels of a row take all 16 values. A row advances i * 7 by 4480, a
    // multiple of 16, so without the row term all rows would be alike; with it each row is shifted
    // by 3 from the one above, and a wrong row order is noticed.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640 * 3) % 16);
    testing::write_file(dir / "back.bmp", bmp4_file(pixels, rows, registers));
    MemoryScreen screen;
    auto p = std::make_unique<Program>(screen, dir.path());
    // The default answers ask for diffusion, but run_picture does not apply them to a 4-bit
    // picture, so row 0 is drawn too and the one-row case is not empty.
    run_picture(*p, "back.bmp", ViewerAnswers{});
    ASSERT_TRUE(p->picture_drawn);
    const PictureImage shown = picture_alone(p->console.display(), p->bitmap.header);
    EXPECT_EQ(shown.rows, rows);
    EXPECT_EQ(shown.registers, registers);
    EXPECT_EQ(shown.pixels, pixels);
  }
}

}  // namespace
}  // namespace bmp16
