/*
 * Settles the options first, then makes the one remaining argument an absolute path and looks it
 * up on disk. A directory becomes the place to run in; a regular file gives its parent folder and
 * the keystrokes that type its name. Refusals come back as a ViewerStart too, so the caller tells
 * the outcomes apart by the action alone.
 */
#include "apps/viewer_arguments.h"

#include <string_view>
#include <system_error>

#include "screen/console.h"

namespace bmp16 {

const char* const kViewerUsage =
    "usage: bmp16 [DIR | FILE]\n"
    "Shows a BMP picture on a 640x480 screen of 16 colours, in a window.\n"
    "\n"
    "  (none)   list the bitmaps of the current directory and ask for a name\n"
    "  DIR      the same in DIR\n"
    "  FILE     the same in FILE's directory, with FILE's name typed at the prompt\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Alt+Enter or F11 switches full screen. See bmp16(1).\n";

namespace {

// An absolute path without "." and ".." steps or a trailing slash: the
// listing writes it on the screen.
std::filesystem::path tidy(const std::filesystem::path& p, const std::filesystem::path& current) {
  std::filesystem::path out = (p.is_absolute() ? p : current / p).lexically_normal();
  // The normal form of "pics/" ends in an empty file name, which parent_path drops. The root "/"
  // has no relative part and stays whole.
  if (out.has_relative_path() && !out.has_filename()) out = out.parent_path();
  return out;
}

// 'arg', for messages. (Built by appending: GCC 12 warns falsely about
// "'" + std::string.)
std::string quoted(std::string_view arg) {
  std::string out(1, '\'');
  out.append(arg);
  out.push_back('\'');
  return out;
}

ViewerStart usage_error(std::string message) {
  ViewerStart s;
  s.action = ViewerStart::Action::kUsageError;
  s.error = "bmp16: " + message + " (bmp16 --help tells more)";
  return s;
}

}  // namespace

std::string keys_for_name(const std::string& name) {
  constexpr char kEnter = 13;
  // Unsigned, so that bytes from 0x80 up are not negative and taken for controls.
  for (unsigned char c : name) {
    if (c < 32 || c == 127) return "";  // the prompt takes no control characters
  }
  // For example, a,b.bmp is typed as "a,b.bmp" with the quotes.
  const bool needs_quotes = name.find(',') != std::string::npos || name.empty() || name.front() == ' ' ||
                            name.back() == ' ' || name.front() == '"';
  if (needs_quotes && name.find('"') != std::string::npos) return "";
  std::string keys;
  if (needs_quotes) keys.push_back('"');
  keys.append(name);
  if (needs_quotes) keys.push_back('"');
  // The quotes count towards the limit and Enter does not: a quoted name can be at most
  // kMaxLineLength - 2 bytes.
  if (keys.size() > kMaxLineLength) return "";
  keys.push_back(kEnter);
  return keys;
}

ViewerStart parse_viewer_arguments(int argc, const char* const* argv, const std::filesystem::path& current) {
  ViewerStart start;
  start.directory = current;
  if (argc <= 1) return start;
  std::string_view arg = argv[1];
  if (arg == "--") {
    // The end of the options: what follows is a name, even one that starts
    // with "-".
    if (argc > 3) return usage_error("one directory or file at most");
    if (argc == 2) return start;
    arg = argv[2];
  } else {
    // Tested before the argument count, so --help with more words after it still shows the help.
    if (arg == "--help" || arg == "-h") {
      start.action = ViewerStart::Action::kHelp;
      return start;
    }
    if (arg == "--version") {
      start.action = ViewerStart::Action::kVersion;
      return start;
    }
    if (argc > 2) return usage_error("one directory or file at most");
    // A lone "-" is taken as a name.
    if (arg.starts_with("-") && arg != "-") return usage_error("unknown option " + quoted(arg));
  }
  if (arg.empty()) return usage_error("an empty name is neither a directory nor a file");

  const std::filesystem::path path = tidy(std::filesystem::path(arg), current);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    start.directory = path;
    return start;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    return usage_error(quoted(arg) + " is neither a directory nor a file");
  }
  start.directory = path.parent_path();
  start.typed_ahead = keys_for_name(path.filename().string());
  // A name that can be typed gives at least Enter, so empty means refusal only.
  if (start.typed_ahead.empty()) {
    return usage_error("the name of " + quoted(arg) + " cannot be typed at the name prompt");
  }
  return start;
}

}  // namespace bmp16
