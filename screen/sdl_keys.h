// Turns SDL's keyboard events into the viewer's key presses: one physical
// press is one key, whatever SDL reports for it.
//
// SDL reports a key going down, then, for keys that type something, the text
// it typed (so keyboard layouts work), then the key going up; a held key
// repeats both. The rules:
// - A key that goes down gives one press. Enter gives 13, Backspace 8, Esc
//   27; keys that name no character (arrows, function keys) give 0 at once.
//   Any other key's character is the text that follows it (Latin-1 only,
//   else 0); without text (Ctrl+C) it gives 0 when the key goes up or
//   another key goes down. Repeats of a held key give nothing.
// - Shift, Ctrl, Alt and the other modifiers give a press of their own (0)
//   only when they go up without another key pressed while they were held:
//   Shift+A is one key, 'A', and Alt+Enter reaches no prompt.
// - Alt+Enter and F11 are the window's own keys (full screen) and give no press.
#pragma once

#include <SDL.h>

#include <deque>
#include <optional>
#include <vector>

#include "screen/backend.h"

namespace bmp16 {

class KeyPresses {
 public:
  // Handles one SDL event (others than key and text events are ignored).
  // True when the event was the window's own full-screen key.
  bool handle(const SDL_Event& event);

  // Complete presses, oldest first; the caller takes them from here.
  std::deque<KeyPress>& ready() { return ready_; }

 private:
  struct HeldModifier {
    SDL_Keycode key;
    bool with_other_key;
  };
  void finish_waiting_press();  // without text: character 0
  void key_down(const SDL_KeyboardEvent& key);
  void key_up(const SDL_KeyboardEvent& key);
  void text(const char* utf8);

  std::deque<KeyPress> ready_;
  std::optional<KeyPress> waiting_for_text_;  // a press whose text may still come
  std::vector<HeldModifier> held_;
};

// The character of typed UTF-8 text: its first code point when that is in
// Latin-1 and printable, else 0.
char latin1_character(const char* utf8);

}  // namespace bmp16
