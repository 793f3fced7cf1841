// bmp16: the viewer in a desktop window. It takes no arguments and shows a
// bitmap of the current directory.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/viewer.h"
#include "screen/sdl_window.h"

namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void no_window(const std::string& why) {
  std::fprintf(stderr, "bmp16: no window could be opened (%s); bmp16-render writes the screen to a PNG instead\n",
               why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) {
    std::fputs("usage: bmp16 (no arguments: run it in a directory of bitmaps)\n", stderr);
    return 2;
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
    no_window(error);
    return 1;
  }
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  auto program = std::make_unique<bmp16::Program>(*window, here);
  window->title_from(program->FileName);
  bmp16::RunEnd end = bmp16::run_viewer(*program);
  return end.exit_status;
}
