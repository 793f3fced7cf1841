// bmp16-render: runs the viewer with no window, on the in-memory screen,
// with its key presses taken from a script, and writes the final screen as a
// PNG and/or a JSON dump.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/output_file.h"
#include "apps/outputs_in_flight.h"
#include "apps/png_output.h"
#include "apps/standard_descriptors.h"
#include "apps/terminal_text.h"
#include "base/version.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"
#include "screen/screen_dump.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kKeysRanOut = 3;
constexpr int kOutputFailed = 1;

constexpr const char* kUsage =
    "usage: bmp16-render [--dir DIR] [--keys KEYS] [--png FILE] [--dump FILE]\n"
    "       bmp16-render --help | --version\n";
constexpr const char* kHelp =
    "Runs the viewer without a window and writes the final screen.\n"
    "\n"
    "  --dir DIR    run in DIR (default: the current directory)\n"
    "  --keys KEYS  the key presses, one per character; \\n is Enter, \\e Esc,\n"
    "               \\b Backspace, \\\\ a backslash; a newline is Enter too.\n"
    "               Each key is pressed when the viewer next looks at the keyboard.\n"
    "  --png FILE   write the screen as a 640x480 16-colour indexed PNG\n"
    "  --dump FILE  write exit status, registers, console text and cursor as JSON\n"
    "  --help       show this and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: the viewer's own (0, or 255 for a failure), 3 when the keys ran\n"
    "out at a prompt, 2 for a usage error, 1 when an output file cannot be written.\n";

// Messages may quote what the user gave (a file name, an argument): shown
// with its control codes made harmless to the terminal.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "bmp16-render: %s\n%s", bmp16::terminal_safe(message).c_str(), kUsage);
  return kUsageError;
}

void cannot_write(const std::string& path, const std::string& error) {
  std::fprintf(stderr, "bmp16-render: cannot write '%s': %s\n", bmp16::terminal_safe(path).c_str(),
               bmp16::terminal_safe(error).c_str());
}

// What keeps `dir` from being the directory to run in; empty when nothing does.
std::string directory_problem(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(dir, ec);
  if (st.type() == std::filesystem::file_type::not_found) return "does not exist";
  if (ec) return "cannot be looked at: " + ec.message();
  if (!std::filesystem::is_directory(st)) return "is not a directory";
  return "";
}

struct Options {
  std::string dir = ".";
  std::string keys;
  std::optional<std::string> png;
  std::optional<std::string> dump;
};

}  // namespace

int main(int argc, char** argv) {
  bmp16::open_closed_standard_descriptors();
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("bmp16-render %s\n", bmp16::kVersion);
      return 0;
    }
    std::string* target = nullptr;
    if (arg == "--dir") {
      target = &opt.dir;
    } else if (arg == "--keys") {
      target = &opt.keys;
    } else if (arg == "--png") {
      target = &opt.png.emplace();
    } else if (arg == "--dump") {
      target = &opt.dump.emplace();
    } else {
      return usage_error("unknown argument '" + std::string(arg) + "'");
    }
    if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
    *target = argv[++i];
  }

  std::optional<std::string> keys = bmp16::parse_key_script(opt.keys);
  if (!keys) return usage_error("--keys: a backslash must be followed by n, e, b or another backslash");
  if (std::string problem = directory_problem(opt.dir); !problem.empty()) {
    return usage_error("--dir: '" + opt.dir + "' " + problem);
  }

  bmp16::remove_outputs_in_flight_on_signals();
  bmp16::MemoryScreen screen(std::move(*keys));
  std::error_code ec;
  auto program = std::make_unique<bmp16::Program>(screen, std::filesystem::absolute(opt.dir, ec));
  bmp16::RunEnd end = bmp16::run_viewer(*program);

  int status = end.exit_status;
  if (end.ending == bmp16::Ending::kInputClosed) {
    std::fputs("bmp16-render: the keys ran out at a prompt\n", stderr);
    status = kKeysRanOut;
  }

  // Both outputs are attempted even when one fails.
  bool written = true;
  std::string error;
  if (opt.png && !bmp16::write_display_png(*opt.png, program->console.display(), error)) {
    cannot_write(*opt.png, error);
    written = false;
  }
  // The dump is text: a pipe or a terminal may take it as well as a file.
  bmp16::OutputRules dump_rules;
  dump_rules.streams = true;
  if (opt.dump && !bmp16::write_output_file(*opt.dump, bmp16::screen_dump_json(program->console, status), error, dump_rules)) {
    cannot_write(*opt.dump, error);
    written = false;
  }
  if (!written) return kOutputFailed;
  return status;
}
