// The best palette: 16 colours from the 64 register levels per component,
// chosen together with the drawing of the picture in them.
//
// The measure is what the eye sees at viewing distance: the drawing and
// the picture compared after a blur. The start is a weighted k-means of the
// picture's colours in CIELAB; on the picture at half size, the drawing
// (error diffusion, then a search that lets each pixel take the colour
// that brings the blurred drawing closest to the blurred picture,
// render/blurred_search.h) and the palette (each colour moved to where its
// pixels' blurred error is least) are then improved in turn, each round
// kept while the blurred error falls. The full picture is then drawn in
// the palette the same way.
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
// work; 1 makes no thread). Memory: a few bytes a pixel for a picture of at
// most the 480 rows the screen shows, plus fixed tables; time: a few dozen
// passes over the picture at half size and a few at full size.
// With `dithered` false, each pixel takes the palette colour nearest to it
// (flat graphics, pixel art), the palette chosen for that drawing.
BestDrawing draw_in_best_palette(const RgbPicture& picture, int threads = 1, bool dithered = true);

}  // namespace bmp16
