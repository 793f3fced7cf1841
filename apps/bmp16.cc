// bmp16: the viewer in a desktop window. It takes no arguments and shows a
// bitmap of the current directory.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/viewer.h"
#include "screen/sdl_window.h"

namespace {

bool have_display() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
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
  if (!have_display()) {
    no_window("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 1;
  }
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
