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
// (bmp16-convert's), `picture_size` 0 when no picture was drawn; `best` 1
// when the best palette can draw it (page_best_source named its file).
EM_JS(void, page_run_ended, (int closed, int exit_status, const char* dump, const char* file_name,
                             const std::uint8_t* picture, int picture_size, int best),
      {
        Module.page.runEnded(closed != 0, exit_status, UTF8ToString(dump), UTF8ToString(file_name),
                             HEAPU8.slice(picture, picture + picture_size), best != 0);
      });
// The picture is drawn and the viewer waits for its last key: the page can
// save it already. The same arguments as page_run_ended's.
EM_JS(void, page_picture_drawn, (const char* file_name, const std::uint8_t* picture, int picture_size, int best), {
  Module.page.pictureDrawn(UTF8ToString(file_name), HEAPU8.slice(picture, picture + picture_size), best != 0);
});
// The file the best palette would draw (its name on disk), or "" when the
// last run drew no picture it takes: the page hands it to the converter's
// worker, so that the drawing never holds up the page.
EM_JS(void, page_best_source, (const char* path), { Module.page.bestSource(UTF8ToString(path)); });
// Resolves when the page asks for a new run.
EM_ASYNC_JS(void, page_wait_for_restart, (), { await Module.page.nextRun(); });

// The picture of this run as bmp16-convert writes it: the 4-bit bitmap of
// the picture alone. Nothing unless the run drew it to the end (the header
// was accepted, which gives the file a handle, and close_bitmap blanked the
// signature after the drawing).
bool drew_picture(const bmp16::Program& p, const bmp16::RunEnd& end) {
  const bmp16::BitmapHeader& h = p.bitmap.header;
  return end.ending == bmp16::Ending::kProgramEnd && h.FileHandle != 0 && h.Signature == std::array<char, 2>{' ', ' '};
}

std::vector<std::uint8_t> picture_file(const bmp16::PictureImage& picture) {
  if (picture.rows == 0) return {};
  return bmp16::bmp4_file(picture.pixels, picture.rows, picture.registers);
}

// The file of the last run's picture for the best palette, named to the page
// (page_best_source) once it is drawn: the page has the converter's worker
// draw it when its button is pressed. False when it takes no such picture.
bool keep_best_source(const bmp16::Program& p, int rows) {
  if (rows == 0 || p.bitmap.header.BitCount == 4) {
    page_best_source("");
    return false;
  }
  const std::filesystem::path opened = p.directory / p.FileName;
  page_best_source((opened.parent_path() / p.bitmap.file.name_on_disk()).string().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path directory = argc > 1 ? argv[1] : "/pictures";
  for (;;) {
    auto screen = std::make_unique<bmp16::CanvasScreen>();
    auto program = std::make_unique<bmp16::Program>(*screen, directory);
    screen->watch(program->console);
    // Once the picture is drawn (the file closed), the page gets it at the
    // next key wait, the one for the key that ends the run.
    bool told_drawn = false;
    screen->before_wait = [&] {
      if (told_drawn || !program->picture_drawn) return;
      told_drawn = true;
      const bmp16::PictureImage drawn = bmp16::picture_alone(program->console.display(), program->bitmap.header);
      const std::vector<std::uint8_t> file = picture_file(drawn);
      const bool best = keep_best_source(*program, drawn.rows);
      page_picture_drawn(program->FileName.c_str(), file.data(), static_cast<int>(file.size()), best);
    };
    page_run_started();
    const bmp16::RunEnd end = bmp16::run_viewer(*program);
    screen->draw(program->console.display());
    const std::string dump = bmp16::screen_dump_json(program->console, end.exit_status);
    bmp16::PictureImage alone;
    if (drew_picture(*program, end)) alone = bmp16::picture_alone(program->console.display(), program->bitmap.header);
    const std::vector<std::uint8_t> picture = picture_file(alone);
    const bool best = keep_best_source(*program, alone.rows);
    page_run_ended(end.ending == bmp16::Ending::kClosed, end.exit_status, dump.c_str(), program->FileName.c_str(),
                   picture.data(), static_cast<int>(picture.size()), best);
    // A run cut short by the page is followed by the next at once.
    if (end.ending != bmp16::Ending::kClosed) page_wait_for_restart();
  }
}
