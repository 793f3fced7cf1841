/*
 * Holds the 16 standard colours as one constant table and copies it whole over a caller's palette.
 */
#include "palette/standard_palette.h"


namespace bmp16 {

// External only through the header's extern declaration: a const here would otherwise be local to
// this source.
const ScreenColours StandardPalette = {{
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
}};

void fill_standard_palette(ScreenColours& palette) { palette = StandardPalette; }

}  // namespace bmp16
