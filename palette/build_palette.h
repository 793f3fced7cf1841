// The palette phase: the 16 screen colours by the picture's bit count and
// the palette option, and FilePalette and IndexMap for 8-bit pictures. The
// phase hands its tables back; the driver loads the registers from them.
#pragma once

#include "base/progress.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"
#include "palette/colour.h"
#include "palette/nearest_search.h"

namespace bmp16 {

// Option word bits.
using RenderOptions = std::int16_t;
constexpr RenderOptions kOptimizedPalette = 1;
constexpr RenderOptions kDiffusionDither = 2;

// What the palette phase leaves for the registers and the renderer.
struct PaletteTables {
  ScreenColours ScreenPalette{};
  FileColours FilePalette{};
  ScreenIndices IndexMap{};
  // Registers 0 .. LoadedRegisters - 1 take the colours of ScreenPalette:
  // all 16, or for a 4-bit picture as many as its colour table has (the
  // rest keep their colours), or none when the phase did nothing.
  int LoadedRegisters = 0;
};

// Does nothing unless the header is "BM" with a file open. Reads the colour
// table whatever the bit count, then:
//   4 bits: the first n ScreenPalette entries from the colour table;
//   8 bits: standard palette unless optimized, FilePalette from the table,
//           the 8-bit optimizer when optimized, then IndexMap;
//   24 bits: the 24-bit optimizer when optimized, else the standard palette;
//   32 bits: always the standard palette.
// The optimizers show their progress through `progress`; the 24-bit one
// searches in form `search`.
void build_palette(const BitmapHeader& header, RowSource& rows, Progress& progress, SearchForm search,
                   PaletteTables& tables);

// How many colour-table entries count as the picture's colours: the palette
// colour count, but never more than the bit count can index (16 or 256) and
// never less than 0. A colour count whose low 16 bits exceed the table (a
// negative count in the file can give up to 32767) takes the whole table.
int colour_table_entries(const BitmapHeader& header);

// IndexMap[e] = the screen colour nearest to colour-table entry e as read
// from the file, for all 256 entries.
void build_index_map(ScreenIndices& index_map, const ColourTable& table, const ScreenColours& palette);

}  // namespace bmp16
