#include "palette/build_palette.h"

#include <algorithm>

#include "driver/program.h"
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
  const int capacity = h.BitCount == 4 ? 16 : 256;
  return std::clamp(h.ColourCount, 0, capacity);
}

void build_index_map(ScreenIndices& index_map, const ColourTable& table, const ScreenColours& palette) {
  for (int e = 0; e < 256; ++e) {
    Colour c = table_colour(table, e);
    index_map[static_cast<std::size_t>(e)] = find_nearest_colour(palette, c.red, c.green, c.blue);
  }
}

void build_palette(Program& p) {
  if (!bitmap_is_open(p.header)) return;
  ColourTable table;
  read_colour_table(p, table);

  const BitmapHeader& h = p.header;
  const bool optimized = (h.Options & kOptimizedPalette) != 0;
  const int n = colour_table_entries(h);
  switch (h.BitCount) {
    case 4:
      for (int i = 0; i < n; ++i) {
        Colour c = table_colour(table, i);
        p.console.set_palette_register(i, register_component(c.red), register_component(c.green),
                                       register_component(c.blue));
      }
      break;
    case 8:
      if (!optimized) load_standard_palette(p.ScreenPalette, p.console);
      for (int i = 0; i < n; ++i) p.FilePalette[static_cast<std::size_t>(i)] = table_colour(table, i);
      if (optimized) optimize_palette_8bit(p);
      build_index_map(p.IndexMap, table, p.ScreenPalette);
      break;
    case 24:
      if (optimized) {
        optimize_palette_24bit(p);
      } else {
        load_standard_palette(p.ScreenPalette, p.console);
      }
      break;
    default:
      load_standard_palette(p.ScreenPalette, p.console);
      break;
  }
  // The optimizers' working tables are their own locals and are gone by now.
}

}  // namespace bmp16
