// The directory listing shown before the name prompt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bmp16 {

class Console;

// True when `name` matches `pattern` ('*' any run, '?' one character),
// ignoring ASCII case.
bool matches_pattern(std::string_view pattern, std::string_view name);

// One listing entry. A name that fits 8.3 takes 18 characters: the name
// padded to 8, the dot and extension padded to 4, then 6 blanks or "<DIR> ".
// A longer name is written in full, followed by " <DIR>" for a directory,
// and padded with blanks to the next multiple of 18 (at least one blank).
std::string listing_entry(std::string_view name, bool is_directory);

// What the listing shows, read from the file system: the directory's
// absolute path, the entries that match the pattern (directories too) in
// byte order of their names, and the free bytes of the file system.
struct Listing {
  struct Entry {
    std::string name;
    bool is_directory = false;
  };
  std::string shown_directory;
  std::vector<Entry> entries;
  std::int64_t free_bytes = 0;
};

Listing read_listing(const std::filesystem::path& directory, std::string_view pattern);

// Writes the path line, the entries four columns to the line, and the free
// bytes. No entry is failure 53 after the path line.
void print_listing(Console& console, const Listing& listing);

// print_listing of read_listing: what the viewer shows before its prompt.
void list_files(Console& console, const std::filesystem::path& directory, std::string_view pattern);

}  // namespace bmp16
