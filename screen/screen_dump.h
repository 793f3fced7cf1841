// The final state of a run as a JSON object: exit status, registers, the
// text of the 30 console rows (trailing blanks cut) and the cursor.
#pragma once

#include <string>

namespace bmp16 {

class Console;

std::string screen_dump_json(const Console& console, int exit_status);

}  // namespace bmp16
