// The best palette: 16 colours from the 64 register levels per component,
// chosen for the picture as it is drawn by draw_best_dither.
//
// A dithered picture can mix any colour inside the hull of its palette, so
// the colours must reach the picture's extremes as well as sit near its
// common colours. Candidates: a weighted k-means of the picture's colours in
// CIELAB (weights: the count, its square root, its fourth root), each spread
// out from the picture's mean colour by a few factors. Each candidate is
// drawn and judged by the blurred CIEDE2000 difference (BlurredDifference);
// the best one is refined by moving each colour to the mean of its pixels
// and by giving a colour that its pixels stray from a partner on their other
// side (so that the two mix to a flat area's colour), each step kept only
// when the judgement improves.
#pragma once

#include "palette/rgb_picture.h"

namespace bmp16 {

// Deterministic: the same picture gives the same palette. Every entry is a
// register colour (components 0..63). Memory: a fixed 5-bit histogram and
// one byte per pixel for the drawing being judged, for a picture of at most
// the 480 rows the screen shows; time: about a dozen drawings.
RegisterPalette choose_best_palette(const RgbPicture& picture);

}  // namespace bmp16
