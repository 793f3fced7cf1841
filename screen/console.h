// The screen and keyboard as the viewer's logic sees them: an 80 x 30 text
// console drawn on the 640 x 480 surface, the palette registers, line and key
// input, and the ways a run ends. Every rule lives here once; the backend
// below only shows the display and delivers key presses.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "screen/backend.h"
#include "screen/display.h"

namespace bmp16 {

constexpr int kTextRows = 30;
constexpr int kTextColumns = 80;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
// A line end on this row or below scrolls rows 2..29 up by one.
constexpr int kLastScrollRow = 29;
// The longest line read_line takes; further characters are ignored.
constexpr std::size_t kMaxLineLength = 255;

// Text of the number format: a blank or "-", the digits, one blank.
std::string format_number(std::int64_t n);

// The typed line as read_line hands it on: leading blanks dropped; unquoted,
// up to the first comma with trailing blanks cut; quoted, between the quotes.
// Nothing when more follows the value (the user is asked again).
std::optional<std::string> parse_input_line(std::string_view line);

class Console {
 public:
  explicit Console(ScreenBackend& backend);

  const Display& display() const {
    apply_scrolls();
    return display_;
  }
  ScreenBackend& backend() { return backend_; }

  // The characters written, one string of 80 per row (row 1 first). Graphics
  // drawn later do not erase them; scrolling moves them with the pixels.
  const std::array<std::string, kTextRows>& text() const {
    apply_scrolls();
    return text_;
  }
  // The last line of text ended on the console, whole: what print_text
  // wrote since the line end before it, however it wrapped on the screen
  // ("Unsupported Bpp", "Error 53 while opening 'x.BMP'"). Empty at first.
  const std::string& last_line() const { return last_line_; }
  int cursor_row() const { return row_; }
  // 1..80, or 81 after a character was written in column 80 (the next
  // character then starts a new line).
  int cursor_column() const { return column_; }

  // Clears the surface and the text, homes the cursor, loads the default registers.
  void set_screen_mode();

  // Writes text at the cursor, starting a new line first when the text would
  // pass column 80 and the cursor is not at column 1.
  void print_text(std::string_view text, bool line_end);
  // print_text of format_number(n).
  void print_number(std::int64_t n, bool line_end);
  void line_end();
  // Moves the cursor; no row means the current row. Rows 1..30 and columns
  // 1..80; anything else is failure 5 (the run ends).
  void locate(std::optional<int> row, int column);
  int current_row() const { return row_; }

  // "? ", the typed line echoed with Backspace editing, a line end; asks
  // again with "Redo from start" while more than one value was typed.
  std::string read_line();
  // Waits for a key and gives its character (0 for a key without one). No echo.
  char read_key();
  // The pending key, taken, or "" when none; never waits.
  std::string poll_key();
  // Waits for a new key press (keys typed earlier do not count) and leaves it pending.
  void wait_key();

  // Points off the surface are ignored. Inline: the renderers call it once
  // per pixel.
  void set_pixel(int x, int y, int index) {
    if (static_cast<unsigned>(x) >= unsigned{kScreenWidth} || static_cast<unsigned>(y) >= unsigned{kScreenHeight}) return;
    if (pending_scrolls_ != 0) apply_scrolls();
    display_.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(index & 15);
  }
  // set_pixel for x = 0 .. count - 1 of row y, the colours in order.
  void set_row(int y, const std::uint8_t* colours, int count) {
    if (static_cast<unsigned>(y) >= unsigned{kScreenHeight}) return;
    if (pending_scrolls_ != 0) apply_scrolls();
    std::uint8_t* row = &display_.pixels[static_cast<std::size_t>(y * kScreenWidth)];
    const int n = count < kScreenWidth ? count : kScreenWidth;
    for (int x = 0; x < n; ++x) row[x] = static_cast<std::uint8_t>(colours[x] & 15);
  }
  // Fills the box with both corners included, clipped to the surface.
  void fill_box(int x1, int y1, int x2, int y2, int index);
  void set_palette_register(int index, int red, int green, int blue);
  // Lets the backend show what has been drawn so far; ends the run when the
  // person has closed the display.
  void present();

  // Leaves the run with the given exit status.
  [[noreturn]] void end_program(int exit_status = 0);
  // A failure the program does not handle: its message and where it happened
  // on a new line, a key wait on an interactive console, exit status 255.
  [[noreturn]] void fail(std::int16_t code, std::string_view where);

 private:
  void put_char(char c);
  // Moves the cursor to the start of the next row, scrolling at the bottom.
  void next_row();
  void paint_cell(int row, int column, char c);
  void scroll();
  // Scrolls are counted and carried out together when the scrolled rows are
  // next drawn on or looked at: a run of progress lines on the bottom row
  // scrolls the screen once per line with nothing drawn in between, and k
  // scrolls at once move the rows once. What anyone sees is the same.
  void apply_scrolls() const;
  KeyPress next_key(KeyLook why);
  [[noreturn]] void input_closed();
  void end_if_closed();

  ScreenBackend& backend_;
  // Mutable for apply_scrolls, which looking at them may call.
  mutable Display display_;
  mutable std::array<std::string, kTextRows> text_;
  mutable int pending_scrolls_ = 0;
  int row_ = 1;
  int column_ = 1;
  std::uint64_t scroll_count_ = 0;  // lets read_line find echoed characters again after a scroll
  std::deque<KeyPress> pending_;
  std::string line_;       // the text written since the last line end
  std::string last_line_;  // the line before it
};

}  // namespace bmp16
