// The in-memory screen: a backend with no window, whose keys come from a
// script. It is the headless runner's screen and the tests' fake.
//
// Each scripted key is pressed at the moment the console next looks at the
// keyboard, one key per look. An empty script answers a poll with no key, a
// key wait at once (the end of the script stands for the last key press),
// and a prompt with "no key will ever come".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "screen/backend.h"

namespace bmp16 {

// Turns a key script into key characters: each character is one key, and
// the escapes \n (Enter, 13), \e (Esc, 27), \b (Backspace, 8) and \\ stand
// for one key each; a real newline is Enter too. Nothing for a script with
// an unknown escape or a lone backslash at its end.
std::optional<std::string> parse_key_script(std::string_view script);

class MemoryScreen : public ScreenBackend {
 public:
  // `keys` holds key characters as parse_key_script gives them.
  explicit MemoryScreen(std::string keys = {}, bool interactive = false)
      : keys_(std::move(keys)), interactive_(interactive) {}

  std::optional<KeyPress> look(KeyLook why) override;
  bool interactive() const override { return interactive_; }

  // How many looks of each kind the console made, and keys still unused.
  std::size_t looks(KeyLook why) const { return looks_[static_cast<std::size_t>(why)]; }
  std::size_t keys_left() const { return keys_.size() - next_; }

 private:
  std::string keys_;
  std::size_t next_ = 0;
  bool interactive_;
  std::size_t looks_[4] = {};
};

}  // namespace bmp16
