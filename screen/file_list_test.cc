/*
 * Checks pattern matching and entry padding through tables, then the whole listing against real
 * files in a temporary directory. The fixture gives each test an empty directory and a cleared
 * console, so the expected rows count from 1. The listing tests read the result back from the
 * console's text rows.
 */
#include "screen/file_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "screen/console.h"
#include "screen/memory_screen.h"
#include "tests/console_text.h"
#include "screen/run_end.h"

namespace bmp16 {
namespace {

using testing::row_text;

TEST(MatchesPattern, StarQuestionMarkAndCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.bmp", "photo.bmp", true},  {"*.bmp", "PHOTO.BMP", true},  {"*.bmp", "Photo.Bmp", true},
      {"*.bmp", ".bmp", true},       {"*.bmp", "photo.bmpx", false}, {"*.bmp", "photo.bm", false},
      {"*.bmp", "a.b.bmp", true},    {"*.bmp", "bmp", false},        {"?.bmp", "a.bmp", true},
      {"?.bmp", "ab.bmp", false},    {"*", "", true},                {"a*b*c", "aXbYbZc", true},
  };
  // The empty name never enters the matching loop, so its row checks the skipping of trailing
  // stars alone.
  for (const Case& c : cases) EXPECT_EQ(matches_pattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(ListingEntry, EightDotThreeAndLongNames) {
  struct Case {
    const char* name;
    bool dir;
    const char* entry;
  } cases[] = {
      {"photo.bmp", false, "photo   .bmp      "},
      {"SUNSET.BMP", false, "SUNSET  .BMP      "},
      {"a.bmp", true, "a       .bmp<DIR> "},
      {"abcdefgh.bmp", false, "abcdefgh.bmp      "},
      {"abcdefghi.bmp", false, "abcdefghi.bmp     "},        // longer: in full, padded to 18
      {"a-rather-long-name.bmp", false, "a-rather-long-name.bmp              "},
      {"holiday.bmp.bmp", true, "holiday.bmp.bmp <DIR>               "},
      {"exactly-18-chars.b", false, "exactly-18-chars.b                  "},  // always one blank at least
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listing_entry(c.name, c.dir), c.entry) << c.name;
    // print_listing divides the length by 18 to count columns, so a remainder would misalign the
    // entries after it.
    EXPECT_EQ(listing_entry(c.name, c.dir).size() % 18, 0u) << c.name;
  }
}

class ListFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name in the path keeps tests of this fixture out of each other's directories.
    dir = std::filesystem::temp_directory_path() /
          ("bmp16-list-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an interrupted run would otherwise show up as extra entries.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    con.set_screen_mode();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }

  std::filesystem::path dir;
  MemoryScreen screen;
  // Declared after screen because it is constructed from it and keeps a reference to it.
  Console con{screen};
};

// Files are created out of order and in mixed case; "B" comes first because capitals have lower
// byte values than small letters. Six names match, the directory included, giving lines of four
// and two.
TEST_F(ListFilesTest, ListsMatchesInByteOrderFourToALine) {
  for (const char* n : {"e.bmp", "B.BMP", "a.bmp", "c.Bmp", "d.bmp", "notes.txt", "x.bmpx"}) touch(n);
  std::filesystem::create_directory(dir / "pics.bmp");
  list_files(con, dir, "*.bmp");
  // The row numbers here assume that the path fits in 80 columns; a longer one would wrap and push
  // the entries down.
  EXPECT_EQ(row_text(con, 1), dir.string());
  EXPECT_EQ(row_text(con, 2), "B       .BMP      a       .bmp      c       .Bmp      d       .bmp");
  EXPECT_EQ(row_text(con, 3), "e       .bmp      pics    .bmp<DIR>");
  std::string free_line = row_text(con, 4);
  // Stops the test before the substr below, whose start would wrap around on a line shorter than
  // 11 characters.
  ASSERT_GE(free_line.size(), 12u);
  EXPECT_EQ(free_line.substr(free_line.size() - 11), " Bytes free");
  EXPECT_EQ(free_line[0], ' ');  // a positive figure, never wrapped negative
  EXPECT_GT(std::stoll(free_line), 0);
  EXPECT_EQ(con.cursor_row(), 5);
}

TEST_F(ListFilesTest, LongNamesKeepTheColumnsAligned) {
  for (const char* n : {"a.bmp", "b-long-picture-name.bmp", "c.bmp", "d.bmp"}) touch(n);
  list_files(con, dir, "*.bmp");
  // The 23-character name pads to 36 and takes two columns, so three entries fill the line and
  // "d.bmp" starts the next.
  EXPECT_EQ(row_text(con, 2), "a       .bmp      b-long-picture-name.bmp             c       .bmp");
  EXPECT_EQ(row_text(con, 3), "d       .bmp");
}

TEST_F(ListFilesTest, NoMatchIsFileNotFoundAfterThePath) {
  touch("readme.txt");
  try {
    list_files(con, dir, "*.bmp");
    // A failure ends the run by throwing RunEnd, so a normal return is an error; the console stays
    // readable after the catch.
    FAIL() << "list_files returned";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.ending, Ending::kFailure);
    EXPECT_EQ(e.exit_status, 255);
  }
  EXPECT_EQ(row_text(con, 1), dir.string());
  // The path's line end left the cursor at the start of row 2, so the message appears there with
  // no blank row between.
  EXPECT_EQ(row_text(con, 2), "File not found in list_files");
}

}  // namespace
}  // namespace bmp16
