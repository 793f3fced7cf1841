// bmp16: the viewer in a desktop window. It shows a bitmap of the current
// directory, of a directory given, or the file given (its name typed at the
// name prompt).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/standard_descriptors.h"
#include "apps/terminal_text.h"
#include "apps/viewer_arguments.h"
#include "base/version.h"
#include "driver/viewer.h"
#include "screen/sdl_window.h"

namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The window is gone once the run ends, or soon after, and with it any
// message the program ended on ("Not a valid bitmap", say). The console's text goes to the
// terminal the viewer was started from, so it can still be read there. A
// file name in the listing may hold control codes; the terminal gets them
// made harmless (the window showed their glyphs).
void leave_text_behind(const bmp16::Console& console) {
  const bool utf8 = bmp16::locale_is_utf8();
  const auto& rows = console.text();
  std::size_t last = rows.size();
  while (last > 0 && rows[last - 1].find_first_not_of(' ') == std::string::npos) --last;
  for (std::size_t i = 0; i < last; ++i) {
    const std::string& row = rows[i];
    const std::size_t end = row.find_last_not_of(' ');  // npos: a blank row
    if (end != std::string::npos) std::fputs(bmp16::terminal_safe(std::string_view(row).substr(0, end + 1), utf8).c_str(), stdout);
    std::fputc('\n', stdout);
  }
}

// SDL says only that its X11 (or Wayland) driver is "not available" when the
// display named does not answer.
std::string why_sdl_failed(const std::string& sdl_error, bool x11, bool wayland) {
  if (sdl_error.find("not available") == std::string::npos || is_set("SDL_VIDEODRIVER")) return sdl_error;
  std::string why = "cannot connect to ";
  if (x11) why += std::string("display ") + std::getenv("DISPLAY");
  if (x11 && wayland) why += " nor to ";
  if (wayland) why += std::string("Wayland display ") + std::getenv("WAYLAND_DISPLAY");
  return why;
}

void no_window(const std::string& why) {
  std::fprintf(stderr, "bmp16: no window could be opened (%s); bmp16-render writes the screen to a PNG instead\n",
               bmp16::terminal_safe(why).c_str());  // DISPLAY may hold anything
}

}  // namespace

int main(int argc, char** argv) {
  // Before SDL opens its X connection: a closed standard output would
  // otherwise become that connection, and the console's text go into it.
  bmp16::open_closed_standard_descriptors();
  std::error_code ec;
  const bmp16::ViewerStart start = bmp16::parse_viewer_arguments(argc, argv, std::filesystem::current_path(ec));
  switch (start.action) {
    case bmp16::ViewerStart::Action::kHelp:
      std::fputs(bmp16::kViewerUsage, stdout);
      return 0;
    case bmp16::ViewerStart::Action::kVersion:
      std::printf("bmp16 %s\n", bmp16::kVersion);
      return 0;
    case bmp16::ViewerStart::Action::kUsageError:
      std::fprintf(stderr, "%s\n", bmp16::terminal_safe(start.error).c_str());  // it may quote a name
      return 2;
    case bmp16::ViewerStart::Action::kRun:
      break;
  }
  const bool x11 = is_set("DISPLAY");
  const bool wayland = is_set("WAYLAND_DISPLAY");
  if (!x11 && !wayland) {
    no_window("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 1;
  }
  // Only the kinds of display that are there (SDL_VIDEODRIVER still wins):
  // trying the others writes their own complaints on stderr.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
  std::string error;
  std::unique_ptr<bmp16::SdlWindow> window = bmp16::SdlWindow::open(error);
  if (!window) {
    no_window(why_sdl_failed(error, x11, wayland));
    return 1;
  }
  auto program = std::make_unique<bmp16::Program>(*window, start.directory);
  const bmp16::Program& shown = *program;
  window->title_from([&shown] { return shown.bitmap.file.name_on_disk(); });
  window->cursor_from(program->console);
  window->type_ahead(start.typed_ahead);
  bmp16::RunEnd end = bmp16::run_viewer(*program);
  // A window closed by the person needs no text left behind; one destroyed
  // by another program leaves the person with nothing else to read.
  if (end.ending != bmp16::Ending::kClosed || window->destroyed() || window->display_lost()) {
    leave_text_behind(program->console);
  }
  std::fflush(stdout);
  if (window->display_lost()) std::fputs("bmp16: the display closed\n", stderr);
  // A refused file's message stays on the screen until it has been seen.
  window->wait_until_dismissed();
  return end.exit_status;
}
