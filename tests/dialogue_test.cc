// The viewer's dialogue as a user meets it: scripted runs of bmp16-render,
// whose dumps must hold every console line exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>


#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

// A small picture of the given bit count, 640 wide, `height` rows of zeros.
void write_picture(const std::filesystem::path& path, std::uint16_t bits, int height = 2) {
  BmpLayout bmp;
  bmp.bits_per_pixel = bits;
  bmp.height = height;
  // Up to 8 bits a pixel is an index, so the table needs one entry per possible value: 16 for 4
  // bits, 256 for 8. Deeper pictures keep the table BmpLayout starts with.
  if (bits <= 8) bmp.color_table.assign(bits == 4 ? 16 : 256, Rgb{10, 20, 30});
  // Any bit count other than 4, 8 or 24 falls through to the 32-bit row size, so a new depth needs
  // its own branch here.
  std::size_t row = bits == 4 ? kRowBytes4 : bits == 8 ? kRowBytes8 : bits == 24 ? kRowBytes24 : kRowBytes32;
  // A height of 0 gives no pixel bytes at all. A negative one would turn into a huge unsigned
  // count in the cast.
  bmp.pixels.assign(row * static_cast<std::size_t>(height), 0);
  write_file(path, build_bmp(bmp));
}

// Checks the listing's free-space row and returns it, so the whole dump can
// be compared with the figure this machine has.
std::string free_row(const RenderResult& r, std::size_t at) {
  EXPECT_GT(r.text.size(), at);
  // EXPECT_GT records a failure but does not stop the function, so this return keeps the index
  // below in range.
  if (r.text.size() <= at) return "";
  const std::string& row = r.text[at];
  const std::string tail = " Bytes free";
  // The row must be one space, at least one digit, then the tail. In " 123 Bytes free" the first
  // non-digit after the space is at 4, which is the length 15 minus the tail's 11.
  bool shaped = row.size() > tail.size() + 1 && row[0] == ' ' && row.ends_with(tail) &&
                row.find_first_not_of("0123456789", 1) == row.size() - tail.size();
  EXPECT_TRUE(shaped) << row;
  // A badly shaped row is returned too. The caller's comparison then matches it against itself, so
  // only the check above reports it.
  return r.text[at];
}

// GoogleTest builds a new fixture object for each test, so no test sees another's files in the
// directory listing.
class Dialogue : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(Dialogue, EightBitStandardNoDither) {
  write_picture(dir / "pic.bmp", 8);
  // The doubled backslash passes a backslash and an n to the program, which takes the pair as
  // Enter. S and N then answer the two prompts.
  RenderResult r = run_render(dir.path(), "pic\\nSN");
  EXPECT_EQ(r.exit_status, 0);
  // The number after the rows is one more than their count: nine rows give 10.
  EXPECT_EQ(r.dump, expected_dump(0, standard_registers(),
                                  {dir.path().string(), "pic     .bmp", free_row(r, 2), "? pic", "--- pic.BMP ---",
                                   " 640 x 2 x 8", "Colors on palette:  256", "Palette: (S)tandard (O)ptimized ? S",
                                   "Dither: (N)one (D)iffusion ? N"},
                                  10, 1));
}

TEST_F(Dialogue, EveryBitCountAsksItsOwnQuestions) {
  struct Case {
    std::uint16_t bits;
    const char* keys;
    // Only the rows below the file heading differ between cases; the loop puts the five common
    // ones in front. Answering D adds the bleeding question, while N skips it.
    std::vector<std::string> after_name;
  } cases[] = {
      {4, "p\\nk", {" 640 x 2 x 4", "Colors on palette:  16", "Any Key to render."}},
      {8, "p\\nSDN", {" 640 x 2 x 8", "Colors on palette:  256", "Palette: (S)tandard (O)ptimized ? S",
                      "Dither: (N)one (D)iffusion ? D", "Bleeding: (N)ormal (R)educed ? N"}},
      {24, "p\\nSDR", {" 640 x 2 x 24", "Colors:  24k", "Palette: (S)tandard (O)ptimized ? S",
                       "Dither: (N)one (D)iffusion ? D", "Bleeding: (N)ormal (R)educed ? R"}},
      {32, "p\\nON", {" 640 x 2 x 32", "Colors:  32k", "Palette: (S)tandard (O)ptimized ? O",
                      "Dither: (N)one (D)iffusion ? N"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory, because the listing is part of the expected text.
    TempDir d;
    write_picture(d / "p.bmp", c.bits);
    RenderResult r = run_render(d.path(), c.keys);
    std::vector<std::string> rows = {d.path().string(), "p       .bmp", free_row(r, 2), "? p", "--- p.BMP ---"};
    rows.insert(rows.end(), c.after_name.begin(), c.after_name.end());
    EXPECT_EQ(r.exit_status, 0) << c.bits;
    EXPECT_EQ(r.text, rows) << c.bits;
  }
}

TEST_F(Dialogue, RejectedKeysLeaveNoTraceAndLowerCaseIsAccepted) {
  write_picture(dir / "p.bmp", 24);
  // After the name, x, q and 1 are refused before s answers the palette, then ? and the \e key
  // before d answers the dithering. The accepted letters show in upper case.
  RenderResult r = run_render(dir.path(), "p\\nxq1s?\\ed");
  ASSERT_GE(r.text.size(), 9u);
  EXPECT_EQ(r.text[7], "Palette: (S)tandard (O)ptimized ? S");
  EXPECT_EQ(r.text[8], "Dither: (N)one (D)iffusion ? D");
  EXPECT_EQ(r.exit_status, 3);  // still waiting for the bleeding answer when the keys ran out
  EXPECT_EQ(r.stderr_text, "bmp16-render: the keys ran out at a prompt\n");
  // Exactly ten rows also proves that no refused key added a row, and it guards the index below.
  ASSERT_EQ(r.text.size(), 10u);
  EXPECT_EQ(r.text[9], "Bleeding: (N)ormal (R)educed ?");
}

TEST_F(Dialogue, RedoFromStartAsksForTheNameAgain) {
  write_picture(dir / "p.bmp", 4);
  // The comma makes the first answer invalid. In the second, the blanks around p are echoed but
  // dropped from the file name. No key is left for the final wait, which still ends with status 0.
  RenderResult r = run_render(dir.path(), "a,b\\n  p  \\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.text, (std::vector<std::string>{dir.path().string(), "p       .bmp", free_row(r, 2), "? a,b",
                                              "Redo from start", "?   p", "--- p.BMP ---", " 640 x 2 x 4",
                                              "Colors on palette:  16", "Any Key to render."}));
}

TEST_F(Dialogue, NameWithoutExtensionFindsTheLowerCaseFile) {
  write_picture(dir / "sunset.bmp", 8);
  RenderResult r = run_render(dir.path(), "sunset\\nSN");
  ASSERT_GE(r.text.size(), 6u);
  // The heading shows the name as typed plus an upper-case extension, although the file on disk is
  // sunset.bmp.
  EXPECT_EQ(r.text[4], "--- sunset.BMP ---");
  EXPECT_EQ(r.text[5], " 640 x 2 x 8");
  EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Dialogue, OpeningErrorsWaitForAKeyAndEndWithStatus0) {
  write_picture(dir / "p.bmp", 8);
  // A directory with a picture's name can be listed but not opened as a file, which gives the
  // Error 75 case.
  std::filesystem::create_directory(dir / "album.bmp");
  struct Case {
    const char* keys;
    const char* line;
  } cases[] = {
      {"nothere\\nk", "Error 53 while opening 'nothere.BMP'"},
      {"nothere\\n", "Error 53 while opening 'nothere.BMP'"},  // no key left: the wait returns
      {"album.bmp\\nk", "Error 75 while opening 'album.bmp'"},
  };
  for (const Case& c : cases) {
    RenderResult r = run_render(dir.path(), c.keys);
    EXPECT_EQ(r.exit_status, 0) << c.keys;
    // The echoed name is the keys up to the first backslash, so "nothere\\nk" gives "nothere".
    // Both entries fit on one listing row, which keeps the free-space row at index 2.
    EXPECT_EQ(r.text, (std::vector<std::string>{dir.path().string(), "album   .bmp<DIR> p       .bmp", free_row(r, 2),
                                                std::string("? ") + std::string(c.keys).substr(0, std::string(c.keys).find('\\')),
                                                c.line}))
        << c.keys;
  }
  // A failed open must not create the file, which would also change the listing of the later
  // cases.
  EXPECT_FALSE(std::filesystem::exists(dir / "nothere.BMP"));
}

TEST_F(Dialogue, RefusedFilesEndAtOnceWithTheirMessage) {
  struct Case {
    BmpLayout bmp;
    std::vector<std::string> lines;
  };
  BmpLayout bad_signature;
  bad_signature.signature = {'B', 'A'};
  BmpLayout bad_width;
  bad_width.width = 320;
  bad_width.height = 200;
  BmpLayout bad_bits;
  bad_bits.bits_per_pixel = 16;
  bad_bits.height = 5;
  // The signature is refused before the size row is printed, the width and bit count after it, so
  // only the last two cases expect that row.
  Case cases[] = {
      {bad_signature, {"Invalid .BMP file"}},
      {bad_width, {" 320 x 200 x 24", "For now only 640 pixels width is supported."}},
      {bad_bits, {" 640 x 5 x 16", "Unsupported Bpp"}},
  };
  for (const Case& c : cases) {
    TempDir d;
    write_file(d / "x.bmp", build_bmp(c.bmp));
    RenderResult r = run_render(d.path(), "x\\n");
    std::vector<std::string> rows = {d.path().string(), "x       .bmp", free_row(r, 2), "? x", "--- x.BMP ---"};
    rows.insert(rows.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(r.exit_status, 0);
    // Default registers are expected because a refused file ends before any palette is chosen.
    EXPECT_EQ(r.dump, expected_dump(0, default_registers(), rows, static_cast<int>(rows.size()) + 1, 1));
  }
}

TEST_F(Dialogue, EmptyDirectoryIsFileNotFoundWithStatus255) {
  // No keys are needed, since the run ends before it asks for a name.
  RenderResult r = run_render(dir.path(), "");
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.dump, expected_dump(255, default_registers(), {dir.path().string(), "File not found in list_files"}, 3, 1));
}

TEST_F(Dialogue, KeysRunningOutAtThePromptEndWithStatus3) {
  write_picture(dir / "p.bmp", 8);
  // Without Enter the name is never complete, yet the typed p stays on the screen.
  RenderResult r = run_render(dir.path(), "p");
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.stderr_text, "bmp16-render: the keys ran out at a prompt\n");
  ASSERT_EQ(r.text.size(), 4u);
  EXPECT_EQ(r.text[3], "? p");
  // The dump is written even when the run stops early, and it carries the same status as the
  // process.
  EXPECT_NE(r.dump.find("\"exit_status\": 3"), std::string::npos);
}

TEST_F(Dialogue, PngHoldsTheSwatchRowAndTheRegisters) {
  write_picture(dir / "p.bmp", 24, 0);  // a height of 0 draws nothing
  RenderResult r = run_render(dir.path(), "p\\nSN");
  ASSERT_EQ(r.png.width, 640);
  ASSERT_EQ(r.png.height, 480);
  EXPECT_EQ(r.png.bit_depth, 8);
  ASSERT_EQ(r.png.palette.size(), 16u);
  // 48 << 2 is 192 and 48 >> 4 is 3, together 195.
  EXPECT_EQ(r.png.palette[7], (std::array<std::uint8_t, 3>{195, 195, 195}));  // 48 -> (48 << 2) | (48 >> 4)
  EXPECT_EQ(r.png.palette[15], (std::array<std::uint8_t, 3>{255, 255, 255}));
  // Sixteen swatches of 40 pixels fill the 640 columns. Two opposite corners of each are checked:
  // the last runs from 600 to 639.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(r.png.at(40 * i, 0), i);
    EXPECT_EQ(r.png.at(40 * i + 39, 39), i);
  }
  EXPECT_EQ(r.png.at(639, 40), 0);  // below the swatches: the cleared screen
}

TEST_F(Dialogue, AKeyLeftWhenA24BitPictureStartsEndsTheRunBeforeTheFirstRow) {
  BmpLayout bmp;
  bmp.height = 60;
  bmp.pixels = rows_24bit(60, [](int, int) { return Rgb{255, 255, 255}; });
  write_file(dir / "w.bmp", build_bmp(bmp));
  // The trailing space is the key left over once both prompts are answered.
  RenderResult r = run_render(dir.path(), "w\\nSN ");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.png.at(0, 59), 0);  // nothing drawn: still black
  // The same picture without the extra key turns this pixel white, so the black above comes from
  // the key and not from the picture.
  RenderResult drawn = run_render(dir.path(), "w\\nSN");
  EXPECT_EQ(drawn.png.at(0, 59), 15);
}

TEST(RenderCommandLine, UsageErrorsAndHelp) {
  TempDir d;
  RenderResult r = run_render(d.path(), "", {"--bogus"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.stderr_text.find("usage: bmp16-render"), std::string::npos);
  // The directory is empty, which alone would end with 255, so status 2 shows that the unknown
  // escape is refused first.
  r = run_render(d.path(), "\\q");
  EXPECT_EQ(r.exit_status, 2);
  r = run_render(d / "missing", "");
  EXPECT_EQ(r.exit_status, 2);
  r = run_render(d.path(), "", {"--help"});
  EXPECT_EQ(r.exit_status, 0);
}

TEST(RenderCommandLine, AnOutputThatCannotBeWrittenIsStatus1AndTheOtherIsStillWritten) {
  TempDir d;
  // This --png comes after the one run_render passes and wins; the dump is still written.
  RenderResult r = run_render(d.path(), "", {"--png", (d / "no-such-dir" / "x.png").string()});
  // The failed write outranks the 255 that an empty directory gives otherwise.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.stderr_text.find("cannot write"), std::string::npos);
  EXPECT_NE(r.dump.find("File not found in list_files"), std::string::npos);
}

std::string file_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, which is why the caller checks the size
  // before comparing.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RenderCommandLine, APngWrittenOverAnExistingFileLeavesNothingOfIt) {
  // A longer or shorter old file must end up byte for byte the same as a
  // fresh one, and a device with no length still works.
  TempDir d;
  BmpLayout bmp;
  // The cast wraps x at 256, so column 300 gets 44.
  bmp.pixels = rows_24bit(480, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7}; });
  write_file(d / "p.bmp", build_bmp(bmp));
  const std::filesystem::path fresh = d / "fresh.png";
  const RenderResult first = run_render(d.path(), "p\\nSDN", {"--png", fresh.string()});
  ASSERT_EQ(first.exit_status, 0) << first.stderr_text;
  const std::string expected = file_bytes(fresh);
  ASSERT_GT(expected.size(), 1000u);
  // The longer old file would leave a tail if it were not cut; the 10-byte one has to grow.
  for (std::size_t old_size : {expected.size() * 3, std::size_t{10}}) {
    const std::filesystem::path reused = d / "reused.png";
    write_file(reused, std::vector<std::uint8_t>(old_size, 0xAB));
    const RenderResult again = run_render(d.path(), "p\\nSDN", {"--png", reused.string()});
    EXPECT_EQ(again.exit_status, 0) << again.stderr_text;
    const std::string got = file_bytes(reused);
    EXPECT_EQ(got.size(), expected.size()) << "old file of " << old_size << " bytes";
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
    EXPECT_TRUE(got == expected) << "old file of " << old_size << " bytes";
  }
  const RenderResult to_device = run_render(d.path(), "p\\nSDN", {"--png", "/dev/null"});
  EXPECT_EQ(to_device.exit_status, 0) << to_device.stderr_text;
}

}  // namespace
}  // namespace bmp16::testing
