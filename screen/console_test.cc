#include "screen/console.h"

#include <gtest/gtest.h>

#include "screen/font8x16.h"
#include "screen/memory_screen.h"
#include "tests/console_text.h"
#include "screen/run_end.h"

namespace bmp16 {
namespace {

using testing::row_text;

// Runs `body` and returns how it ended the run (or nothing when it returned).
template <typename F>
std::optional<RunEnd> ending_of(F body) {
  try {
    body();
  } catch (const RunEnd& e) {
    return e;
  }
  return std::nullopt;
}

TEST(FormatNumber, SignPositionDigitsAndOneBlank) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, " 0 "}, {640, " 640 "}, {-1, "-1 "}, {-32768, "-32768 "}, {123456789012345, " 123456789012345 "}};
  for (const Case& c : cases) EXPECT_EQ(format_number(c.n), c.text) << c.n;
}

TEST(ParseInputLine, UnquotedQuotedAndRedo) {
  struct Case {
    const char* line;
    std::optional<std::string> value;
  } cases[] = {
      {"photo", "photo"},
      {"   photo   ", "photo"},          // leading and trailing blanks go
      {"my photo", "my photo"},          // inner blanks stay
      {"", ""},
      {"    ", ""},
      {"a,b", std::nullopt},             // a second value: asked again
      {"a,", std::nullopt},
      {"\"a,b\"", "a,b"},                // quotes keep commas and blanks
      {"  \" x \"  ", " x "},
      {"\"x\"y", std::nullopt},
      {"\"open", "open"},                // an unclosed quote takes the rest
      {"a\"b", "a\"b"},                  // a quote inside an unquoted value is a character
  };
  for (const Case& c : cases) EXPECT_EQ(parse_input_line(c.line), c.value) << c.line;
}

class ConsoleTest : public ::testing::Test {
 protected:
  explicit ConsoleTest(std::string keys = {}) : screen(std::move(keys)), con(screen) { con.set_screen_mode(); }
  void use_keys(std::string_view script) { screen = MemoryScreen(*parse_key_script(script)); }
  MemoryScreen screen;
  Console con;
};

TEST_F(ConsoleTest, SetScreenModeLoadsDefaultRegistersAndHomes) {
  con.print_text("junk", true);
  con.set_palette_register(3, 1, 2, 3);
  con.set_screen_mode();
  EXPECT_EQ(con.display().registers[6], (Rgb6{42, 21, 0}));
  EXPECT_EQ(con.display().registers[3], (Rgb6{0, 42, 42}));
  EXPECT_EQ(con.display().registers[9], (Rgb6{21, 21, 63}));
  EXPECT_EQ(con.display().registers[15], (Rgb6{63, 63, 63}));
  EXPECT_EQ(row_text(con, 1), "");
  EXPECT_EQ(con.cursor_row(), 1);
  EXPECT_EQ(con.cursor_column(), 1);
}

TEST_F(ConsoleTest, CharacterPaintsItsWholeCellInColour15On0) {
  con.fill_box(0, 0, 639, 479, 9);  // the cell is painted over whatever was there
  con.locate(2, 3);
  con.print_text("A", false);
  const Glyph& g = glyph('A');
  for (int dy = 0; dy < 16; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      int expected = (g[static_cast<std::size_t>(dy)] & (0x80 >> dx)) ? 15 : 0;
      ASSERT_EQ(con.display().pixel(16 + dx, 16 + dy), expected) << dx << "," << dy;
    }
  }
  EXPECT_EQ(con.display().pixel(15, 16), 9);  // the neighbouring cell is untouched
  EXPECT_EQ(con.display().pixel(24, 31), 9);
}

TEST_F(ConsoleTest, TextThatWouldPassColumn80StartsANewLine) {
  con.locate(1, 75);
  con.print_text("hello world", false);  // would reach column 85
  EXPECT_EQ(row_text(con, 1), "");
  EXPECT_EQ(row_text(con, 2), "hello world");

  con.locate(5, 75);
  con.print_text("123456", false);  // ends exactly at column 80: stays
  EXPECT_EQ(row_text(con, 5), std::string(74, ' ') + "123456");
}

TEST_F(ConsoleTest, LongTextAtColumn1WrapsWithoutBlankLines) {
  con.print_text(std::string(80, 'a'), true);  // exactly one full row, then the line end
  con.print_text(std::string(100, 'b'), true);
  EXPECT_EQ(row_text(con, 1), std::string(80, 'a'));
  EXPECT_EQ(row_text(con, 2), std::string(80, 'b'));
  EXPECT_EQ(row_text(con, 3), std::string(20, 'b'));
  EXPECT_EQ(con.cursor_row(), 4);
}

TEST_F(ConsoleTest, LineEndOnRow29Or30ScrollsRows2To29) {
  for (int r = 1; r <= 29; ++r) con.print_text("line " + std::to_string(r), r < 29);
  con.locate(30, 1);
  con.print_text("bottom", false);
  con.fill_box(0, 470, 639, 470, 5);  // a pixel row in text row 30: never scrolled
  con.locate(29, 1);
  con.line_end();
  EXPECT_EQ(row_text(con, 1), "line 2");
  EXPECT_EQ(row_text(con, 28), "line 29");
  EXPECT_EQ(row_text(con, 29), "");
  EXPECT_EQ(row_text(con, 30), "bottom");
  EXPECT_EQ(con.cursor_row(), 29);
  EXPECT_EQ(con.display().pixel(0, 470), 5);
  // The pixels moved up with the text: row 28 now shows what row 29 showed.
  Console fresh(screen);
  fresh.set_screen_mode();
  fresh.locate(28, 1);
  fresh.print_text("line 29", false);
  for (int y = 432; y < 464; ++y) {
    for (int x = 0; x < 80; ++x) ASSERT_EQ(con.display().pixel(x, y), fresh.display().pixel(x, y)) << x << "," << y;
  }

  con.locate(30, 1);
  con.line_end();  // a line end on row 30 also scrolls and leaves the cursor on row 29
  EXPECT_EQ(row_text(con, 27), "line 29");
  EXPECT_EQ(con.cursor_row(), 29);
  EXPECT_EQ(con.cursor_column(), 1);
}

TEST_F(ConsoleTest, ScrollsCarriedOutTogetherGiveTheScreenOfOneAtATime) {
  // Scrolls wait until the screen is next drawn on or looked at; k of them
  // at once must leave what k single scrolls leave, text and pixels, also
  // for graphics drawn right after them.
  MemoryScreen other_screen;
  for (int k : {1, 2, 27, 28, 29, 40}) {
    Console lazy(screen);
    Console eager(other_screen);
    for (Console* c : {&lazy, &eager}) {
      c->set_screen_mode();
      for (int r = 1; r <= 29; ++r) c->print_text("row " + std::to_string(r), r < 29);
      c->fill_box(100, 0, 300, 479, 9);  // graphics over every text row
      c->locate(30, 1);
      c->print_text("bottom", false);
    }
    for (int i = 0; i < k; ++i) {
      lazy.locate(30, 1);
      lazy.print_text(std::to_string(i) + " %", true);  // the bottom row is written between scrolls
      eager.locate(30, 1);
      eager.print_text(std::to_string(i) + " %", true);
      (void)eager.display();  // looking carries the scroll out at once
    }
    lazy.set_pixel(5, 5, 7);
    eager.set_pixel(5, 5, 7);
    ASSERT_EQ(lazy.text(), eager.text()) << k;
    ASSERT_EQ(lazy.display().pixels, eager.display().pixels) << k;
    EXPECT_EQ(lazy.display().pixel(5, 5), 7) << k;
    EXPECT_EQ(row_text(lazy, 1), 1 + k <= 29 ? "row " + std::to_string(1 + k) : "") << k;
  }
}

TEST_F(ConsoleTest, LocateOutsideTheConsoleIsFailure5) {
  con.locate(30, 80);
  con.locate(std::nullopt, 1);
  EXPECT_EQ(con.cursor_row(), 30);
  for (std::pair<int, int> place : {std::pair{0, 1}, {31, 1}, {1, 0}, {1, 81}}) {
    std::optional<RunEnd> end = ending_of([&] { con.locate(place.first, place.second); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->ending, Ending::kFailure);
    EXPECT_EQ(end->exit_status, 255);
  }
  EXPECT_EQ(row_text(con, 30), "Illegal function call in locate");  // the first, on row 30
  EXPECT_EQ(row_text(con, 28), "Illegal function call in locate");  // the last, above the scrolled line
}

TEST_F(ConsoleTest, ReadLineEchoesEditsAndTrims) {
  use_keys("  pho\bX\b\bot\b\bhoto  \n");
  EXPECT_EQ(con.read_line(), "photo");
  EXPECT_EQ(row_text(con, 1), "?   photo");  // Backspace left no trace of the edits
  EXPECT_EQ(con.cursor_row(), 2);
  EXPECT_EQ(screen.looks(KeyLook::kLine), 20u);  // one look per key taken
}

TEST_F(ConsoleTest, ReadLineAsksAgainAfterASecondValue) {
  use_keys("a,b\n\"a,b\"\n");
  EXPECT_EQ(con.read_line(), "a,b");
  EXPECT_EQ(row_text(con, 1), "? a,b");
  EXPECT_EQ(row_text(con, 2), "Redo from start");
  EXPECT_EQ(row_text(con, 3), "? \"a,b\"");
}

TEST_F(ConsoleTest, BackspaceReachesBackOverAWrappedEcho) {
  use_keys(std::string(78, 'x') + "yz\b\b\bw\n");
  EXPECT_EQ(con.read_line(), std::string(77, 'x') + "w");
  EXPECT_EQ(row_text(con, 1), "? " + std::string(77, 'x') + "w");
  EXPECT_EQ(row_text(con, 2), "");
}

TEST_F(ConsoleTest, ReadKeyAndReadLineEndTheRunWhenKeysRunOut) {
  use_keys("");
  std::optional<RunEnd> end = ending_of([&] { con.read_key(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->ending, Ending::kInputClosed);
  end = ending_of([&] { con.read_line(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->ending, Ending::kInputClosed);
}

TEST_F(ConsoleTest, WaitKeyLeavesTheNewKeyPending) {
  use_keys("ab");
  con.wait_key();  // takes 'a' and leaves it pending
  EXPECT_EQ(screen.keys_left(), 1u);
  EXPECT_EQ(con.poll_key(), "a");  // from the pending key, not the script
  EXPECT_EQ(screen.keys_left(), 1u);
  EXPECT_EQ(con.read_key(), 'b');
  EXPECT_EQ(con.poll_key(), "");
  con.wait_key();  // an empty script returns at once
  EXPECT_EQ(con.poll_key(), "");
  EXPECT_EQ(row_text(con, 1), "");  // no echo anywhere
}

// A keyboard with keys typed ahead, as a person at a window has.
class TypedAheadKeyboard : public ScreenBackend {
 public:
  std::deque<KeyPress> typed;  // typed before the console looked
  std::deque<KeyPress> later;  // pressed while the console waits
  bool is_interactive = true;
  int waits = 0;
  std::optional<KeyPress> look(KeyLook why) override {
    if (why == KeyLook::kWait) ++waits;
    std::deque<KeyPress>& from = (why == KeyLook::kPoll || !typed.empty()) ? typed : later;
    if (from.empty()) return std::nullopt;
    KeyPress k = from.front();
    from.pop_front();
    return k;
  }
  void take_typed_ahead(std::deque<KeyPress>& pending) override {
    pending.insert(pending.end(), typed.begin(), typed.end());
    typed.clear();
  }
  bool interactive() const override { return is_interactive; }
};

TEST(ConsoleKeys, WaitKeyIgnoresKeysTypedBeforeIt) {
  TypedAheadKeyboard kb;
  kb.typed = {{'x'}};
  kb.later = {{'\0'}, {'y'}};  // a shift key counts as a press
  Console con(kb);
  con.set_screen_mode();
  con.wait_key();
  EXPECT_EQ(kb.waits, 1);
  EXPECT_EQ(kb.later.size(), 1u);  // the wait ended at the shift key
  EXPECT_EQ(con.read_key(), 'x');  // earlier keys stay pending, in order
  EXPECT_EQ(con.read_key(), '\0');
  EXPECT_EQ(con.read_key(), 'y');
}

TEST(ConsoleKeys, FailureOnAnInteractiveConsoleDropsPendingKeysAndWaitsForOne) {
  TypedAheadKeyboard kb;
  kb.typed = {{'a'}, {'b'}};
  kb.later = {{'z'}};
  Console con(kb);
  con.set_screen_mode();
  con.print_text("half a line", false);
  std::optional<RunEnd> end = ending_of([&] { con.fail(63, "seek_pixel_rows"); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_status, 255);
  EXPECT_EQ(row_text(con, 1), "half a line");
  EXPECT_EQ(row_text(con, 2), "Bad record number in seek_pixel_rows");
  EXPECT_EQ(row_text(con, 3), "Hit any key to return to system");
  EXPECT_EQ(kb.waits, 1);
  EXPECT_TRUE(kb.later.empty());
  EXPECT_EQ(con.poll_key(), "");  // the typed-ahead keys were dropped
}

TEST_F(ConsoleTest, LastLineIsTheWholeLineHoweverItWrapped) {
  EXPECT_EQ(con.last_line(), "");
  con.print_text("Error", false);
  con.print_number(53, false);
  con.print_text("while opening '" + std::string(90, 'n') + ".BMP'", true);  // starts a row, wraps
  EXPECT_EQ(con.last_line(), "Error 53 while opening '" + std::string(90, 'n') + ".BMP'");
  con.print_text("partial", false);  // not ended: the last line stays
  EXPECT_EQ(con.last_line(), "Error 53 while opening '" + std::string(90, 'n') + ".BMP'");
  std::optional<RunEnd> end = ending_of([&] { con.fail(63, "seek_pixel_rows"); });
  ASSERT_TRUE(end);
  EXPECT_EQ(con.last_line(), "Bad record number in seek_pixel_rows");
  con.set_screen_mode();
  EXPECT_EQ(con.last_line(), "");
}

TEST(ConsoleKeys, FailureOnAHeadlessConsoleWaitsForNothing) {
  TypedAheadKeyboard kb;
  kb.is_interactive = false;
  kb.later = {{'z'}};
  Console con(kb);
  con.set_screen_mode();
  std::optional<RunEnd> end = ending_of([&] { con.fail(53, "list_files"); });
  ASSERT_TRUE(end);
  EXPECT_EQ(row_text(con, 1), "File not found in list_files");
  EXPECT_EQ(row_text(con, 2), "");
  EXPECT_EQ(kb.waits, 0);
}

TEST_F(ConsoleTest, PixelsAndBoxesAreClipped) {
  con.set_pixel(-1, 0, 3);
  con.set_pixel(640, 0, 3);
  con.set_pixel(0, 480, 3);
  con.set_pixel(639, 479, 3);
  EXPECT_EQ(con.display().pixel(639, 479), 3);
  con.fill_box(630, 470, 700, 500, 7);
  EXPECT_EQ(con.display().pixel(630, 470), 7);
  EXPECT_EQ(con.display().pixel(639, 479), 7);
  EXPECT_EQ(con.display().pixel(629, 470), 0);
  con.fill_box(39, 39, 0, 0, 4);  // corners in any order, both included
  EXPECT_EQ(con.display().pixel(0, 0), 4);
  EXPECT_EQ(con.display().pixel(39, 39), 4);
  EXPECT_EQ(con.display().pixel(40, 39), 0);
}

}  // namespace
}  // namespace bmp16
