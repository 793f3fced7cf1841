/*
 * Runs the two drawing stages on a Program, each over its own FileRows and ConsoleProgress.
 * palette_phase has to come first, because render_phase draws with the tables it leaves in
 * p.palette.
 */
#include "driver/phases.h"

#include "bitmap/pixel_rows.h"
#include "palette/registers.h"
#include "render/render_picture.h"
#include "screen/console_progress.h"

namespace bmp16 {

void palette_phase(Program& p) {
  FileRows rows(p.bitmap.file, p.bitmap.header, p.console);
  ConsoleProgress progress(p.console);
  build_palette(p.bitmap.header, rows, progress, p.search_form, p.palette);
  load_registers(p.console, p.palette.ScreenPalette, p.palette.LoadedRegisters);
}

void render_phase(Program& p) {
  FileRows rows(p.bitmap.file, p.bitmap.header, p.console);
  ConsoleProgress progress(p.console);
  // Any nonzero value, such as the driver's -1, selects reduced bleeding.
  const Bleeding bleeding = p.ReducedBleeding == 0 ? Bleeding::kNormal : Bleeding::kReduced;
  render_picture(p.bitmap.header, p.palette, bleeding, rows, progress, p.search_form);
}

}  // namespace bmp16
