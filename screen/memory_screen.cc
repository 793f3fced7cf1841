/*
 * Decodes a key script into key characters and plays them back in order, one for each look.
 */
#include "screen/memory_screen.h"

namespace bmp16 {

std::optional<std::string> parse_key_script(std::string_view script) {
  std::string keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\n') {
      keys.push_back(13);
      continue;
    }
    if (c != '\\') {
      keys.push_back(c);
      continue;
    }
    // Steps on to the escaped character; the end must be tested before script[i] is read.
    if (++i == script.size()) return std::nullopt;
    switch (script[i]) {
      case 'n': keys.push_back(13); break;
      case 'e': keys.push_back(27); break;
      case 'b': keys.push_back(8); break;
      case '\\': keys.push_back('\\'); break;
      default: return std::nullopt;
    }
  }
  return keys;
}

std::optional<KeyPress> MemoryScreen::look(KeyLook why) {
  // Counts the look even when no key is left to give.
  ++looks_[static_cast<std::size_t>(why)];
  if (next_ == keys_.size()) return std::nullopt;
  return KeyPress{keys_[next_++]};
}

}  // namespace bmp16
