// Drawing the picture: the pixel rows of the open bitmap, bottom row first,
// by nearest colour or by error diffusion.
#pragma once

#include "base/progress.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"
#include "palette/build_palette.h"
#include "palette/nearest_search.h"
#include "render/diffusion_rule.h"

namespace bmp16 {

// Does nothing unless the header is "BM" with a file open. Positions the
// file at the pixel rows and draws every row from y = Height - 1 upwards
// (low 16 bits, so a height that is 0 or negative there draws nothing):
// 4-bit pixels are their own register numbers, 8-bit pixels go through
// IndexMap, 24- and 32-bit pixels to their nearest colour of ScreenPalette;
// with the diffusion bit of the header's options set, 8-, 24- and 32-bit
// pictures are diffused instead. A key pending before a 24-bit row ends the
// run.
void render_picture(const BitmapHeader& header, const PaletteTables& tables, Bleeding bleeding, RowSource& rows,
                    Progress& progress, SearchForm search);

}  // namespace bmp16
