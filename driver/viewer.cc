#include "driver/viewer.h"

#include <string_view>

#include "base/ascii.h"
#include "bitmap/open_bitmap.h"
#include "driver/phases.h"
#include "screen/file_list.h"

namespace bmp16 {
namespace {

// The swatch row: one box of kSwatchSize x kSwatchSize pixels per screen
// colour along the top of the screen.
constexpr int kSwatchSize = 40;

// Asks one option question in place until one of the two letters is typed;
// returns it in capitals, echoed after the prompt.
char ask(Console& con, std::string_view prompt, char first, char second) {
  for (;;) {
    con.locate(std::nullopt, 1);
    con.print_text(prompt, false);
    char answer = ascii_upper(con.read_key());
    if (answer == first || answer == second) {
      con.print_text(std::string(1, answer), true);
      return answer;
    }
  }
}

void run_phases(Program& p) {
  Console& con = p.console;
  con.set_screen_mode();
  list_files(con, p.directory, "*.bmp");
  p.FileName = complete_file_name(con.read_line());
  open_bitmap(p.bitmap, con, p.directory, p.FileName);

  p.ReducedBleeding = 0;
  if (p.bitmap.header.BitCount == 4) {
    con.print_text("Any Key to render.", true);
    con.wait_key();
  } else {
    RenderOptions options = 0;
    if (ask(con, "Palette: (S)tandard (O)ptimized ? ", 'S', 'O') == 'O') options = kOptimizedPalette;
    if (ask(con, "Dither: (N)one (D)iffusion ? ", 'N', 'D') == 'D') {
      options |= kDiffusionDither;
      if (ask(con, "Bleeding: (N)ormal (R)educed ? ", 'N', 'R') == 'R') p.ReducedBleeding = -1;
    }
    p.options = options;
    p.bitmap.header.Options = options;
  }

  palette_phase(p);
  for (int i = 0; i < kRegisterCount; ++i) {
    con.fill_box(kSwatchSize * i, 0, kSwatchSize * i + kSwatchSize - 1, kSwatchSize - 1, i);
  }
  render_phase(p);
  close_bitmap(p.bitmap);
  con.wait_key();
  con.end_program(0);
}

}  // namespace

std::string complete_file_name(std::string name) {
  std::string tail = name.size() < 4 ? name : name.substr(name.size() - 4);
  for (char& c : tail) c = ascii_upper(c);
  if (tail != ".BMP") name += ".BMP";
  return name;
}

RunEnd run_viewer(Program& p) {
  RunEnd end{Ending::kProgramEnd, 0};
  try {
    run_phases(p);
  } catch (const RunEnd& e) {
    end = e;
  }
  p.bitmap.file.close();
  // The backend directly: the run has ended, so a closed display ends nothing more.
  p.console.backend().present(p.console.display());
  p.console.backend().restore();
  return end;
}

}  // namespace bmp16
