// The outputs of bmp16-convert: whole files or nothing, and file names as
// messages show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bmp16 {

// Writes `bytes` to `path` ("-" is standard output). A regular file (or a
// name that does not exist yet) is written all or nothing: into a new file
// beside it, which is then renamed over it; on any failure the old file is
// untouched and the new one removed. An existing file is replaced only
// with `replace`. Anything else that exists (/dev/null, a pipe, a
// terminal) is written directly. False with `error` set on failure.
bool write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace,
                       std::string& error);

// `name` safe to write to a terminal: bytes below 0x20 and 0x7F as \xHH
// escapes (and 0x80..0x9F too unless the locale is UTF-8, where they are
// parts of characters), a backslash doubled, so a file name cannot move
// the cursor, retitle the terminal or hide the message behind it.
std::string shown_name(std::string_view name);

// Reads the locale's character set once, before any thread starts.
void settle_shown_names();

}  // namespace bmp16
