// The page's program: the viewer on the canvas, one run after another, in
// the directory the page filled with pictures (the first argument).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/viewer.h"
#include "screen/screen_dump.h"
#include "web/canvas_screen.h"

namespace {

EM_JS(void, page_run_started, (), { Module.page.runStarted(); });
// `dump` is the final state as bmp16-render's --dump writes it; `pixels`
// and `registers` are the final display, `picture_rows` how many rows of it
// the picture covers (0 when no picture was drawn).
EM_JS(void, page_run_ended, (int closed, int exit_status, const char* dump, const std::uint8_t* pixels,
                             const std::uint8_t* registers, int picture_rows),
      {
        Module.page.runEnded(closed != 0, exit_status, UTF8ToString(dump), HEAPU8.slice(pixels, pixels + 640 * 480),
                             HEAPU8.slice(registers, registers + 48), picture_rows);
      });
// Resolves when the page asks for a new run.
EM_ASYNC_JS(void, page_wait_for_restart, (), { await Module.page.nextRun(); });

// The rows of the screen that the picture of this run covers: none unless
// the run drew it to the end (the header was accepted, which gives the file
// a handle, and close_bitmap blanked the signature after the drawing).
int picture_rows(const bmp16::Program& p, const bmp16::RunEnd& end) {
  const bool drawn = end.ending == bmp16::Ending::kProgramEnd && p.bitmap.header.FileHandle != 0 &&
                     p.bitmap.header.Signature == std::array<char, 2>{' ', ' '};
  if (!drawn) return 0;
  return std::clamp(p.bitmap.header.Height, 0, bmp16::kScreenHeight);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path directory = argc > 1 ? argv[1] : "/pictures";
  for (;;) {
    auto screen = std::make_unique<bmp16::CanvasScreen>();
    auto program = std::make_unique<bmp16::Program>(*screen, directory);
    page_run_started();
    const bmp16::RunEnd end = bmp16::run_viewer(*program);
    const bmp16::Display& display = program->console.display();
    screen->draw(display);
    const std::string dump = bmp16::screen_dump_json(program->console, end.exit_status);
    page_run_ended(end.ending == bmp16::Ending::kClosed, end.exit_status, dump.c_str(), display.pixels.data(),
                   &display.registers[0].red, picture_rows(*program, end));
    // A run cut short by the page is followed by the next at once.
    if (end.ending != bmp16::Ending::kClosed) page_wait_for_restart();
  }
}
