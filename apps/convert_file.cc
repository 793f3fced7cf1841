#include "apps/convert_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "apps/indexed_png.h"
#include "apps/output_file.h"
#include "apps/picture_decoder.h"
#include "apps/terminal_text.h"
#include "apps/viewer_arguments.h"
#include "bitmap/bitmap_file.h"
#include "bitmap/bmp4_writer.h"
#include "bitmap/row_source.h"
#include "driver/best_picture.h"
#include "driver/picture_alone.h"
#include "driver/program.h"
#include "screen/memory_screen.h"

namespace bmp16 {
namespace {

namespace fs = std::filesystem;

bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

std::string output_name(const std::string& input, OutputFormat format) {
  return fs::path(input).stem().string() + (format == OutputFormat::kBmp ? "-16.bmp" : "-16.png");
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

using Identity = BitmapFile::Identity;

// The device and inode of the file a path leads to (through symbolic links:
// writing the output replaces the link's target's contents for its reader).
std::optional<Identity> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The device and inode of the file that converting `input` reads: opened
// as the conversion opens it (a name that matches no entry exactly opens
// one that differs only in case), not the name as spelt.
std::optional<Identity> input_identity(const std::string& input) {
  BitmapFile file;
  if (file.open(".", input) != 0) return std::nullopt;
  return file.identity();
}

// A picture that the viewer reads itself: the signature, 640 pixels wide,
// and a bit count it draws. Every other picture is decoded and fitted.
bool viewer_takes(BitmapFile& file) {
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  file.seek(0);
  if (!file.read(bytes.data(), bytes.size())) return true;  // the viewer's run reports the failure
  const BitmapHeader h = parse_bitmap_header(bytes);
  return has_bitmap_signature(h) && h.Width == kPictureWidth && pixel_row_bytes(h.BitCount) != 0;
}

bool ends_in_bmp(const std::string& name) { return ends_with_ignoring_case(name, ".bmp"); }

// The output's folder resolved once (every file of a batch usually shares
// one folder, and resolving a path costs a system call for each of its parts)
// followed by the output's own name. The name is not resolved: the output
// replaces that folder entry, whatever it points to.
class OutputKeys {
 public:
  std::string key(const fs::path& output) {
    const std::string folder = output.parent_path().string();
    auto [at, added] = folders_.try_emplace(folder);
    if (added) {
      std::error_code ec;
      at->second = fs::weakly_canonical(fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec), ec);
    }
    return (at->second / output.filename()).string();
  }

 private:
  std::map<std::string, fs::path> folders_;
};

// Lines of warning for what the viewer takes but probably does not show as
// the picture's maker meant.
std::string warnings(const std::string& input, const BitmapHeader& h) {
  std::string w;
  if (h.Compression == 0 && h.Height >= 0 && (h.InfoSize == 40 || h.InfoSize == 108 || h.InfoSize == 124)) return w;
  const std::string lead = "bmp16-convert: " + terminal_safe(input) + ": warning: ";
  if (h.Compression != 0) {
    w += lead + "the compression field is " + std::to_string(h.Compression) +
         ", but the viewer reads the pixels as uncompressed rows; save it uncompressed\n";
  }
  if (h.Height < 0) {
    w += lead + "the height is " + std::to_string(h.Height) +
         " (rows stored top-down), of which the viewer draws nothing; save it bottom-up\n";
  }
  if (h.InfoSize != 40 && h.InfoSize != 108 && h.InfoSize != 124) {
    w += lead + "the information header is " + std::to_string(h.InfoSize) +
         " bytes, not 40, 108 or 124; save it with a standard 40-byte header\n";
  }
  return w;
}

// The bytes as the file `path` ("-": standard output), all or nothing; a
// name that exists in any form only with `replace`.
bool write_output(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace, std::string& error) {
  const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (path == "-") {
    for (std::size_t done = 0; done < contents.size();) {
      const ssize_t n = ::write(STDOUT_FILENO, contents.data() + done, contents.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::strerror(errno);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  OutputRules rules;
  rules.replace = replace;
  return write_output_file(path, contents, error, rules);
}

}  // namespace

std::optional<std::string> typed_name_for(const std::string& file_name) {
  // A picture of another format is shown as the bitmap it becomes, named
  // after it: photo.jpg as photo.jpg.bmp (which no file of the folder is).
  const std::string name = ends_in_bmp(file_name) ? file_name : file_name + ".bmp";
  if (complete_file_name(name) != name) return std::nullopt;  // the prompt would add ".BMP"
  std::string keys = keys_for_name(name);
  if (keys.empty()) return std::nullopt;
  return keys;
}

bool plan_conversion(const ConvertOptions& o, ConvertPlan& plan, std::string& usage_error) {
  const bool into_directory = o.output && *o.output != "-" && is_directory(*o.output);
  if (o.output && !into_directory && o.files.size() > 1) {
    usage_error = "--output: with several files, '" + terminal_safe(*o.output) + "' must be an existing directory";
    return false;
  }
  // The inputs' identities, asked for only once some output exists: into
  // a new folder, no output can be an input, and a batch starts sooner.
  std::optional<std::vector<Identity>> inputs;
  auto is_input = [&](const Identity& id) {
    if (!inputs) {
      inputs.emplace();
      for (const std::string& f : o.files) {
        if (auto input = input_identity(f)) inputs->push_back(*input);
      }
    }
    return std::find(inputs->begin(), inputs->end(), id) != inputs->end();
  };
  std::map<std::string, const Listing*> listing_of_folder;
  std::set<std::string> outputs;
  OutputKeys output_keys;
  for (const std::string& f : o.files) {
    ConvertTask t;
    t.input = f;
    if (o.output && !into_directory) {
      t.output = *o.output;
      t.format = o.format.value_or(ends_with_ignoring_case(t.output, ".bmp") ? OutputFormat::kBmp : OutputFormat::kPng);
    } else {
      t.format = o.format.value_or(OutputFormat::kPng);
      const fs::path folder = into_directory ? fs::path(*o.output) : fs::path(f).parent_path();
      t.output = (folder / output_name(f, t.format)).string();
    }
    if (t.output != "-") {
      const std::optional<Identity> out_id = identity(t.output);
      if (out_id && is_input(*out_id)) {
        t.refusal = "its output '" + t.output + "' is one of the files to convert; nothing written";
      } else if (!outputs.insert(output_keys.key(t.output)).second) {
        t.refusal = "its output '" + t.output + "' is the output of another file too; nothing written";
      }
    }
    if (o.screen && t.refusal.empty()) {
      const fs::path path(f);
      if (std::optional<std::string> typed = typed_name_for(path.filename().string())) {
        t.typed_name = *typed;
        std::error_code ec;
        const std::string folder = fs::absolute(path, ec).parent_path().string();
        const Listing*& listing = listing_of_folder[folder];
        if (!listing) listing = &plan.listings.emplace_back(read_listing(folder, kListingPattern));
        t.listing = listing;
        if (!ends_in_bmp(path.filename().string())) {
          // The folder as it would be with the bitmap made of the picture in it.
          Listing with_bitmap = *listing;
          const std::string name = path.filename().string() + ".bmp";
          auto& entries = with_bitmap.entries;
          const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                           [](const Listing::Entry& e, const std::string& n) { return e.name < n; });
          if (at == entries.end() || at->name != name) entries.insert(at, Listing::Entry{name, false});
          t.listing = &plan.listings.emplace_back(std::move(with_bitmap));
        }
      } else {
        t.refusal = "--screen: the viewer's name prompt cannot take this name (it must hold no control "
                    "characters and be no more than a line)";
      }
    }
    plan.tasks.push_back(std::move(t));
  }
  return true;
}

FileReport failure_report(const ConvertTask& task, const std::string& message) {
  FileReport report;
  report.messages = "bmp16-convert: " + terminal_safe(task.input) + ": " + terminal_safe(message) + "\n";
  return report;
}

FileReport convert_file(const ConvertTask& t, const ConvertOptions& o, int threads) {
  FileReport report;
  // Names are made safe for a terminal only for a message: that takes the
  // locale, which a conversion without one never loads.
  auto fail = [&](const std::string& message) {
    report.messages += "bmp16-convert: " + terminal_safe(t.input) + ": " + terminal_safe(message) + "\n";
    return report;
  };
  if (!t.refusal.empty()) return fail(t.refusal);

  // The input is opened once, here: the viewer's run, the best palette and
  // the decoder all read this one file, whatever happens to its name
  // meanwhile. A failure to open it is the viewer's to report.
  BitmapFile input;
  input.open(".", t.input);
  if (t.output != "-" && input.is_open() && identity(t.output) == input.identity()) {
    return fail("its output '" + t.output + "' is one of the files to convert; nothing written");
  }

  // A picture the viewer does not read itself becomes a 24-bit bitmap of
  // the screen's width, fitted, in memory: the viewer's run reads that.
  FittedPicture fitted;
  BitmapFile fitted_bitmap;
  const bool decoded = input.is_open() && !viewer_takes(input);
  if (decoded) {
    DecodeSettings settings;
    settings.mode = o.fill ? FitMode::kFill : FitMode::kFit;
    settings.background = o.background;
    fitted = decode_and_fit(input.descriptor(), settings);
    if (fitted.rows == 0) {
      if (fitted.too_large) return fail("not converted: " + fitted.error);
      return fail("not a picture it can read (" + fitted.error + ")");
    }
    for (const std::string& w : fitted.warnings) report.messages += "bmp16-convert: " + terminal_safe(t.input) + ": warning: " + terminal_safe(w) + "\n";
    if (o.palette != PaletteChoice::kBest) {
      fitted_bitmap.open_memory(std::make_shared<const std::vector<std::uint8_t>>(bmp24_file(fitted.rgb.data(), fitted.rows)),
                                input.name_on_disk());
    }
  }

  PictureImage best;
  PictureRows rows;
  std::unique_ptr<Program> p;
  MemoryScreen screen(o.screen ? t.typed_name + answer_keys(viewer_answers(o)) : std::string());
  if (decoded && o.palette == PaletteChoice::kBest) {
    // The fitted pixels themselves: no bitmap in between.
    best = best_picture_of_rgb(fitted.rgb.data(), fitted.rows, threads, o.dither != DitherChoice::kNone);
    rows = rows_of(best);
  } else {
    const ViewerAnswers answers = viewer_answers(o);
    std::error_code ec;
    p = std::make_unique<Program>(screen, ".");
    p->ready_file = decoded ? &fitted_bitmap : &input;
    if (o.screen) {
      p->directory = fs::absolute(t.input, ec).parent_path();
      p->ready_listing = t.listing;
      run_viewer(*p);
    } else {
      run_picture(*p, t.input, answers);
    }
    if (!p->picture_drawn) return fail(p->console.last_line().empty() ? "the viewer did not draw it" : p->console.last_line());
    if (!decoded) report.messages += warnings(t.input, p->bitmap.header);

    // The picture's rows are read where the viewer drew them; only the best
    // palette makes a picture of its own.
    rows = o.screen ? whole_screen_rows(p->console.display()) : picture_alone_rows(p->console.display(), p->bitmap.header);
    if (o.palette == PaletteChoice::kBest && p->bitmap.header.BitCount != 4 && rows.rows > 0) {
      // The viewer's run is done with before the best palette's: its
      // screen is memory the search can use.
      const BitmapHeader header = p->bitmap.header;
      const FileColours file_palette = p->palette.FilePalette;
      const int picture_rows = rows.rows;
      p.reset();
      std::string error;
      best = best_picture(input, header, file_palette, picture_rows, threads, error, o.dither != DitherChoice::kNone);
      if (best.rows == 0) return fail(error);
      rows = rows_of(best);
    }
    if (rows.rows == 0) {
      return fail("the viewer draws no row of it (height " + std::to_string(p->bitmap.header.Height) +
                  "): no file written (--screen writes the whole screen)");
    }
  }
  input.close();
  const std::vector<std::uint8_t> bytes = t.format == OutputFormat::kPng ? png4_file(rows)
                                                                        : bmp4_file(rows.rows, [&](int y) { return rows.row(y); }, rows.registers);
  p.reset();
  best = PictureImage();
  if (bytes.empty()) return fail("out of memory");
  std::string error;
  if (!write_output(t.output, bytes, o.force, error)) return fail("cannot write '" + t.output + "': " + error);
  report.converted = true;
  return report;
}

}  // namespace bmp16
