// The decoder module: libvips and everything it loads, in a shared object
// of its own that bmp16-convert opens only when a picture needs it
// (apps/picture_decoder_loader.cc). Linking libvips into the program itself
// made every run, a bitmap's too, load a hundred libraries first: 33 ms.
#include "apps/picture_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vips/vips8>

namespace bmp16 {
namespace {

using vips::VError;
using vips::VImage;
using vips::VSource;

// The decoders a picture may be read with, by libvips's names. Its others
// read documents, text and scientific data: without this list a text file
// of numbers would be "read" as a picture of them.
constexpr std::string_view kDecoders[] = {"VipsForeignLoadJpegSource", "VipsForeignLoadPngSource",
                                          "VipsForeignLoadNsgifSource", "VipsForeignLoadWebpSource",
                                          "VipsForeignLoadTiffSource", "VipsForeignLoadHeifSource"};
constexpr const char* kDecoderClasses[] = {"VipsForeignLoadJpeg", "VipsForeignLoadPng",  "VipsForeignLoadNsgif",
                                           "VipsForeignLoadWebp", "VipsForeignLoadTiff", "VipsForeignLoadHeif",
                                           "VipsForeignLoadMagickFile"};

// libvips keeps one error text for the whole process: a failed picture is
// decoded again under this lock, with the text cleared first, so that its
// message is its own (and the same for any number of jobs).
std::mutex error_lock;

// While a failed picture is decoded again, libvips's warnings are its
// reasons too (some decoders fail with a warning alone); at other times they
// are dropped.
std::mutex warnings_lock;
std::string* collected_warnings = nullptr;

void collect_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  std::lock_guard<std::mutex> lock(warnings_lock);
  if (collected_warnings && message) *collected_warnings += std::string(message) + "\n";
}

std::int32_t little_endian32(const std::uint8_t* b) {
  return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                   std::uint32_t{b[3]} << 24);
}

// The first bytes of the file: BMPs are read by libvips through
// ImageMagick, which takes a file name, not a stream.
struct FileStart {
  bool bmp = false;
  std::int64_t bmp_width = 0, bmp_height = 0;
};

FileStart file_start(int fd) {
  std::uint8_t b[26] = {};
  std::size_t done = 0;
  while (done < sizeof b) {
    const ssize_t n = ::pread(fd, b + done, sizeof b - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  FileStart s;
  s.bmp = done == sizeof b && b[0] == 'B' && b[1] == 'M';
  if (s.bmp) {
    s.bmp_width = std::abs(std::int64_t{little_endian32(b + 18)});
    s.bmp_height = std::abs(std::int64_t{little_endian32(b + 22)});
  }
  return s;
}

// The decoder's reason, as a short phrase: its first line without the
// names of libvips's and ImageMagick's parts, nor the path the file was
// read by, nor ImageMagick's place in its own sources.
std::string reason_of(std::string text) {
  if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  if (const std::size_t at = text.find(" @ "); at != std::string::npos) text.resize(at);
  if (const std::size_t at = text.find(" `/proc/self/fd/"); at != std::string::npos) text.resize(at);
  if (text.ends_with(" in file")) text.resize(text.size() - 8);
  if (const std::size_t colon = text.rfind(": "); colon != std::string::npos) text.erase(0, colon + 2);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.empty() ? "the decoder gave no reason" : text;
}

std::string size_text(std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// The JPEG's shrink-on-load factor: the largest of 2, 4 and 8 that still
// leaves at least the fitted size, so that the last step, at least, is
// resampled in linear light; 1 when none does. (Leaving twice the size took
// 40 % longer for a 4000 x 3000 photograph: docs/performance.md.)
constexpr std::int64_t kJpegMargin = 1;
int jpeg_shrink(int width, int height, const PictureFitting& f, bool sides_swap) {
  const std::int64_t need_w = kJpegMargin * (sides_swap ? f.scaled_height : f.scaled_width);
  const std::int64_t need_h = kJpegMargin * (sides_swap ? f.scaled_width : f.scaled_height);
  for (int shrink : {8, 4, 2}) {
    if (width / shrink >= need_w && height / shrink >= need_h) return shrink;
  }
  return 1;
}

// The largest whole factor that leaves at least the fitted size.
int box_shrink(int width, int height, const PictureFitting& f, bool sides_swap) {
  const std::int64_t need_w = sides_swap ? f.scaled_height : f.scaled_width;
  const std::int64_t need_h = sides_swap ? f.scaled_width : f.scaled_height;
  return static_cast<int>(std::max<std::int64_t>(1, std::min(width / need_w, height / need_h)));
}

// In sRGB, 8 bits a band, on the background: three bands.
VImage opaque_srgb(VImage img, const DecodeSettings& s) {
  if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR) {
    img = img.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (img.has_alpha()) {
    img = img.flatten(VImage::option()->set("background", std::vector<double>{double(s.background[0]),
                                                                               double(s.background[1]),
                                                                               double(s.background[2])}));
  }
  if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
  if (img.bands() > 3) img = img.extract_band(0, VImage::option()->set("n", 3));
  if (img.bands() == 1) img = img.bandjoin(std::vector<VImage>{img, img});
  return img;
}

// The picture's colours in sRGB: through its own ICC profile, or for CMYK
// without one a standard CMYK profile (as the fitted path does).
VImage srgb_colours(VImage img) {
  const bool cmyk = img.interpretation() == VIPS_INTERPRETATION_CMYK;
  if (img.get_typeof(VIPS_META_ICC_NAME) != 0 || cmyk) {
    img = img.icc_transform("srgb", VImage::option()
                                        ->set("embedded", true)
                                        ->set("input_profile", cmyk ? "cmyk" : "srgb")
                                        ->set("intent", VIPS_INTENT_RELATIVE));
  }
  return img;
}

void decode(int fd, const DecodeSettings& s, FittedPicture& out) {
  const FileStart start = file_start(fd);
  VImage header;
  VSource source = VSource(nullptr);
  bool jpeg = false;
  const std::string proc_name = "/proc/self/fd/" + std::to_string(fd);
  if (start.bmp) {
    if (start.bmp_width * start.bmp_height > kMaxPicturePixels) {
      out.too_large = true;
      out.error = "it is " + size_text(start.bmp_width, start.bmp_height) + " pixels, more than " +
                  std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels";
      return;
    }
    // The same open file, whatever its name is by now.
    header = VImage::magickload(proc_name.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  } else {
    ::lseek(fd, 0, SEEK_SET);  // the source reads on from the descriptor's offset
    source = VSource::new_from_descriptor(fd);
    const char* loader = vips_foreign_find_load_source(source.get_source());
    bool known = false;
    for (std::string_view d : kDecoders) known = known || (loader && d == loader);
    if (!known) {
      out.error = "no decoder knows its format";
      return;
    }
    jpeg = std::string_view(loader) == "VipsForeignLoadJpegSource";
    header = VImage::new_from_source(
        source, "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
  }
  const std::int64_t width = header.width(), height = header.height();
  if (width * height > kMaxPicturePixels) {
    out.too_large = true;
    out.error = "it is " + size_text(width, height) + " pixels, more than " +
                std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels";
    return;
  }
  const int pages = header.get_typeof(VIPS_META_N_PAGES) != 0 ? header.get_int(VIPS_META_N_PAGES) : 1;
  if (pages > 1) {
    out.warnings.push_back("it holds " + std::to_string(pages) +
                           " frames (an animation) or pages: only the first is converted");
  }
  const int orientation = header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
  const bool sides_swap = orientation >= 5 && orientation <= 8;
  const PictureFitting f = fit_picture(sides_swap ? height : width, sides_swap ? width : height, s.mode);
  // A thread of a picture filling the screen would be scaled past the
  // largest picture libvips makes.
  constexpr std::int64_t kLongestSide = 10'000'000;
  if (f.scaled_width > kLongestSide || f.scaled_height > kLongestSide) {
    out.too_large = true;
    out.error = "it is " + size_text(width, height) + " pixels, too long and thin to fill the screen";
    return;
  }

  VImage img;
  if (f.nearest) {
    // A whole-number scale: every pixel a square of pixels, edges kept.
    img = opaque_srgb(srgb_colours(header.autorot()), s);
    if (f.whole_scale > 1) img = img.zoom(f.whole_scale, f.whole_scale);
  } else {
    VImage base = header;
    const int shrink = jpeg ? jpeg_shrink(header.width(), header.height(), f, sides_swap) : 1;
    if (shrink > 1) {
      base = VImage::new_from_source(source, "", VImage::option()
                                                     ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                     ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                                     ->set("shrink", shrink));
    } else if (const int box = box_shrink(header.width(), header.height(), f, sides_swap); box > 1) {
      // Other formats: a box filter first, row by row as they are decoded,
      // to no less than the fitted size, as a JPEG's shrink-on-load does.
      // Floating-point linear light over the whole picture kept many of
      // its rows at once (185 MB for 8000 x 6000).
      base = base.shrink(box, box);
    }
    // The rest of the way in linear light, to exactly the fitted size
    // (its proportions are the picture's), turned upright.
    vips::VOption* options = VImage::option()
                                   ->set("height", static_cast<int>(f.scaled_height))
                                   ->set("size", VIPS_SIZE_FORCE)
                                   ->set("linear", true)
                                   ->set("intent", VIPS_INTENT_RELATIVE);
    // Colour management only where the picture asks for it: its own
    // profile, or CMYK (a standard CMYK profile when it has none).
    const bool cmyk = base.interpretation() == VIPS_INTERPRETATION_CMYK;
    if (cmyk) options->set("import_profile", "cmyk");
    if (cmyk || base.get_typeof(VIPS_META_ICC_NAME) != 0) options->set("export_profile", "srgb");
    img = base.thumbnail_image(static_cast<int>(f.scaled_width), options);
    img = opaque_srgb(img, s);
  }
  if (img.width() != f.scaled_width || img.height() != f.scaled_height) {
    throw VError("the picture came out " + size_text(img.width(), img.height()) + " instead of " +
                 size_text(f.scaled_width, f.scaled_height));
  }
  if (s.mode == FitMode::kFit) {
    img = img.embed(f.left, 0, f.output_width, f.output_height,
                    VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", std::vector<double>{0, 0, 0}));
  } else {
    img = img.extract_area(static_cast<int>(f.cut_left), static_cast<int>(f.cut_top), f.output_width, f.output_height);
  }
  std::size_t size = 0;
  void* bytes = img.write_to_memory(&size);
  if (size != std::size_t{640} * 3 * static_cast<std::size_t>(f.output_height)) {
    g_free(bytes);
    throw VError("the decoder gave " + std::to_string(size) + " bytes");
  }
  out.rgb.assign(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
  g_free(bytes);
  out.rows = f.output_height;
}

void* keep_class(GType type, void*) {
  g_type_class_ref(type);
  return nullptr;
}

// libvips starts with the first picture.
std::once_flag started;
bool start_failed = false;

void start_libvips(int threads_per_picture) {
  if (VIPS_INIT("bmp16-convert") != 0) {
    start_failed = true;
    return;
  }
  vips_concurrency_set(threads_per_picture);
  // Every class of libvips made now, once, before the pictures' threads
  // share them (GLib makes a class where it is first used, and its readers
  // then take no lock): a few milliseconds.
  vips_type_map_all(VIPS_TYPE_OBJECT, keep_class, nullptr);
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_cache_set_max_files(0);
  // Only the decoders of pictures, whatever libvips has besides.
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* name : kDecoderClasses) vips_operation_block_set(name, FALSE);
  // Its warnings (a stray byte in a JPEG) would come between the batch's
  // messages, from any thread: what matters fails the picture instead.
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                    collect_warning, nullptr);
}

}  // namespace

FittedPicture decode_in_module(int descriptor, const DecodeSettings& settings, int threads) {
  FittedPicture out;
  std::call_once(started, start_libvips, threads < 1 ? 1 : threads);
  if (start_failed) {
    out.error = "the decoder (libvips) cannot start";
    return out;
  }
  try {
    decode(descriptor, settings, out);
    vips_thread_shutdown();  // this thread's buffers go back: the next picture may come on another
    return out;
  } catch (const VError&) {
  }
  std::lock_guard<std::mutex> lock(error_lock);
  vips_error_clear();
  std::string warnings;
  {
    std::lock_guard<std::mutex> collecting(warnings_lock);
    collected_warnings = &warnings;
  }
  out = FittedPicture();
  std::string reason;
  try {
    decode(descriptor, settings, out);
  } catch (const VError& e) {
    out = FittedPicture();
    reason = e.what();
  }
  {
    std::lock_guard<std::mutex> collecting(warnings_lock);
    collected_warnings = nullptr;
  }
  if (out.rows == 0 && out.error.empty()) out.error = reason_of(reason.empty() ? warnings : reason);
  vips_error_clear();
  vips_thread_shutdown();
  return out;
}

}  // namespace bmp16

// The module's entry (apps/picture_decoder_loader.cc finds it by this name).
extern "C" __attribute__((visibility("default"))) void bmp16_decode_and_fit(int descriptor,
                                                                            const bmp16::DecodeSettings* settings,
                                                                            int threads, bmp16::FittedPicture* out) {
  *out = bmp16::decode_in_module(descriptor, *settings, threads);
}
