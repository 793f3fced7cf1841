#include "screen/file_list.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "screen/console.h"
#include "screen/failure_codes.h"

namespace bmp16 {
namespace {

constexpr std::size_t kEntryWidth = 18;
constexpr std::size_t kEntriesPerLine = 4;

bool fits_8_3(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

struct Entry {
  std::string name;
  bool is_directory;
};

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one backtrack point: linear in practice.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string listing_entry(std::string_view name, bool is_directory) {
  std::string out;
  if (fits_8_3(name)) {
    std::size_t dot = name.find('.');
    out = std::string(name.substr(0, dot));
    out.resize(8, ' ');
    std::string ext = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
    ext.resize(4, ' ');
    out += ext;
    out += is_directory ? "<DIR> " : "      ";
    return out;
  }
  out = std::string(name);
  if (is_directory) out += " <DIR>";
  out.resize((out.size() / kEntryWidth + 1) * kEntryWidth, ' ');
  return out;
}

void list_files(Console& console, const std::filesystem::path& directory, std::string_view pattern) {
  std::error_code ec;
  std::filesystem::path where = std::filesystem::absolute(directory, ec).lexically_normal();
  std::string shown = where.string();
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  console.print_text(shown, true);

  std::vector<Entry> entries;
  std::filesystem::directory_iterator it(where, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!matches_pattern(pattern, name)) continue;
    std::error_code type_ec;
    entries.push_back({name, it->is_directory(type_ec)});
  }
  if (entries.empty()) console.fail(kFileNotFound, "list_files");
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  std::size_t used = 0;  // columns of 18 characters used on the current line
  for (const Entry& e : entries) {
    std::string text = listing_entry(e.name, e.is_directory);
    std::size_t columns = text.size() / kEntryWidth;
    if (used > 0 && used + columns > kEntriesPerLine) {
      console.line_end();
      used = 0;
    }
    console.print_text(text, false);
    used += columns;
    if (used >= kEntriesPerLine) {
      console.line_end();
      used = 0;
    }
  }
  if (used > 0) console.line_end();

  std::filesystem::space_info space = std::filesystem::space(where, ec);
  std::int64_t free_bytes = ec ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(space.available, INT64_MAX));
  console.print_number(free_bytes, false);
  console.print_text("Bytes free", true);
}

}  // namespace bmp16
