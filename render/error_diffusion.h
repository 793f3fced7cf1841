// Error diffusion of a whole picture (the rule: render/diffusion_rule.h;
// the row order: render/diffusion_order.h).
#pragma once

#include "base/progress.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"
#include "palette/colour.h"
#include "palette/nearest_search.h"
#include "render/diffusion_rule.h"

namespace bmp16 {

// Run by render_picture for 8-, 24- and 32-bit pictures, after the file is
// positioned at the pixel rows. Rows are drawn from y = Height - 1 up to
// y = 1; the top screen row is never drawn. 8-bit sources come from
// `file_palette`; 24-bit pictures check for a key before each row.
void diffuse_picture(const BitmapHeader& header, Bleeding bleeding, const ScreenColours& palette,
                     const FileColours& file_palette, RowSource& rows, Progress& progress, SearchForm search);

}  // namespace bmp16
