// The palette phase: loads the palette registers and ScreenPalette by the
// picture's bit count and the palette option, and prepares FilePalette and
// IndexMap for 8-bit pictures.
#pragma once

#include "bitmap/bitmap_header.h"
#include "bitmap/pixel_rows.h"
#include "palette/colour.h"

namespace bmp16 {

struct Program;

// Does nothing unless the header is "BM" with a file open. Reads the colour
// table whatever the bit count, then:
//   4 bits: registers 0..n-1 from the colour table, nothing else;
//   8 bits: standard palette unless optimized, FilePalette from the table,
//           the 8-bit optimizer when optimized, then IndexMap;
//   24 bits: the 24-bit optimizer when optimized, else the standard palette;
//   32 bits: always the standard palette.
void build_palette(Program& program);

// How many colour-table entries count as the picture's colours: the palette
// colour count, but never more than the bit count can index (16 or 256) and
// never less than 0. A colour count whose low 16 bits exceed the table (a
// negative count in the file can give up to 32767) takes the whole table.
int colour_table_entries(const BitmapHeader& header);

// IndexMap[e] = the screen colour nearest to colour-table entry e as read
// from the file, for all 256 entries.
void build_index_map(ScreenIndices& index_map, const ColourTable& table, const ScreenColours& palette);

}  // namespace bmp16
