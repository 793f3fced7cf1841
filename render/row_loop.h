// What the row loops of both renderers share.
#pragma once

#include <cstdint>

#include "base/int_width.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"
#include "screen/display.h"

namespace bmp16 {

// The first screen row drawn, and the last column: low 16 bits, signed.
inline std::int16_t first_row(const BitmapHeader& h) { return wrap16(std::int64_t{h.Height} - 1); }
inline std::int16_t last_column(const BitmapHeader& h) {
  // The row buffers hold kPictureWidth pixels; only that width gets this far.
  std::int16_t last = wrap16(std::int64_t{h.Width} - 1);
  return last > kPictureWidth - 1 ? std::int16_t{kPictureWidth - 1} : last;
}

// A row drawn at y = 480 or lower on the screen leaves no trace: every one
// of its points would be ignored. Such rows are still read (and diffused),
// so that the rows after them are the same, but nothing of them is drawn.
inline bool below_screen(std::int16_t y) { return y >= kScreenHeight; }

}  // namespace bmp16
