#include "apps/terminal_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace bmp16 {

bool locale_is_utf8() {
  // The user's locale is asked for on its own, so that the program's locale
  // (the "C" locale its text rules are written for) stays as it is; once a
  // process, and thread-safely: the threads of a batch quote names at once,
  // and glibc's newlocale/freelocale share data that must not be loaded
  // and freed by two threads together.
  static const bool utf8 = [] {
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;
    const char* codeset = ::nl_langinfo_l(CODESET, user);
    const bool is_utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(user);
    return is_utf8;
  }();
  return utf8;
}

std::string terminal_safe(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out.push_back('?');
    } else if (utf8 && c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out.push_back('?');
      ++i;
    } else if (!utf8 && c >= 0x80 && c <= 0x9F) {
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace bmp16
