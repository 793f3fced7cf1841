// How a run of the viewer ends.
//
// The viewer's endings (the normal end, a refused file, a failure, a closed
// input) happen deep inside the phases and do not return to their callers.
// They leave the run by throwing RunEnd, which only run_viewer catches, so
// that the process itself goes on: tests and the fuzzer run the viewer many
// times in one process. Nothing else in the program throws.
#pragma once

namespace bmp16 {

enum class Ending {
  kProgramEnd,   // end_program: the normal end and the program's own refusals
  kFailure,      // a failure that the program does not handle (exit status 255)
  kInputClosed,  // a prompt wanted a key and no key will ever come
  kClosed,       // the person closed the window (exit status 0, or 255 at a failure's key wait)
};

struct RunEnd {
  Ending ending;
  int exit_status;
};

}  // namespace bmp16
