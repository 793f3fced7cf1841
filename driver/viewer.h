// The whole run of the viewer, from setting up the display to its end.
#pragma once

#include <string>

#include "driver/program.h"
#include "screen/run_end.h"

namespace bmp16 {

// The typed name with ".BMP" appended unless its last four characters are
// ".BMP" ignoring case.
std::string complete_file_name(std::string name);

// Runs the viewer once on a fresh program and tells how the run ended. Every
// ending comes back here: the file is closed and the display given back
// before it returns, and the program's display still holds the last screen.
RunEnd run_viewer(Program& program);

}  // namespace bmp16
