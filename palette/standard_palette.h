// The 16 standard colours.
#pragma once

#include "palette/colour.h"

namespace bmp16 {

extern const ScreenColours StandardPalette;

// Sets every entry of `palette` to the standard colours.
void fill_standard_palette(ScreenColours& palette);

}  // namespace bmp16
