#include "apps/png_output.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bmp16 {
namespace {

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The PNG written into `out`, which the caller closes.
bool write_png_into(std::FILE* out, const Display& display, std::string& error);

}  // namespace

bool write_display_png(const std::string& path, const Display& display, std::string& error) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    error = std::strerror(errno);
    return false;
  }
  // The whole file (about 308 KB) in one buffer: a few writes instead of
  // one per 4 KB.
  std::vector<char> buffer(512 * 1024);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  bool ok = write_png_into(out, display, error);
  if (std::fclose(out) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

namespace {

bool write_png_into(std::FILE* out, const Display& display, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows(kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(&display.pixels[static_cast<std::size_t>(y * kScreenWidth)]);
  }
  png_color plte[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    const Rgb6& r = display.registers[static_cast<std::size_t>(i)];
    plte[i] = {static_cast<png_byte>((r.red << 2) | (r.red >> 4)), static_cast<png_byte>((r.green << 2) | (r.green >> 4)),
               static_cast<png_byte>((r.blue << 2) | (r.blue >> 4))};
  }
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte, kRegisterCount);
    // Speed over size: stored (uncompressed) zlib blocks and no row
    // filters. The file is about 308 KB instead of about 103 KB at zlib's
    // level 1, and writing it takes about 5 million instructions instead of
    // about 27 million, more than the whole 24-bit diffusion run before it.
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // Every pixel is a screen colour 0..15 and the palette has all 16
    // entries: libpng's check of each index against it finds nothing.
    png_set_check_for_invalid_index(png, 0);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

}  // namespace bmp16
