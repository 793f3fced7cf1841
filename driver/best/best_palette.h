// The best palette: 16 colours from the 64 register levels per component,
// chosen together with the drawing of the picture in them.
//
// Both are judged by the model of seeing in seeing_search.h. A picture of
// at most 16 colours, rounded to register levels, is drawn in them exactly.
// Otherwise two starts, weighted k-means of the picture's colours in
// CIELAB with hue and saturation stretched (each colour weighed by its
// count, and by its square root), are each improved on the picture at half
// size: the drawing searched from the nearest colours, then the palette
// solved for it and the drawing searched again, each round kept while the
// modelled error falls. The better of the two palettes is kept; a colour
// of its closest pair is swapped for the picture's colour farthest from the
// rest or for the one the drawing leaves the most error, and a flat area
// between register levels gets a pair of colours that mix to it, each
// while that lowers the error; the full picture is drawn in it the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/rgb_picture.h"

namespace bmp16 {

struct BestDrawing {
  RegisterPalette palette{};          // every entry a register colour (components 0..63)
  std::vector<std::uint8_t> indices;  // width × height palette indices, row by row from the top
};

// Deterministic: the same picture gives the same palette and drawing, on
// any machine and with any number of `threads` (how many may share the
// work; 1 makes no thread). Memory: about 20 bytes a pixel, most of it the
// search's blurred error in floats; time: a few dozen passes over the
// picture at half size and a few at full size.
// With `dithered` false, each pixel takes the palette colour nearest to it
// (flat graphics, pixel art), the palette chosen for that drawing.
BestDrawing draw_in_best_palette(const RgbPicture& picture, int threads = 1, bool dithered = true);

}  // namespace bmp16
