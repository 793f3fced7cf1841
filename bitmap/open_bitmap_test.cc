/*
 * Runs open_bitmap on small files in a temporary directory and compares the console lines, the
 * header left behind and the way the run ended. Most tests go through open_in, which turns the
 * RunEnd exception of a refused or failed opening into a value that can be inspected. The header
 * rules are covered by a table of cases, the opening failures by real file system conditions. The
 * close test keeps its own BitmapInput because it needs the file still open.
 */
#include "bitmap/open_bitmap.h"

#include <gtest/gtest.h>

#include "screen/console.h"
#include "screen/memory_screen.h"
#include "screen/run_end.h"
#include "tests/bmp_builder.h"
#include "tests/console_text.h"
#include "tests/temp_dir.h"

namespace bmp16 {
namespace {

using testing::BmpLayout;


// What remains of one opening after its screen and BitmapInput are gone.
struct Opened {
  std::optional<RunEnd> end;  // nothing when open_bitmap returned
  std::vector<std::string> text;
  BitmapHeader header;
  // How many looks of the waiting kind the screen counted; it tells an ending that waits for a key
  // from one that does not.
  std::size_t wait_looks;
};

// The keys are handed to the screen in advance, so a key wait can be met without anyone typing.
Opened open_in(const testing::TempDir& dir, const std::string& name, std::string keys = "") {
  MemoryScreen screen(std::move(keys));
  Console console(screen);
  BitmapInput bitmap;
  console.set_screen_mode();
  Opened r;
  try {
    // A refusal leaves by exception, yet the lines and header are still collected below, because
    // console and bitmap live outside the try block.
    open_bitmap(bitmap, console, dir.path(), name);
  } catch (const RunEnd& e) {
    r.end = e;
  }
  r.text = testing::console_lines(console);
  r.header = bitmap.header;
  r.wait_looks = screen.looks(KeyLook::kWait);
  return r;
}

// One header and the outcome it must have. The colour count is compared only for accepted headers,
// so refused rows just carry 0.
struct HeaderCase {
  const char* what;
  std::array<char, 2> signature;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t bits;
  std::uint32_t colours_used;
  std::vector<std::string> lines_after_name;  // nothing after a refusal message means refused
  bool accepted;
  std::int32_t colour_count;
};

// Lets the test framework show a failing case by its label instead of its raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class HeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderChecks, LinesRefusalsAndColourCount) {
  const HeaderCase& c = GetParam();
  testing::TempDir dir;
  BmpLayout bmp;
  bmp.signature = c.signature;
  bmp.width = c.width;
  bmp.height = c.height;
  bmp.bits_per_pixel = c.bits;
  bmp.colors_used = c.colours_used;
  bmp.compression = 3;  // never looked at
  bmp.pixels.assign(64, 0);
  testing::write_file(dir / "t.bmp", testing::build_bmp(bmp));

  Opened r = open_in(dir, "t.bmp");
  std::vector<std::string> expected = {"--- t.bmp ---"};
  expected.insert(expected.end(), c.lines_after_name.begin(), c.lines_after_name.end());
  EXPECT_EQ(r.text, expected);
  EXPECT_EQ(r.wait_looks, 0u);  // refusals end without a key wait
  if (c.accepted) {
    EXPECT_FALSE(r.end);
    EXPECT_EQ(r.header.ColourCount, c.colour_count);
    EXPECT_NE(r.header.FileHandle, 0);
  } else {
    ASSERT_TRUE(r.end);
    EXPECT_EQ(r.end->ending, Ending::kProgramEnd);
    EXPECT_EQ(r.end->exit_status, 0);
    // A refusal comes before open_bitmap stores its file number, so the field still holds what was
    // parsed from the file.
    EXPECT_EQ(r.header.FileHandle, 0);
  }
}

// The colour count rows walk through palette_colour_count: 0 means the full 2^BitCount, 20 at 4
// bits stays at 16, and 100 at 8 bits is taken as it is. Both 0xFFFFFFFF and 0x8000FFFF are
// negative as signed numbers, hence below 256, and their low 16 bits give -1. Above 8 bits the
// stored 77 and 5 are ignored. Heights of 0 and -480 are accepted because only the width is
// checked. A minus sign takes the place of the leading blank, as in "x-480".
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderChecks,
    ::testing::Values(
        HeaderCase{"lower bm", {'b', 'm'}, 640, 480, 8, 0, {"Invalid .BMP file"}, false, 0},
        HeaderCase{"BA", {'B', 'A'}, 640, 480, 8, 0, {"Invalid .BMP file"}, false, 0},
        HeaderCase{"width 641", {'B', 'M'}, 641, 480, 8, 0, {" 641 x 480 x 8", "For now only 640 pixels width is supported."}, false, 0},
        HeaderCase{"width -640", {'B', 'M'}, -640, 480, 8, 0, {"-640 x 480 x 8", "For now only 640 pixels width is supported."}, false, 0},
        HeaderCase{"1 bpp", {'B', 'M'}, 640, 480, 1, 0, {" 640 x 480 x 1", "Unsupported Bpp"}, false, 0},
        HeaderCase{"2 bpp", {'B', 'M'}, 640, 480, 2, 0, {" 640 x 480 x 2", "Unsupported Bpp"}, false, 0},
        HeaderCase{"16 bpp", {'B', 'M'}, 640, 480, 16, 0, {" 640 x 480 x 16", "Unsupported Bpp"}, false, 0},
        HeaderCase{"4 bpp, 0", {'B', 'M'}, 640, 480, 4, 0, {" 640 x 480 x 4", "Colors on palette:  16"}, true, 16},
        HeaderCase{"4 bpp, 2", {'B', 'M'}, 640, 480, 4, 2, {" 640 x 480 x 4", "Colors on palette:  2"}, true, 2},
        HeaderCase{"4 bpp, 16", {'B', 'M'}, 640, 480, 4, 16, {" 640 x 480 x 4", "Colors on palette:  16"}, true, 16},
        HeaderCase{"4 bpp, 20", {'B', 'M'}, 640, 480, 4, 20, {" 640 x 480 x 4", "Colors on palette:  16"}, true, 16},
        HeaderCase{"8 bpp, 0", {'B', 'M'}, 640, 480, 8, 0, {" 640 x 480 x 8", "Colors on palette:  256"}, true, 256},
        HeaderCase{"8 bpp, 300", {'B', 'M'}, 640, 480, 8, 300, {" 640 x 480 x 8", "Colors on palette:  256"}, true, 256},
        HeaderCase{"8 bpp, 100", {'B', 'M'}, 640, 480, 8, 100, {" 640 x 480 x 8", "Colors on palette:  100"}, true, 100},
        HeaderCase{"8 bpp, -1", {'B', 'M'}, 640, 480, 8, 0xFFFFFFFFu, {" 640 x 480 x 8", "Colors on palette: -1"}, true, -1},
        HeaderCase{"8 bpp, 65535+", {'B', 'M'}, 640, 480, 8, 0x8000FFFFu, {" 640 x 480 x 8", "Colors on palette: -1"}, true, -1},
        HeaderCase{"24 bpp", {'B', 'M'}, 640, 0, 24, 77, {" 640 x 0 x 24", "Colors:  24k"}, true, 0},
        HeaderCase{"32 bpp, negative height", {'B', 'M'}, 640, -480, 32, 5, {" 640 x-480 x 32", "Colors:  32k"}, true, 0}),
    [](const auto& param_info) {
      std::string n = param_info.param.what;
      // Test names may hold only letters, digits and underscores, so blanks, commas and signs in
      // the labels are replaced.
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// With only the signature present the other fields come out as 0, so the file passes the first
// check and fails on width 0. The empty file has no signature and stops one check earlier.
TEST(OpenBitmap, TwoByteBmFileIsRefusedByTheWidthCheck) {
  testing::TempDir dir;
  testing::write_file(dir / "bm.bmp", {'B', 'M'});
  Opened r = open_in(dir, "bm.bmp");
  EXPECT_EQ(r.text, (std::vector<std::string>{"--- bm.bmp ---", " 0 x 0 x 0", "For now only 640 pixels width is supported."}));
  testing::write_file(dir / "empty.bmp", {});
  EXPECT_EQ(open_in(dir, "empty.bmp").text, (std::vector<std::string>{"--- empty.bmp ---", "Invalid .BMP file"}));
}

TEST(OpenBitmap, OpeningFailuresShowTheErrorLineWaitAndEnd) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "album.BMP");
  // An empty line marks the case whose message is too long for one screen row and is checked in
  // pieces.
  struct Case {
    std::string name;
    std::string line;
  } cases[] = {
      {"sunset.BMP", "Error 53 while opening 'sunset.BMP'"},
      {"album.BMP", "Error 75 while opening 'album.BMP'"},
      {"nowhere/x.BMP", "Error 76 while opening 'nowhere/x.BMP'"},
      {std::string(300, 'n') + ".BMP", ""},  // a name too long for the file system
  };
  for (const Case& c : cases) {
    // The key ends the wait that follows an opening failure; the count below requires exactly one
    // such look.
    Opened r = open_in(dir, c.name, "k");
    ASSERT_TRUE(r.end) << c.name;
    EXPECT_EQ(r.end->ending, Ending::kProgramEnd);
    EXPECT_EQ(r.end->exit_status, 0);
    EXPECT_EQ(r.wait_looks, 1u) << c.name;
    if (!c.line.empty()) {
      EXPECT_EQ(r.text, std::vector<std::string>{c.line});
    } else {
      ASSERT_GE(r.text.size(), 2u);  // the long rest of the line starts a new one
      EXPECT_EQ(r.text[0], "Error 64");
      // The opening words and quote take 15 characters, so 65 of the name fill a row of 80.
      EXPECT_EQ(r.text[1], "while opening '" + c.name.substr(0, 65));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "sunset.BMP"));  // nothing is created
}

// Opening a pipe for reading normally blocks until a writer appears. None ever does here, so a
// blocking open would hang the test.
TEST(OpenBitmap, AFifoIsRefusedWithoutWaitingForAWriter) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.BMP").c_str(), 0600), 0);
  Opened r = open_in(dir, "pipe.BMP");
  EXPECT_EQ(r.text, std::vector<std::string>{"Error 75 while opening 'pipe.BMP'"});
}

// The two files differ in height, 7 and 9, so the parsed header tells which one was opened.
TEST(OpenBitmap, NameIsMatchedIgnoringCaseWhenNoExactEntryExists) {
  testing::TempDir dir;
  BmpLayout bmp;
  bmp.bits_per_pixel = 24;
  bmp.height = 7;
  testing::write_file(dir / "photo.bmp", testing::build_bmp(bmp));
  bmp.height = 9;
  testing::write_file(dir / "PHOTO.bmp", testing::build_bmp(bmp));  // first in byte order
  // Neither entry has exactly this spelling. Upper case sorts before lower case in byte order, so
  // PHOTO.bmp is taken.
  Opened r = open_in(dir, "photo.BMP");
  ASSERT_FALSE(r.end);
  EXPECT_EQ(r.text[0], "--- photo.BMP ---");  // the name as completed
  EXPECT_EQ(r.header.Height, 9);
  EXPECT_EQ(open_in(dir, "photo.bmp").header.Height, 7);  // an exact entry wins
}

TEST(CloseBitmap, BlanksTheSignatureSoASecondCloseDoesNothing) {
  testing::TempDir dir;
  BmpLayout bmp;
  bmp.height = 1;
  testing::write_file(dir / "a.bmp", testing::build_bmp(bmp));
  MemoryScreen screen;
  Console console(screen);
  BitmapInput p;
  console.set_screen_mode();
  open_bitmap(p, console, dir.path(), "a.bmp");
  ASSERT_TRUE(p.file.is_open());
  close_bitmap(p);
  EXPECT_FALSE(p.file.is_open());
  EXPECT_EQ(p.header.Signature, (std::array<char, 2>{' ', ' '}));
  // The file number outlives the close, which shows that the signature is what stops the second
  // call.
  EXPECT_EQ(p.header.FileHandle, 1);
  close_bitmap(p);
  EXPECT_EQ(p.header.Signature, (std::array<char, 2>{' ', ' '}));
}

}  // namespace
}  // namespace bmp16
