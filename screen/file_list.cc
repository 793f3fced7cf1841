/*
 * Reads a directory into a sorted, filtered Listing and lays it out on the console in columns of
 * 18 characters. Reading touches only the file system and printing only the console; list_files
 * chains the two. Both halves depend on listing_entry padding its text to whole columns, since
 * printing counts columns by dividing the text length.
 */
#include "screen/file_list.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "screen/console.h"
#include "screen/failure_codes.h"

namespace bmp16 {
namespace {

// Four columns take 72 of the console's 80 characters, so a full line of short entries does not
// wrap.
constexpr std::size_t kEntryWidth = 18;
constexpr std::size_t kEntriesPerLine = 4;

// Without a dot the whole name is the base. A leading dot leaves an empty base and a second dot
// lands in the extension, so ".bmp" and "a.b.bmp" both count as long names.
bool fits_8_3(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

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
      // On a mismatch the latest star takes one more character and matching restarts behind it.
      // For "*.bmp" against "a.b.bmp", resume goes from 0 to 3, the star ends up covering "a.b",
      // and ".bmp" matches the rest.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so leftover pattern means no match: "*.bmp" against "photo.bm" stops
  // with "p" still unmatched.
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
  // Adding one before multiplying guarantees a separating blank: 17 characters pad to 18, but 18
  // pad to 36.
  out.resize((out.size() / kEntryWidth + 1) * kEntryWidth, ' ');
  return out;
}

Listing read_listing(const std::filesystem::path& directory, std::string_view pattern) {
  Listing listing;
  std::error_code ec;
  std::filesystem::path where = std::filesystem::absolute(directory, ec).lexically_normal();
  listing.shown_directory = where.string();
  // Normalising keeps a trailing slash; the size test preserves the root "/".
  if (listing.shown_directory.size() > 1 && listing.shown_directory.back() == '/') listing.shown_directory.pop_back();

  std::filesystem::directory_iterator it(where, ec);
  // A directory that cannot be opened gives no entries, which print_listing reports as file not
  // found. An error midway ends the loop and keeps what was gathered.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!matches_pattern(pattern, name)) continue;
    // A separate error code keeps a failed type query from ending the loop; that entry is listed
    // as a file.
    std::error_code type_ec;
    listing.entries.push_back({name, it->is_directory(type_ec)});
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const Listing::Entry& a, const Listing::Entry& b) { return a.name < b.name; });

  std::filesystem::space_info space = std::filesystem::space(where, ec);
  // Capped before the cast because a larger unsigned figure would turn negative.
  listing.free_bytes = ec ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(space.available, INT64_MAX));
  return listing;
}

void print_listing(Console& console, const Listing& listing) {
  console.print_text(listing.shown_directory, true);
  if (listing.entries.empty()) console.fail(kFileNotFound, "list_files");

  std::size_t used = 0;  // columns of 18 characters used on the current line
  for (const Listing::Entry& e : listing.entries) {
    std::string text = listing_entry(e.name, e.is_directory);
    std::size_t columns = text.size() / kEntryWidth;
    // An entry is moved whole to the next line: with 3 columns used, a 2-column name would make 5.
    // The test for used > 0 avoids an empty line before an entry wider than a whole line.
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
  // When the last entry filled its line, that line has already been ended.
  if (used > 0) console.line_end();

  console.print_number(listing.free_bytes, false);
  console.print_text("Bytes free", true);
}

void list_files(Console& console, const std::filesystem::path& directory, std::string_view pattern) {
  print_listing(console, read_listing(directory, pattern));
}

}  // namespace bmp16
