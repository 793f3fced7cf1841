// What bmp16-render says on standard error: names the user gave are quoted
// with their control codes made harmless, and each message says what is wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/render_runner.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

// The bytes a terminal would take as commands: everything below 0x20 but
// the line end, and 0x7F.
bool holds_controls(const std::string& text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

TEST(RenderMessages, NamesReachTheTerminalWithoutTheirControlCodes) {
  TempDir d;
  // An escape sequence that clears the screen, and one that retitles the terminal.
  const std::string clear = "x\x1b[2J", title = "y\x1b]0;owned\x07";
  struct Case {
    std::string what;
    std::filesystem::path dir;
    std::vector<std::string> extra;
    std::string shown;
  };
  const std::string quoted_dir = (d / "x?[2J").string();
  const Case cases[] = {
      {"--dir", d / clear, {}, quoted_dir},
      {"--png", d.path(), {"--png", (d / "no-such-dir" / title).string()}, "y?]0;owned?': "},
      {"--dump", d.path(), {"--dump", (d / "no-such-dir" / clear).string()}, "x?[2J': "},
      {"an unknown argument", d.path(), {std::string("--").append(clear)}, "unknown argument '--x?[2J'"},
  };
  for (const Case& c : cases) {
    const RenderResult r = run_render(c.dir, "", c.extra);
    EXPECT_FALSE(holds_controls(r.stderr_text)) << c.what << ": " << r.stderr_text;
    EXPECT_NE(r.stderr_text.find(c.shown), std::string::npos) << c.what << ": " << r.stderr_text;
  }
}

TEST(RenderMessages, DirSaysWhetherItIsMissingOrNotADirectory) {
  TempDir d;
  std::filesystem::create_directory(d / "dir");
  { std::ofstream(d / "dir" / "file.bmp") << "BM"; }
  std::filesystem::create_symlink("nowhere", d / "dangling");
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {d / "missing", "does not exist"},
      {d / "missing" / "deeper", "does not exist"},
      {d / "dangling", "does not exist"},
      {d / "dir" / "file.bmp", "is not a directory"},
  };
  for (const auto& [dir, says] : cases) {
    const RenderResult r = run_render(dir, "");
    EXPECT_EQ(r.exit_status, 2) << dir;
    EXPECT_EQ(r.stderr_text.substr(0, r.stderr_text.find('\n')), "bmp16-render: --dir: '" + dir.string() + "' " + says)
        << r.stderr_text;
  }
}

}  // namespace
}  // namespace bmp16::testing
