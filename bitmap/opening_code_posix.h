// The failure code of an opening step for the error number the system gave.
#pragma once

#include <cstdint>

namespace bmp16 {

// The code for `err` (an errno of open() or fstat()) by the table of
// opening codes. `directory_exists` tells a missing file (53) from a
// missing directory on its path (76) when `err` is ENOENT.
std::int16_t opening_code_for_errno(int err, bool directory_exists);

}  // namespace bmp16
