// The optimized palette of a 24-bit picture: one pass sorts every pixel to
// its nearest standard colour, then each standard colour becomes the mean of
// its pixels (black when none chose it).
#pragma once

#include "base/progress.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"
#include "palette/colour.h"
#include "palette/nearest_search.h"

namespace bmp16 {

// Precondition: an open 24-bit picture. Reads every pixel row once, writes
// a percentage line per row, then sets all 16 entries of `screen_palette`.
void optimize_palette_24bit(const BitmapHeader& header, RowSource& rows, Progress& progress, SearchForm search,
                            ScreenColours& screen_palette);

}  // namespace bmp16
