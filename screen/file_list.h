// The directory listing shown before the name prompt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// Writes the absolute path of `directory`, every entry that matches
// `pattern` (directories too) in byte order of their names, four columns to
// the line, and the free bytes of the file system holding it. No match is
// failure 53 after the path line.
void list_files(Console& console, const std::filesystem::path& directory, std::string_view pattern);

}  // namespace bmp16
