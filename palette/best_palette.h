// The best palette: 16 colours from the 64 register levels per component,
// chosen for the picture as it is drawn by draw_best_dither.
//
// A dithered picture can mix any colour inside the hull of its palette, so
// the colours must reach the picture's extremes as well as sit near its
// common colours. The choice: a weighted clustering of the picture's colours
// in CIELAB, then rounds that draw the picture and move each colour to the
// mean of the (error-carrying) colours it was asked to stand for, which
// pulls the palette out to where the picture needs it.
#pragma once

#include "palette/rgb_picture.h"

namespace bmp16 {

// Deterministic: the same picture gives the same palette. Memory does not
// grow with the picture (a fixed histogram and the drawing's error rows);
// time is a few drawings of it.
RegisterPalette choose_best_palette(const RgbPicture& picture);

}  // namespace bmp16
