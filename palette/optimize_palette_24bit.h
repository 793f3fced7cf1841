// The optimized palette of a 24-bit picture: one pass sorts every pixel to
// its nearest standard colour, then each standard colour becomes the mean of
// its pixels (black when none chose it).
#pragma once

namespace bmp16 {

struct Program;

// Precondition: an open 24-bit picture. Reads every pixel row once, writes
// a percentage line per row, then sets all 16 ScreenPalette entries and
// registers.
void optimize_palette_24bit(Program& program);

}  // namespace bmp16
