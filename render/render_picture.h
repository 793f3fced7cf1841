// Drawing the picture: the pixel rows of the open bitmap, bottom row first,
// by nearest colour or by error diffusion.
#pragma once

namespace bmp16 {

struct Program;

// Does nothing unless the header is "BM" with a file open. Positions the
// file at the pixel rows and draws every row from y = Height - 1 upwards
// (low 16 bits, so a height that is 0 or negative there draws nothing):
// 4-bit pixels are their own register numbers, 8-bit pixels go through
// IndexMap, 24- and 32-bit pixels to their nearest screen colour; with the
// diffusion bit set, 8-, 24- and 32-bit pictures are diffused instead. A key
// pending before a 24-bit row ends the run.
void render_picture(Program& program);

}  // namespace bmp16
