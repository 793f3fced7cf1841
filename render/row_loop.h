// What the row loops of both renderers share.
#pragma once

#include <cstdint>

#include "base/int_width.h"
#include "driver/program.h"
#include "screen/display.h"

namespace bmp16 {

// Ends the run when a key is pending; 24-bit pictures check before each row.
inline void stop_on_key(Program& p) {
  if (!p.console.poll_key().empty()) p.console.end_program(0);
}

// The first screen row drawn, and the last column: low 16 bits, signed.
inline std::int16_t first_row(const BitmapHeader& h) { return wrap16(std::int64_t{h.Height} - 1); }
inline std::int16_t last_column(const BitmapHeader& h) {
  // The row buffers hold 640 pixels; only width 640 gets this far.
  std::int16_t last = wrap16(std::int64_t{h.Width} - 1);
  return last > 639 ? std::int16_t{639} : last;
}

// A row drawn at y = 480 or lower on the screen leaves no trace: every one
// of its points would be ignored. Such rows are still read (and diffused),
// so that the rows after them are the same, but nothing of them is drawn.
inline bool below_screen(std::int16_t y) { return y >= kScreenHeight; }

}  // namespace bmp16
