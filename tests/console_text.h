// The console's text as tests compare it.
#pragma once

#include <string>
#include <vector>

#include "screen/console.h"

namespace bmp16::testing {

// Row `row` (1..30) without its trailing blanks.
inline std::string row_text(const Console& con, int row) {
  std::string s = con.text()[static_cast<std::size_t>(row - 1)];
  return s.erase(s.find_last_not_of(' ') + 1);
}

// Every row up to the last one that holds text.
inline std::vector<std::string> console_lines(const Console& con) {
  std::vector<std::string> out;
  for (int r = 1; r <= kTextRows; ++r) out.push_back(row_text(con, r));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

}  // namespace bmp16::testing
