/*
 * Decodes a whole PNG through libpng into memory and turns libpng's errors into a false return
 * with a message. The error string is handed to libpng as its error pointer; on_error fills it and
 * jumps back to the setjmp, after which success and failure share the same clean-up.
 */
#include "tests/png_reader.h"

#include <png.h>

#include <cstdio>

namespace bmp16::testing {
namespace {

// libpng needs an error handler that does not return. The jump makes setjmp yield 1, so the
// decoding block is skipped and ok stays false.
void on_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedPng& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    if (out.bit_depth < 8) {
      png_set_packing(png);  // one byte per pixel, whatever the depth
      // Makes png_get_rowbytes count unpacked rows: 640 pixels at 4 bits go from 320 bytes to 640.
      png_read_update_info(png, info);
    }
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count) != 0) {
      for (int i = 0; i < count; ++i) out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
    }
    out.pixels.assign(png_get_rowbytes(png, info) * static_cast<std::size_t>(out.height), 0);
    rows.resize(static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
      rows[static_cast<std::size_t>(y)] = &out.pixels[static_cast<std::size_t>(y) * png_get_rowbytes(png, info)];
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

}  // namespace bmp16::testing
