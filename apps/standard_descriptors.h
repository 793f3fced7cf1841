// A program started with standard input, output or error closed (`2>&-`,
// `>&-`) would hand the free descriptor number to the first file or
// connection it opens, and its messages would then be written into that
// file (an output picture, the X connection). Each program calls this
// first, before it opens anything: a closed one of the three is opened on
// /dev/null.
#pragma once

namespace bmp16 {

void open_closed_standard_descriptors();

}  // namespace bmp16
