#include "apps/png_output.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "apps/output_file.h"

namespace bmp16 {
namespace {

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The bytes libpng gives, gathered into 64 KB blocks and written to the
// output: a handful of writes for the whole file.
class FileSink {
 public:
  explicit FileSink(OutputFile& out) : out_(out) { buffer_.reserve(kBlock); }

  bool put(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, kBlock - buffer_.size());
      buffer_.insert(buffer_.end(), data, data + n);
      data += n;
      size -= n;
      if (buffer_.size() == kBlock && !flush()) return false;
    }
    return true;
  }

  bool flush() {
    if (!out_.write(buffer_.data(), buffer_.size(), error_)) return false;
    buffer_.clear();
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  OutputFile& out_;
  std::vector<unsigned char> buffer_;
  std::string error_;
};

void on_png_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<FileSink*>(png_get_io_ptr(png));
  if (!sink->put(data, size)) png_error(png, sink->error().c_str());
}

void on_png_flush(png_structp) {}

// The pixels of a box of the display.
struct Box {
  int x, y, width, height;
};
constexpr Box kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// The PNG written through `sink`; false with `error` set on failure.
bool write_png_into(FileSink& sink, const Display& display, const Box& box, std::string& error);

bool write_box_png(const std::string& path, const Display& display, const Box& box, std::string& error) {
  OutputFile out;
  if (!out.open(path, error)) return false;
  FileSink sink(out);
  if (!write_png_into(sink, display, box, error)) return false;
  if (!sink.flush()) {
    error = sink.error();
    return false;
  }
  return out.commit(error);
}

}  // namespace

bool write_display_png(const std::string& path, const Display& display, std::string& error) {
  return write_box_png(path, display, kWholeScreen, error);
}

bool write_display_part_png(const std::string& path, const Display& display, int x, int y, int width, int height,
                            std::string& error) {
  if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > kScreenWidth || y + height > kScreenHeight) {
    error = "the part lies outside the screen";
    return false;
  }
  return write_box_png(path, display, Box{x, y, width, height}, error);
}

namespace {

// What libpng is given: the write struct and its info, the sink, the rows
// and the palette, all set up before writing starts.
struct PngJob {
  png_structp png;
  png_infop info;
  FileSink* sink;
  const Box* box;
  png_bytepp rows;
  png_colorp plte;
};

// libpng's calls for the file; a libpng error leaves them by longjmp.
void write_png_calls(const PngJob& job) {
  png_structp png = job.png;
  png_set_write_fn(png, job.sink, on_png_write, on_png_flush);
  png_set_IHDR(png, job.info, static_cast<png_uint_32>(job.box->width), static_cast<png_uint_32>(job.box->height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, job.info, job.plte, kRegisterCount);
  // Speed over size: stored (uncompressed) zlib blocks and no row
  // filters. The file is about 308 KB instead of about 103 KB at zlib's
  // level 1, and writing it takes about 5 million instructions instead of
  // about 27 million, more than the whole 24-bit diffusion run before it.
  png_set_compression_level(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // IDAT chunks of 64 KB rather than 8 KB: fewer chunks, checksums and calls.
  png_set_compression_buffer_size(png, 64 * 1024);
  // Stored blocks find no matches, so zlib needs no 32 KB window and no
  // 64 KB hash table to clear: the smallest of both (rows then go out as
  // one stored block each, 5 bytes of header apiece).
  png_set_compression_window_bits(png, 9);
  png_set_compression_mem_level(png, 1);
  // Every pixel is a screen colour 0..15 and the palette has all 16
  // entries: libpng's check of each index against it finds nothing.
  png_set_check_for_invalid_index(png, 0);
  png_set_rows(png, job.info, job.rows);
  png_write_png(png, job.info, PNG_TRANSFORM_IDENTITY, nullptr);
}

// The one place libpng's error jumps back to. Its only local is volatile
// and it keeps nothing in registers across setjmp, so the jump back can
// spoil no value: everything libpng needs was set up by the caller, whose
// frame the jump leaves alone.
bool write_png_guarded(const PngJob& job_in) {
  const PngJob* volatile job = &job_in;
  if (setjmp(png_jmpbuf(job->png)) != 0) return false;
  write_png_calls(*job);
  return true;
}

bool write_png_into(FileSink& sink, const Display& display, const Box& box, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(box.height));
  for (int y = 0; y < box.height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(&display.pixels[static_cast<std::size_t>((box.y + y) * kScreenWidth + box.x)]);
  }
  png_color plte[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    const Rgb6& r = display.registers[static_cast<std::size_t>(i)];
    plte[i] = {eight_bit_component(r.red), eight_bit_component(r.green), eight_bit_component(r.blue)};
  }
  const bool ok = write_png_guarded(PngJob{png, info, &sink, &box, rows.data(), plte});
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

}  // namespace bmp16
