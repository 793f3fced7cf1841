/*
 * Keeps the text and pixels of one display, takes keys from a ScreenBackend and ends the run by
 * throwing RunEnd. Printing goes from print_text through put_char to paint_cell, which writes the
 * pixels and the stored character together. Scrolls are only counted at first; apply_scrolls
 * carries them out in one move before a scrolled row is painted. Keys in pending_ are served
 * before the backend is asked for new ones, which keeps them in the order typed.
 */
#include "screen/console.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "screen/failure_codes.h"
#include "screen/font8x16.h"
#include "screen/run_end.h"

namespace bmp16 {
namespace {

constexpr std::array<Rgb6, kRegisterCount> kDefaultRegisters = {{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr std::uint8_t kGlyphColour = 15;

// The pixels of every possible glyph row, a 1 bit (leftmost pixel first) in
// the glyph colour and a 0 bit black: a cell's row is then one 8-byte copy.
// Progress lines are printed after every row of a picture, so this is work
// done hundreds of times a run.
constexpr auto kGlyphRowPixels = [] {
  std::array<std::array<std::uint8_t, kCellWidth>, 256> rows{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    // The top bit is the left pixel: bits = 0xC0 gives 15, 15 and six zeros.
    for (int dx = 0; dx < kCellWidth; ++dx) rows[bits][static_cast<std::size_t>(dx)] = (bits & (0x80u >> dx)) ? kGlyphColour : 0;
  }
  return rows;
}();

std::string blank_row() { return std::string(kTextColumns, ' '); }

}  // namespace

// A number that is not negative gets a space in the sign's place: 5 becomes " 5 " and -5 becomes
// "-5 ".
std::string format_number(std::int64_t n) {
  std::string digits = std::to_string(n);
  if (n >= 0) digits.insert(digits.begin(), ' ');
  digits.push_back(' ');
  return digits;
}

// Gives the one value a line holds, or nullopt when something other than spaces follows it. A
// blank line is a valid empty value. An unquoted a,b is refused, because rest starts at the comma
// itself, while "a,b" in quotes gives a,b.
std::optional<std::string> parse_input_line(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  line.remove_prefix(start);

  std::string_view value;
  std::string_view rest;
  if (line.front() == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      value = line.substr(1);  // an unclosed quote takes the rest of the line
    } else {
      value = line.substr(1, close - 1);
      rest = line.substr(close + 1);
    }
  } else {
    std::size_t comma = line.find(',');
    value = line.substr(0, comma);
    if (comma != std::string_view::npos) rest = line.substr(comma);
    std::size_t last = value.find_last_not_of(' ');
    value = value.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return std::string(value);
}

Console::Console(ScreenBackend& backend) : backend_(backend) {
  text_.fill(blank_row());
}

void Console::set_screen_mode() {
  pending_scrolls_ = 0;  // everything is cleared anyway
  display_.pixels.fill(0);
  display_.registers = kDefaultRegisters;
  text_.fill(blank_row());
  row_ = 1;
  column_ = 1;
  line_.clear();
  last_line_.clear();
}

void Console::paint_cell(int row, int column, char c) {
  if (row <= kLastScrollRow) apply_scrolls();  // the bottom row never scrolls
  const Glyph& g = glyph(static_cast<unsigned char>(c));
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  for (int dy = 0; dy < kCellHeight; ++dy) {
    const std::uint8_t bits = g[static_cast<std::size_t>(dy)];
    std::memcpy(&display_.pixels[static_cast<std::size_t>((y0 + dy) * kScreenWidth + x0)], kGlyphRowPixels[bits].data(),
                kCellWidth);
  }
  text_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = c;
}

void Console::put_char(char c) {
  // The wrap waits for the next character, so a text that ends in the last column does not cost an
  // extra row when line_end follows.
  if (column_ > kTextColumns) next_row();
  paint_cell(row_, column_, c);
  ++column_;
}

void Console::scroll() {
  // Text rows 2..29 move up one row and row 29 is cleared; see apply_scrolls.
  ++pending_scrolls_;
  ++scroll_count_;
}

void Console::apply_scrolls() const {
  if (pending_scrolls_ == 0) return;
  // After n scrolls text row r (1..29) holds what row r + n held, or blanks
  // when r + n passes row 29.
  constexpr int kRows = kLastScrollRow;  // the rows that scrolling changes
  // Beyond 29 scrolls there is nothing left to move, and the cap stops kRows - n from going below
  // 0. With n = 1, 28 rows move up and row 29 is cleared.
  const int n = std::min(pending_scrolls_, kRows);
  pending_scrolls_ = 0;
  constexpr std::size_t kTextRowBytes = std::size_t{kScreenWidth} * kCellHeight;
  std::uint8_t* base = display_.pixels.data();
  const auto kept = static_cast<std::size_t>(kRows - n);
  std::memmove(base, base + kTextRowBytes * static_cast<std::size_t>(n), kTextRowBytes * kept);
  std::memset(base + kTextRowBytes * kept, 0, kTextRowBytes * static_cast<std::size_t>(n));
  std::move(text_.begin() + n, text_.begin() + kRows, text_.begin());
  for (std::size_t r = kept; r < static_cast<std::size_t>(kRows); ++r) text_[r] = blank_row();
}

void Console::line_end() {
  last_line_.swap(line_);
  line_.clear();
  next_row();
}

void Console::next_row() {
  if (row_ >= kLastScrollRow) {
    scroll();
    row_ = kLastScrollRow;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Console::print_text(std::string_view text, bool end_line) {
  const auto length = static_cast<std::int64_t>(text.size());
  // A text too long for the rest of the row starts on a new one, unless the cursor is in column 1
  // already. With 80 columns, 6 characters fit from column 75 and 7 do not.
  if (column_ != 1 && column_ + length - 1 > kTextColumns) next_row();
  line_ += text;
  for (char c : text) put_char(c);
  if (end_line) line_end();
}

void Console::print_number(std::int64_t n, bool end_line) { print_text(format_number(n), end_line); }

void Console::locate(std::optional<int> row, int column) {
  int new_row = row.value_or(row_);
  if (new_row < 1 || new_row > kTextRows || column < 1 || column > kTextColumns) {
    fail(kIllegalFunctionCall, "locate");
  }
  row_ = new_row;
  column_ = column;
}

KeyPress Console::next_key(KeyLook why) {
  if (!pending_.empty()) {
    KeyPress k = pending_.front();
    pending_.pop_front();
    return k;
  }
  present();
  std::optional<KeyPress> k = backend_.look(why);
  // Nothing from a waiting look means closed input, but a closed display gives nothing either, so
  // that is tested first. input_closed throws, so k holds a key below. kPoll must not be passed
  // here, since nothing is a normal answer to it.
  if (!k) {
    end_if_closed();
    input_closed();
  }
  return *k;
}

std::string Console::read_line() {
  for (;;) {
    print_text("? ", false);
    std::string line;
    // Where each echoed character stands, so that Backspace can blank it
    // again even when the echo wrapped onto the next row and scrolled.
    struct Echo {
      int row;
      int column;
      std::uint64_t scrolls;
    };
    std::vector<Echo> echoes;
    for (;;) {
      char c = next_key(KeyLook::kLine).character;
      if (c == kEnter) break;
      if (c == kBackspace) {
        if (line.empty()) continue;
        Echo e = echoes.back();
        echoes.pop_back();
        line.pop_back();
        // Scrolls since the echo have moved it up: typed on row 29 and followed by one scroll, it
        // stands on row 28. Below row 1 it has left the screen, and only the line loses the
        // character.
        int row = e.row - static_cast<int>(scroll_count_ - e.scrolls);
        if (row >= 1) {
          paint_cell(row, e.column, ' ');
          row_ = row;
          column_ = e.column;
        }
        continue;
      }
      // The cast keeps codes from 128 up, which a signed char would hold as negative numbers and
      // so drop here.
      if (static_cast<unsigned char>(c) < 32 || c == 127) continue;  // keys that type nothing
      if (line.size() >= kMaxLineLength) continue;
      put_char(c);
      // Recorded after put_char, which may have wrapped or scrolled first; column_ is then one
      // past the character.
      echoes.push_back({row_, column_ - 1, scroll_count_});
      line.push_back(c);
    }
    line_ = "? " + line;  // the echo, as the line finally stands
    line_end();
    if (std::optional<std::string> value = parse_input_line(line)) return *value;
    print_text("Redo from start", true);
  }
}

char Console::read_key() { return next_key(KeyLook::kRead).character; }

// An empty string means no key; a key without a character gives a string of one zero char, so
// callers can tell the two apart.
std::string Console::poll_key() {
  if (!pending_.empty()) {
    KeyPress k = pending_.front();
    pending_.pop_front();
    return std::string(1, k.character);
  }
  present();
  std::optional<KeyPress> k = backend_.look(KeyLook::kPoll);
  end_if_closed();
  if (!k) return std::string();
  return std::string(1, k->character);
}

// Keys typed ahead are set aside first so that they cannot end the wait. They and the key that
// does end it stay in pending_ for a later read.
void Console::wait_key() {
  backend_.take_typed_ahead(pending_);
  present();
  if (std::optional<KeyPress> k = backend_.look(KeyLook::kWait)) pending_.push_back(*k);
  end_if_closed();
}

void Console::fill_box(int x1, int y1, int x2, int y2, int index) {
  // Waiting scrolls would otherwise shift the new box. Corners may come in either order; a box
  // wholly off the screen leaves left > right or top > bottom and fills nothing.
  apply_scrolls();
  int left = std::max(std::min(x1, x2), 0);
  int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  int top = std::max(std::min(y1, y2), 0);
  int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      display_.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(index & 15);
    }
  }
}

// Values are masked, not clamped: a component of 64 becomes 0, and register 17 becomes 1.
void Console::set_palette_register(int index, int red, int green, int blue) {
  display_.registers[static_cast<std::size_t>(index & 15)] = {
      static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
      static_cast<std::uint8_t>(blue & 63)};
}

void Console::end_program(int exit_status) { throw RunEnd{Ending::kProgramEnd, exit_status}; }

void Console::fail(std::int16_t code, std::string_view where) {
  if (column_ != 1) line_end();
  std::string line(failure_message(code));
  line += " in ";
  line += where;
  print_text(line, true);
  if (backend_.interactive()) {
    print_text("Hit any key to return to system", false);
    // Keys typed before the failure are thrown away, so that the message stays until a new key
    // comes.
    backend_.take_typed_ahead(pending_);
    pending_.clear();
    // The backend directly: closing the display here still ends with 255.
    backend_.present(display());
    backend_.look(KeyLook::kWait);
  }
  throw RunEnd{Ending::kFailure, 255};
}

void Console::input_closed() { throw RunEnd{Ending::kInputClosed, 0}; }

void Console::present() {
  backend_.present(display());
  end_if_closed();
}

void Console::end_if_closed() {
  if (backend_.closed()) throw RunEnd{Ending::kClosed, 0};
}

}  // namespace bmp16
