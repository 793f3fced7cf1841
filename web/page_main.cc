// The page's program: the viewer on the canvas, one run after another, in
// the directory the page filled with pictures (the first argument).
#include <emscripten.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bmp4_writer.h"
#include "driver/picture_alone.h"
#include "driver/viewer.h"
#include "screen/screen_dump.h"
#include "web/canvas_screen.h"

namespace {

EM_JS(void, page_run_started, (), { Module.page.runStarted(); });
// `dump` is the final state as bmp16-render's --dump writes it, `file_name`
// the name the run opened, `picture` the picture alone as a 4-bit bitmap
// (bmp16-convert's), `picture_size` 0 when no picture was drawn.
EM_JS(void, page_run_ended, (int closed, int exit_status, const char* dump, const char* file_name,
                             const std::uint8_t* picture, int picture_size),
      {
        Module.page.runEnded(closed != 0, exit_status, UTF8ToString(dump), UTF8ToString(file_name),
                             HEAPU8.slice(picture, picture + picture_size));
      });
// Resolves when the page asks for a new run.
EM_ASYNC_JS(void, page_wait_for_restart, (), { await Module.page.nextRun(); });

// The picture of this run as bmp16-convert writes it: the 4-bit bitmap of
// the picture alone. Nothing unless the run drew it to the end (the header
// was accepted, which gives the file a handle, and close_bitmap blanked the
// signature after the drawing).
std::vector<std::uint8_t> picture_file(const bmp16::Program& p, const bmp16::RunEnd& end) {
  const bmp16::BitmapHeader& h = p.bitmap.header;
  const bool drawn = end.ending == bmp16::Ending::kProgramEnd && h.FileHandle != 0 &&
                     h.Signature == std::array<char, 2>{' ', ' '};
  if (!drawn) return {};
  const bmp16::PictureImage picture = bmp16::picture_alone(p.console.display(), h);
  if (picture.rows == 0) return {};
  return bmp16::bmp4_file(picture.pixels, picture.rows, picture.registers);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path directory = argc > 1 ? argv[1] : "/pictures";
  for (;;) {
    auto screen = std::make_unique<bmp16::CanvasScreen>();
    auto program = std::make_unique<bmp16::Program>(*screen, directory);
    page_run_started();
    const bmp16::RunEnd end = bmp16::run_viewer(*program);
    screen->draw(program->console.display());
    const std::string dump = bmp16::screen_dump_json(program->console, end.exit_status);
    const std::vector<std::uint8_t> picture = picture_file(*program, end);
    page_run_ended(end.ending == bmp16::Ending::kClosed, end.exit_status, dump.c_str(), program->FileName.c_str(),
                   picture.data(), static_cast<int>(picture.size()));
    // A run cut short by the page is followed by the next at once.
    if (end.ending != bmp16::Ending::kClosed) page_wait_for_restart();
  }
}
