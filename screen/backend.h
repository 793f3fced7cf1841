// What a concrete screen needs to provide to the console layer.
//
// The console rules (text, scrolling, line input, key semantics, endings) are
// written once in Console; a backend only shows the display, delivers key
// presses and says whether a person sits in front of it. The in-memory screen
// is one backend, the desktop window another.
#pragma once

#include <deque>
#include <optional>

#include "screen/display.h"

namespace bmp16 {

// One key press. `character` is 0 for keys without a character (shift keys).
struct KeyPress {
  char character = 0;
};

// Why the console looks at the keyboard.
enum class KeyLook {
  kLine,  // read_line, once per character it takes
  kRead,  // read_key
  kWait,  // wait_key, and the key wait of a failure ending
  kPoll,  // poll_key: must not wait
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;

  // One look at the keyboard. For kPoll: the next key pressed and not yet
  // taken, or nothing, without waiting. For the other looks: waits for the
  // next key press; nothing means that no key will ever come again (the input
  // is closed).
  virtual std::optional<KeyPress> look(KeyLook why) = 0;

  // Moves keys that were typed ahead and not yet taken into `pending`, oldest
  // first, without waiting. A backend whose keys arrive only when the console
  // looks has nothing to move.
  virtual void take_typed_ahead(std::deque<KeyPress>& pending) { (void)pending; }

  // True when a person can answer a key wait.
  virtual bool interactive() const = 0;

  // The display changed and may be shown now; called at every look and after
  // each drawn picture row. A backend may show it less often.
  virtual void present(const Display& display) { (void)display; }

  // True once the person has closed the display (the window): the run ends
  // at once. A look made after that gives nothing.
  virtual bool closed() const { return false; }

  // The run ends: give the display back as it was before the viewer took it.
  virtual void restore() {}
};

}  // namespace bmp16
