// The best palette's picture (bmp16-convert -p best, the page's download):
// the rows of the picture that the screen shows, in the best palette and its
// drawing instead of the viewer's.
#pragma once

#include <string>

#include "bitmap/bitmap_header.h"
#include "driver/picture_alone.h"
#include "palette/colour.h"

namespace bmp16 {

// Reads the rows of the 8-, 24- or 32-bit bitmap `path` that the viewer
// shows (its top `rows` rows, at most 480, the last rows of the file), as the
// viewer reads them (bytes past the end of the file are zero; an 8-bit pixel
// is its colour-table entry in `file_palette`), and draws them in the best
// palette, its search shared among `threads` (the result is the same for
// any number). Every row is drawn; with `dithered` false, each pixel in its
// nearest palette colour. Empty (rows 0) with `error` set when the file
// cannot be read.
PictureImage best_picture(const std::string& path, const BitmapHeader& header, const FileColours& file_palette,
                          int rows, int threads, std::string& error, bool dithered = true);

}  // namespace bmp16
