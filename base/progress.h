// What a stage shows and asks while it runs, without knowing the screen:
// the console lines it writes, the picture rows it draws, and the key poll
// of 24-bit pictures. The driver passes the console's; tests record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bmp16 {

class Progress {
 public:
  virtual ~Progress() = default;

  // Console lines, as the console writes them: the cursor's row, a move of
  // the cursor (no row: the current one), text and numbers at the cursor.
  virtual int current_row() = 0;
  virtual void locate(std::optional<int> row, int column) = 0;
  virtual void print_text(std::string_view text, bool line_end) = 0;
  virtual void print_number(std::int64_t n, bool line_end) = 0;

  // Ends the run when a key is pending (before each row of a 24-bit picture).
  virtual void stop_on_key() = 0;

  // Screen row y gets the `count` screen colours from x = 0 (points off the
  // screen are ignored), and what is drawn so far is shown.
  virtual void draw_row(int y, const std::uint8_t* colours, int count) = 0;
};

}  // namespace bmp16
