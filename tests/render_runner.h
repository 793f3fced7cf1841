// Runs the bmp16-render executable as a user would, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/png_reader.h"

namespace bmp16::testing {

struct RenderResult {
  int exit_status = -1;
  std::string dump;    // the JSON dump, as written
  std::string stderr_text;
  IndexedPng png;      // empty when no PNG was written
  std::vector<std::string> text;  // the dump's console rows, trailing empty rows dropped
};

// The whole file ("" when it cannot be read).
std::string slurp(const std::filesystem::path& path);

// Runs args[0] with the arguments after it, standard input from /dev/null,
// standard error (and standard output, when a path is given) into files.
// The exit status, or -1 when it was killed or ran for more than a minute.
int run_process(const std::vector<std::string>& args, const std::string& stderr_path,
                const std::string& stdout_path = "");

// Runs `bmp16-render --dir DIR --keys KEYS --png ... --dump ...` plus `extra`
// arguments; outputs go to a scratch folder beside DIR.
RenderResult run_render(const std::filesystem::path& dir, const std::string& keys,
                        const std::vector<std::string>& extra = {});

// The dump bmp16-render should write for these values: a JSON object with
// exit status, the 16 registers, the 30 text rows (`rows` gives the first
// ones; the rest are empty) and the cursor.
std::string expected_dump(int exit_status, const std::vector<std::array<int, 3>>& registers,
                          const std::vector<std::string>& rows, int cursor_row, int cursor_column);

// The registers after the display is set up, and after the standard palette is loaded.
std::vector<std::array<int, 3>> default_registers();
std::vector<std::array<int, 3>> standard_registers();

}  // namespace bmp16::testing
