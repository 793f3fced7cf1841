// The 16 standard colours and the nearest-colour search.
#pragma once

#include <cstdint>

#include "palette/colour.h"

namespace bmp16 {

class Console;

extern const ScreenColours StandardPalette;

// Sets every entry of `palette` to the standard colours; no register changes.
void fill_standard_palette(ScreenColours& palette);

// fill_standard_palette, then registers 0..15 from the entries, each
// component divided by 4.
void load_standard_palette(ScreenColours& palette, Console& console);

// The index 0..15 of the entry of `palette` nearest to the colour by squared
// distance in red, green and blue, the lowest index on a tie. Exact for every
// 16-bit input: targets far outside 0..255 (error diffusion makes them) still
// get their true nearest entry.
std::int16_t find_nearest_colour(const ScreenColours& palette, std::int16_t red, std::int16_t green,
                                 std::int16_t blue);

}  // namespace bmp16
