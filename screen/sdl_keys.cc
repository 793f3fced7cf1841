/*
 * Sorts each key-down into a press that is complete at once or one that waits for its text, and
 * queues finished presses in ready_. At most one press waits at a time; the next key-down or
 * key-up completes it with character 0 if no text came first. Held modifiers are kept in held_
 * with a note of whether another key joined them, which decides at release whether they give a
 * press.
 */
#include "screen/sdl_keys.h"

#include <algorithm>

namespace bmp16 {
namespace {

bool is_modifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT:   case SDLK_RALT:   case SDLK_LGUI:  case SDLK_RGUI:
    case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

// Keys whose character does not come from text input; 0 for the others.
char fixed_character(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_ESCAPE: return 27;
    default: return 0;
  }
}

// Keys that may type text: those SDL names by a character, and the keypad.
bool may_type(const SDL_Keysym& k) {
  // SDL sets this bit in key codes made from a scancode rather than a character. Keypad keys have
  // it too, hence the range below.
  if ((k.sym & SDLK_SCANCODE_MASK) == 0) return true;
  return k.scancode >= SDL_SCANCODE_KP_DIVIDE && k.scancode <= SDL_SCANCODE_KP_PERIOD;
}

bool is_enter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

}  // namespace

char latin1_character(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  unsigned code = 0;
  if (s[0] < 0x80) {
    code = s[0];
  } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
    // Joins the low five and six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9. Results above 0xFF are
    // dropped by the range test below.
    code = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  } else {
    return 0;  // three- and four-byte sequences lie beyond Latin-1
  }
  bool printable = (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF);
  return printable ? static_cast<char>(code) : 0;
}

bool KeyPresses::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const bool full_screen_key = key == SDLK_F11 || (is_enter(key) && (event.key.keysym.mod & KMOD_ALT) != 0);
      if (full_screen_key) {
        finish_waiting_press();
        // Marks the held Alt as used, so letting it go after Alt+Enter gives no press.
        for (HeldModifier& m : held_) m.with_other_key = true;
        // A held key repeats, but only its first event switches the window.
        return event.key.repeat == 0;
      }
      key_down(event.key);
      return false;
    }
    case SDL_KEYUP:
      key_up(event.key);
      return false;
    case SDL_TEXTINPUT:
      text(event.text.text);
      return false;
    default:
      return false;
  }
}

void KeyPresses::finish_waiting_press() {
  if (waiting_for_text_) ready_.push_back(*waiting_for_text_);
  waiting_for_text_.reset();
}

void KeyPresses::key_down(const SDL_KeyboardEvent& key) {
  // Comes before anything is queued, so that an earlier press keeps its place ahead of this one.
  finish_waiting_press();
  // A repeat leaves nothing waiting, so the text that follows it is ignored.
  if (key.repeat != 0) return;
  const SDL_Keycode sym = key.keysym.sym;
  if (is_modifier(sym)) {
    auto held = std::find_if(held_.begin(), held_.end(), [&](const HeldModifier& m) { return m.key == sym; });
    // A modifier does not mark the others as used: Ctrl and Shift held together and released give
    // two presses.
    if (held == held_.end()) held_.push_back({sym, false});
    return;
  }
  for (HeldModifier& m : held_) m.with_other_key = true;
  const char c = fixed_character(sym);
  // Keypad Enter is in the typing range too, but its fixed 13 is tested first, so it never waits
  // for text.
  if (c != 0 || !may_type(key.keysym)) {
    ready_.push_back({c});
  } else {
    waiting_for_text_ = KeyPress{0};
  }
}

void KeyPresses::key_up(const SDL_KeyboardEvent& key) {
  finish_waiting_press();
  auto held = std::find_if(held_.begin(), held_.end(),
                           [&](const HeldModifier& m) { return m.key == key.keysym.sym; });
  // Ordinary keys end here, as does a modifier whose key-down was not seen.
  if (held == held_.end()) return;
  if (!held->with_other_key) ready_.push_back({0});
  held_.erase(held);
}

void KeyPresses::text(const char* utf8) {
  // Text without a press of its own (a repeat, an input method) types nothing.
  if (!waiting_for_text_) return;
  // One text event completes one press, however many characters it carries.
  ready_.push_back({latin1_character(utf8)});
  waiting_for_text_.reset();
}

}  // namespace bmp16
