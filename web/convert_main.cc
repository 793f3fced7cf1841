// The converter's module, run in the page's Web Worker (converter_worker.js):
// bmp16-convert's conversion of one picture, with its own option parsing,
// drawing and file writers, so that the page's files are the command's byte
// for byte; and the fitting of a picture of any size to the screen.
#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/convert_options.h"
#include "apps/indexed_png.h"
#include "bitmap/bmp4_writer.h"
#include "bitmap/picture_fitting.h"
#include "driver/best_picture.h"
#include "driver/picture_alone.h"
#include "driver/program.h"
#include "screen/display.h"
#include "screen/memory_screen.h"

namespace {

// The conversion's answer: the picture's register numbers (rows x 640), its
// 16 colours as the screen shows them (8 bits a component), the PNG and the
// BMP; or, with rows 0, why there is none.
EM_JS(void, converter_done, (int rows, const std::uint8_t* pixels, const std::uint8_t* colours,
                             const std::uint8_t* png, int png_size, const std::uint8_t* bmp, int bmp_size,
                             const char* error),
      {
        Module.converted({
          rows,
          pixels: HEAPU8.slice(pixels, pixels + rows * 640),
          colours: HEAPU8.slice(colours, colours + 48),
          png: HEAPU8.slice(png, png + png_size),
          bmp: HEAPU8.slice(bmp, bmp + bmp_size),
          error: UTF8ToString(error),
        });
      });

void fail(const std::string& error) { converter_done(0, nullptr, nullptr, nullptr, 0, nullptr, 0, error.c_str()); }

}  // namespace

// Converts the bitmap at `path` with bmp16-convert's options `arguments`
// (one string, options separated by '\n', e.g. "-p\nbest"), as convert_file
// does for the picture alone, and answers through converter_done.
extern "C" EMSCRIPTEN_KEEPALIVE void converter_convert(const char* path, const char* arguments) {
  std::vector<std::string> words{"bmp16-convert"};
  for (std::string rest = arguments; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    words.push_back(rest.substr(0, end));
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  }
  words.push_back(path);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const bmp16::CommandLine line = bmp16::parse_command_line(static_cast<int>(words.size()), argv.data());
  if (line.action != bmp16::CommandLine::Action::kConvert) return fail(line.error.empty() ? "not a conversion" : line.error);
  const bmp16::ConvertOptions& o = line.options;

  bmp16::MemoryScreen screen;
  auto p = std::make_unique<bmp16::Program>(screen, ".");
  bmp16::run_picture(*p, path, bmp16::viewer_answers(o));
  if (!p->picture_drawn) return fail(p->console.last_line().empty() ? "the viewer did not draw it" : p->console.last_line());
  bmp16::PictureImage picture = bmp16::picture_alone(p->console.display(), p->bitmap.header);
  if (o.palette == bmp16::PaletteChoice::kBest && p->bitmap.header.BitCount != 4 && picture.rows > 0) {
    std::string error;
    picture = bmp16::best_picture(path, p->bitmap.header, p->palette.FilePalette, picture.rows, 1, error,
                                  o.dither != bmp16::DitherChoice::kNone);
    if (picture.rows == 0) return fail(error);
  }
  if (picture.rows == 0) {
    return fail("the viewer draws no row of it (height " + std::to_string(p->bitmap.header.Height) + ")");
  }
  p.reset();
  const std::vector<std::uint8_t> png = bmp16::png4_file(picture);
  const std::vector<std::uint8_t> bmp = bmp16::bmp4_file(picture.pixels, picture.rows, picture.registers);
  if (png.empty() || bmp.empty()) return fail("out of memory");
  std::uint8_t colours[48];
  for (int i = 0; i < 16; ++i) {
    const bmp16::Rgb6& r = picture.registers[static_cast<std::size_t>(i)];
    colours[3 * i] = bmp16::eight_bit_component(r.red);
    colours[3 * i + 1] = bmp16::eight_bit_component(r.green);
    colours[3 * i + 2] = bmp16::eight_bit_component(r.blue);
  }
  converter_done(picture.rows, picture.pixels.data(), colours, png.data(), static_cast<int>(png.size()), bmp.data(),
                 static_cast<int>(bmp.size()), "");
}

// fit_picture's answer for a picture `width` x `height` (fill: 1 for
// FitMode::kFill) in `out`: scaled width and height, output width and
// height, left, top, cut left, cut top, and the whole-number scale (0: none).
extern "C" EMSCRIPTEN_KEEPALIVE void converter_fit(double width, double height, int fill, double* out) {
  const bmp16::PictureFitting f = bmp16::fit_picture(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height),
                                                     fill ? bmp16::FitMode::kFill : bmp16::FitMode::kFit);
  const double fields[] = {static_cast<double>(f.scaled_width), static_cast<double>(f.scaled_height),
                           static_cast<double>(f.output_width), static_cast<double>(f.output_height),
                           static_cast<double>(f.left), static_cast<double>(f.top),
                           static_cast<double>(f.cut_left), static_cast<double>(f.cut_top),
                           static_cast<double>(f.nearest ? f.whole_scale : 0)};
  for (std::size_t i = 0; i < std::size(fields); ++i) out[i] = fields[i];
}
