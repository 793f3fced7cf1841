/*
 * Writes the console's final state as one JSON line, appended piece by piece to a string. Numbers
 * go through small fixed buffers, and row text goes through the escaping helper, so the output is
 * pure ASCII.
 */
#include "screen/screen_dump.h"

#include <cstdio>

#include "screen/console.h"

namespace bmp16 {
namespace {

// Characters are bytes; those beyond ASCII are shown as their Latin-1 code points.
void append_json_string(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

}  // namespace

std::string screen_dump_json(const Console& console, int exit_status) {
  std::string out = "{\"exit_status\": ";
  out += std::to_string(exit_status);
  out += ", \"registers\": [";
  const Display& d = console.display();
  for (std::size_t i = 0; i < d.registers.size(); ++i) {
    const Rgb6& r = d.registers[i];
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s[%d, %d, %d]", i ? ", " : "", r.red, r.green, r.blue);
    out += entry;
  }
  out += "], \"text\": [";
  for (std::size_t row = 0; row < console.text().size(); ++row) {
    std::string line = console.text()[row];
    // "AB  " is cut from index 2. In a blank row the search gives npos, and npos + 1 wraps to 0,
    // which empties the line.
    line.erase(line.find_last_not_of(' ') + 1);
    if (row) out += ", ";
    append_json_string(out, line);
  }
  char cursor[64];
  std::snprintf(cursor, sizeof cursor, "], \"cursor\": [%d, %d]}\n", console.cursor_row(), console.cursor_column());
  out += cursor;
  return out;
}

}  // namespace bmp16
