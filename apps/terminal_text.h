// Text for a terminal: file names and the console's text are echoed on the
// terminal the program was started from, and a name may hold any byte. A
// terminal obeys control codes (an ESC sequence clears it, retitles it or
// hides the line after it), so every control is shown as '?' instead, as
// careful terminal programs show such names.
#pragma once

#include <string>
#include <string_view>

namespace bmp16 {

// True when the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text in UTF-8
// (asked once a process; safe from any thread).
bool locale_is_utf8();

// `text` with each control replaced by '?': the bytes 0x00-0x1F and 0x7F,
// and the C1 controls U+0080-U+009F. In UTF-8 those are the two-byte
// sequences C2 80 to C2 9F (both bytes become one '?'), and a lone byte
// 0x80-0x9F is part of another character or no character at all, which a
// UTF-8 terminal shows as such; in any other encoding they are the single
// bytes 0x80-0x9F. Everything else is kept as it is.
std::string terminal_safe(std::string_view text, bool utf8);
inline std::string terminal_safe(std::string_view text) { return terminal_safe(text, locale_is_utf8()); }

}  // namespace bmp16
