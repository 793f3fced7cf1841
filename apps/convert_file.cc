#include "apps/convert_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "apps/indexed_png.h"
#include "apps/output_file.h"
#include "apps/terminal_text.h"
#include "apps/viewer_arguments.h"
#include "bitmap/bmp4_writer.h"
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

// Device and inode, when the file exists.
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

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

std::optional<std::string> typed_name_for(const std::string& name) {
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
  std::optional<std::set<std::pair<dev_t, ino_t>>> inputs;
  auto is_input = [&](const std::pair<dev_t, ino_t>& id) {
    if (!inputs) {
      inputs.emplace();
      for (const std::string& f : o.files) {
        if (auto input = identity(f)) inputs->insert(*input);
      }
    }
    return inputs->count(id) > 0;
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
      const std::optional<std::pair<dev_t, ino_t>> out_id = identity(t.output);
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
      } else {
        t.refusal = "--screen: the viewer's name prompt cannot open this name (it must end in .bmp, "
                    "with no control characters and no more than a line)";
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

  const ViewerAnswers answers = viewer_answers(o);
  MemoryScreen screen(o.screen ? t.typed_name + answer_keys(answers) : std::string());
  std::error_code ec;
  auto p = std::make_unique<Program>(screen, ".");
  if (o.screen) {
    p->directory = fs::absolute(t.input, ec).parent_path();
    p->ready_listing = t.listing;
    run_viewer(*p);
  } else {
    run_picture(*p, t.input, answers);
  }
  if (!p->picture_drawn) return fail(p->console.last_line().empty() ? "the viewer did not draw it" : p->console.last_line());
  report.messages += warnings(t.input, p->bitmap.header);

  // The picture's rows are read where the viewer drew them; only the best
  // palette makes a picture of its own.
  PictureRows rows = o.screen ? whole_screen_rows(p->console.display()) : picture_alone_rows(p->console.display(), p->bitmap.header);
  PictureImage best;
  if (o.palette == PaletteChoice::kBest && p->bitmap.header.BitCount != 4 && rows.rows > 0) {
    std::string error;
    best = best_picture(t.input, p->bitmap.header, p->palette.FilePalette, rows.rows, threads, error,
                        o.dither != DitherChoice::kNone);
    if (best.rows == 0) return fail(error);
    rows = rows_of(best);
  }
  if (rows.rows == 0) {
    return fail("the viewer draws no row of it (height " + std::to_string(p->bitmap.header.Height) +
                "): no file written (--screen writes the whole screen)");
  }
  const std::vector<std::uint8_t> bytes = t.format == OutputFormat::kPng ? png4_file(rows)
                                                                        : bmp4_file(rows.rows, [&](int y) { return rows.row(y); }, rows.registers);
  p.reset();
  if (bytes.empty()) return fail("out of memory");
  std::string error;
  if (!write_output(t.output, bytes, o.force, error)) return fail("cannot write '" + t.output + "': " + error);
  report.converted = true;
  return report;
}

}  // namespace bmp16
