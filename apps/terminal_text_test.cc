#include "apps/terminal_text.h"

#include <gtest/gtest.h>

namespace bmp16 {
namespace {

TEST(TerminalSafe, ControlsBecomeQuestionMarks) {
  struct Case {
    std::string in;
    bool utf8;
    std::string out;
  };
  const Case cases[] = {
      {"photo.bmp", false, "photo.bmp"},
      {"x\x1b[2J.bmp", false, "x?[2J.bmp"},
      {"x\x1b[2J.bmp", true, "x?[2J.bmp"},
      {"a\tb\nc\rd\x7f" "e", true, "a?b?c?d?e"},
      {std::string("nul\0.bmp", 8), false, "nul?.bmp"},
      // An 8-bit CSI: a control in Latin-1, a stray byte in UTF-8.
      {"x\x9b" "2J", false, "x?2J"},
      {"x\x9b" "2J", true, "x\x9b" "2J"},
      // U+009B in UTF-8 is one control of two bytes; U+00E9 and U+00A0 are not controls.
      {"x\xc2\x9b" "2J", true, "x?2J"},
      {"caf\xc3\xa9\xc2\xa0", true, "caf\xc3\xa9\xc2\xa0"},
      {"caf\xe9", false, "caf\xe9"},
      {"\xc2", true, "\xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_safe(c.in, c.utf8), c.out) << c.in << " utf8=" << c.utf8;
}

}  // namespace
}  // namespace bmp16
