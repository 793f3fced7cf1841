/*
 * Checks the completion of typed names and whole runs of run_viewer driven by key scripts.
 * run_once gives each run a new MemoryScreen and Program and returns copies of the ending, text
 * and display, so that runs can be compared after their programs are gone. A run is repeated after
 * others that ended differently, to show that no state passes from one to the next.
 */
#include "driver/viewer.h"

#include <gtest/gtest.h>

#include "screen/memory_screen.h"
#include "tests/bmp_builder.h"
#include "tests/temp_dir.h"

namespace bmp16 {
namespace {

// Only the last four characters count: "x.bmpx" ends in "bmpx" and gets the suffix, ".bmp" is
// already complete, and names shorter than four are compared whole and so never match.
TEST(CompleteFileName, AppendsBmpUnlessTheNameEndsSoIgnoringCase) {
  struct Case {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"sunset", "sunset.BMP"},         {"sunset.bmp", "sunset.bmp"}, {"SUNSET.BMP", "SUNSET.BMP"},
      {"Sunset.Bmp", "Sunset.Bmp"},     {"ab", "ab.BMP"},             {"x.bmpx", "x.bmpx.BMP"},
      {"", ".BMP"},                     {".bmp", ".bmp"},             {"bmp", "bmp.BMP"},
  };
  for (const Case& c : cases) EXPECT_EQ(complete_file_name(c.typed), c.completed) << c.typed;
}

// One whole run in this process: its ending and the console text.
struct Finished {
  RunEnd end;
  std::array<std::string, kTextRows> text;
  Display display;
};

Finished run_once(const std::filesystem::path& dir, std::string_view keys) {
  // The script must parse, since the result is dereferenced at once. The screen is declared before
  // the program that refers to it, so it is destroyed after it.
  MemoryScreen screen(*parse_key_script(keys));
  auto program = std::make_unique<Program>(screen, dir);
  // A braced list is evaluated from left to right, so the run is over before the text and display
  // are copied.
  Finished r{run_viewer(*program), program->console.text(), program->console.display()};
  EXPECT_FALSE(program->bitmap.file.is_open());  // every ending closes the file
  return r;
}

TEST(RunViewer, RunsAgainAndAgainInOneProcessFromAFreshState) {
  testing::TempDir dir;
  testing::BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = 30;
  bmp.color_table = {{250, 10, 10}, {10, 10, 250}};
  // Columns alternate between colour-table entries 0 and 1.
  bmp.pixels = testing::rows_8bit(30, [](int x, int) { return static_cast<std::uint8_t>(x % 2); });
  testing::write_file(dir / "pic.bmp", testing::build_bmp(bmp));

  Finished first = run_once(dir.path(), "pic\\nODN");
  EXPECT_EQ(first.end.ending, Ending::kProgramEnd);
  EXPECT_EQ(first.end.exit_status, 0);
  // Runs that end in other ways in between leave nothing behind.
  EXPECT_EQ(run_once(dir.path(), "nothing\\n").end.exit_status, 0);
  // The keys run out after the palette answer, so the dither question finds the input closed.
  EXPECT_EQ(run_once(dir.path(), "pic\\nO").end.ending, Ending::kInputClosed);
  EXPECT_EQ(run_once(dir / "missing", "").end.exit_status, 255);
  Finished again = run_once(dir.path(), "pic\\nODN");
  // The same screen, but for the free-space figure, which other processes change.
  again.text[2] = first.text[2] = "";
  EXPECT_EQ(again.text, first.text);
  // The swatches cover pixel rows 0 to 39 and the comparison starts at row 48, which keeps the
  // changing free-space figure out of it.
  auto below_listing = [](const Display& d) { return std::vector<std::uint8_t>(d.pixels.begin() + 48 * kScreenWidth, d.pixels.end()); };
  EXPECT_EQ(below_listing(again.display), below_listing(first.display));
  EXPECT_EQ(again.display.registers, first.display.registers);
}

TEST(RunViewer, SwatchesAreDrawnOverTheTextForEveryPicture) {
  testing::TempDir dir;
  testing::BmpLayout bmp;
  bmp.bits_per_pixel = 32;
  // The picture is drawn after the swatches and would cover its share of them; with height 0 they
  // stay whole.
  bmp.height = 0;  // nothing of the picture is drawn
  testing::write_file(dir / "empty.bmp", testing::build_bmp(bmp));
  Finished r = run_once(dir.path(), "empty\\nSN");
  for (int i = 0; i < 16; ++i) {
    // Opposite corners of each box are checked: for i = 15 these are (600, 0) and (639, 39).
    EXPECT_EQ(r.display.pixel(40 * i, 0), i);
    EXPECT_EQ(r.display.pixel(40 * i + 39, 39), i);
  }
  EXPECT_EQ(r.text[0].substr(0, dir.path().string().size()), dir.path().string());  // covered, still in the text
}

}  // namespace
}  // namespace bmp16
