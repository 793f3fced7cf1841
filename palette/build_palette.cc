/*
 * Fills the caller's tables for one bitmap. The colour table is read first, then the bit count
 * decides whether the screen colours are copied from it, taken from the standard set or computed
 * from the picture's rows. An 8-bit picture also gets an index map, derived last because it
 * depends on the finished screen colours.
 */
#include "palette/build_palette.h"

#include <algorithm>

#include "palette/nearest_colour.h"
#include "palette/optimize_palette_24bit.h"
#include "palette/optimize_palette_8bit.h"
#include "palette/standard_palette.h"

namespace bmp16 {
namespace {

// Colour-table entry e: blue, green, red, unused.
Colour table_colour(const ColourTable& table, int e) {
  const std::uint8_t* entry = &table[static_cast<std::size_t>(4 * e)];
  return {entry[2], entry[1], entry[0]};
}

}  // namespace

int colour_table_entries(const BitmapHeader& h) {
  // A 4-bit header claiming 300 colours gives 16 and a count below zero gives 0, so the copy loops
  // in build_palette stay inside their fixed arrays.
  const int capacity = h.BitCount == 4 ? 16 : 256;
  return std::clamp(h.ColourCount, 0, capacity);
}

void build_index_map(ScreenIndices& index_map, const ColourTable& table, const ScreenColours& palette) {
  // Works from the raw table because FilePalette stays black from the colour count on, while a
  // pixel byte may still name such an entry.
  for (int e = 0; e < 256; ++e) {
    Colour c = table_colour(table, e);
    index_map[static_cast<std::size_t>(e)] = find_nearest_colour(palette, c.red, c.green, c.blue);
  }
}

void build_palette(const BitmapHeader& h, RowSource& rows, Progress& progress, SearchForm search,
                   PaletteTables& tables) {
  if (!bitmap_is_open(h)) return;
  ColourTable table;
  rows.read_colour_table(table);

  const bool optimized = (h.Options & kOptimizedPalette) != 0;
  const int n = colour_table_entries(h);
  tables.LoadedRegisters = 16;
  switch (h.BitCount) {
    case 4:
      for (int i = 0; i < n; ++i) tables.ScreenPalette[static_cast<std::size_t>(i)] = table_colour(table, i);
      tables.LoadedRegisters = n;
      break;
    case 8:
      if (!optimized) fill_standard_palette(tables.ScreenPalette);
      // The optimizer below is handed FilePalette, so this copy has to come before it.
      for (int i = 0; i < n; ++i) tables.FilePalette[static_cast<std::size_t>(i)] = table_colour(table, i);
      if (optimized) optimize_palette_8bit(h, rows, progress, tables.FilePalette, tables.ScreenPalette);
      build_index_map(tables.IndexMap, table, tables.ScreenPalette);
      break;
    case 24:
      if (optimized) {
        optimize_palette_24bit(h, rows, progress, search, tables.ScreenPalette);
      } else {
        fill_standard_palette(tables.ScreenPalette);
      }
      break;
    default:
      fill_standard_palette(tables.ScreenPalette);
      break;
  }
  // The optimizers' working tables are their own locals and are gone by now.
}

}  // namespace bmp16
