// Opening the bitmap, checking its header, and closing it.
#pragma once

#include <string>

namespace bmp16 {

struct Program;

// Opens `name`, reads the header into program.header and writes the header
// lines. Returns only when the file is open and the header accepted: an
// opening failure writes the "Error" line, waits for a key and ends the run;
// a refused header writes its message and ends the run at once (status 0).
void open_bitmap(Program& program, const std::string& name);

// Closes the file once: blanks the signature, so a second call does nothing.
void close_bitmap(Program& program);

}  // namespace bmp16
