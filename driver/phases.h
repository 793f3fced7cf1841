// The phases after open_bitmap as the driver runs them: each stage gets the
// file's rows and the console's progress hook, and the palette phase's
// tables go to the registers here, in one place.
#pragma once

#include "driver/program.h"

namespace bmp16 {

// build_palette on the open bitmap, then its colours into the registers.
void palette_phase(Program& program);

// render_picture on the open bitmap with the palette phase's tables.
void render_phase(Program& program);

}  // namespace bmp16
