// The whole run of the viewer, from setting up the display to its end.
#pragma once

#include <string>
#include <string_view>

#include "driver/program.h"
#include "screen/run_end.h"

namespace bmp16 {

// The entries the viewer lists before its prompt.
constexpr std::string_view kListingPattern = "*.bmp";

// The answers to the viewer's questions about 8-, 24- and 32-bit pictures.
struct ViewerAnswers {
  bool optimized_palette = false;  // "O" at the palette question, else "S"
  bool diffusion = true;           // "D" at the dither question, else "N"
  bool reduced_bleeding = false;   // "R" at the bleeding question (asked after "D"), else "N"
};

// The keys a person types for them, one per question asked.
std::string answer_keys(const ViewerAnswers& answers);

// The typed name with ".BMP" appended unless its last four characters are
// ".BMP" ignoring case.
std::string complete_file_name(std::string name);

// Runs the viewer once on a fresh program and tells how the run ended. Every
// ending comes back here: the file is closed and the display given back
// before it returns, and the program's display still holds the last screen.
RunEnd run_viewer(Program& program);

// The viewer's run from the opening of the file on, with no listing, no
// name prompt and no key: sets up the display, opens `path` (relative to
// program.directory unless absolute) exactly as named, takes `answers` in
// place of the questions (a 4-bit picture is asked none), then builds the
// palette, draws the swatch row and the picture and closes the file, as
// run_viewer does. A refused file ends it as in the viewer: its message is
// then the console's last line, and program.picture_drawn stays false.
// Never waits for a key.
RunEnd run_picture(Program& program, const std::string& path, const ViewerAnswers& answers);

}  // namespace bmp16
