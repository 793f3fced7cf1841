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

// The option word and ReducedBleeding from the answers, as the questions set them.
void take_answers(Program& p, const ViewerAnswers& answers) {
  RenderOptions options = answers.optimized_palette ? kOptimizedPalette : 0;
  if (answers.diffusion) {
    options |= kDiffusionDither;
    if (answers.reduced_bleeding) p.ReducedBleeding = -1;
  }
  p.options = options;
  p.bitmap.header.Options = options;
}

// From the palette phase to the closed file: the same for every run.
void draw_picture(Program& p) {
  palette_phase(p);
  for (int i = 0; i < kRegisterCount; ++i) {
    p.console.fill_box(kSwatchSize * i, 0, kSwatchSize * i + kSwatchSize - 1, kSwatchSize - 1, i);
  }
  render_phase(p);
  close_bitmap(p.bitmap);
  p.picture_drawn = true;
}

void run_phases(Program& p) {
  Console& con = p.console;
  con.set_screen_mode();
  if (p.ready_listing) {
    print_listing(con, *p.ready_listing);
  } else {
    list_files(con, p.directory, kListingPattern);
  }
  p.FileName = complete_file_name(con.read_line());
  open_bitmap(p.bitmap, con, p.directory, p.FileName, p.ready_file);

  p.ReducedBleeding = 0;
  if (p.bitmap.header.BitCount == 4) {
    con.print_text("Any Key to render.", true);
    con.wait_key();
  } else {
    ViewerAnswers answers;
    answers.optimized_palette = ask(con, "Palette: (S)tandard (O)ptimized ? ", 'S', 'O') == 'O';
    answers.diffusion = ask(con, "Dither: (N)one (D)iffusion ? ", 'N', 'D') == 'D';
    if (answers.diffusion) answers.reduced_bleeding = ask(con, "Bleeding: (N)ormal (R)educed ? ", 'N', 'R') == 'R';
    take_answers(p, answers);
  }

  draw_picture(p);
  con.wait_key();
  con.end_program(0);
}

// Every ending of a run comes back here; the file is closed and the display
// given back.
template <typename Phases>
RunEnd run_to_its_end(Program& p, Phases phases) {
  RunEnd end{Ending::kProgramEnd, 0};
  try {
    phases();
  } catch (const RunEnd& e) {
    end = e;
  }
  p.bitmap.file.close();
  // The backend directly: the run has ended, so a closed display ends nothing more.
  p.console.backend().present(p.console.display());
  p.console.backend().restore();
  return end;
}

}  // namespace

std::string complete_file_name(std::string name) {
  std::string tail = name.size() < 4 ? name : name.substr(name.size() - 4);
  for (char& c : tail) c = ascii_upper(c);
  if (tail != ".BMP") name += ".BMP";
  return name;
}

std::string answer_keys(const ViewerAnswers& a) {
  std::string keys = a.optimized_palette ? "O" : "S";
  keys += a.diffusion ? "D" : "N";
  if (a.diffusion) keys += a.reduced_bleeding ? "R" : "N";
  return keys;
}

RunEnd run_viewer(Program& p) {
  return run_to_its_end(p, [&p] { run_phases(p); });
}

RunEnd run_picture(Program& p, const std::string& path, const ViewerAnswers& answers) {
  return run_to_its_end(p, [&] {
    p.console.set_screen_mode();
    p.FileName = path;
    open_bitmap(p.bitmap, p.console, p.directory, p.FileName, p.ready_file);
    p.ReducedBleeding = 0;
    if (p.bitmap.header.BitCount != 4) take_answers(p, answers);
    draw_picture(p);
    p.console.end_program(0);
  });
}

}  // namespace bmp16
