// The command line of bmp16: no argument, a directory to run in, or a bitmap
// whose name is typed at the name prompt for the user.
#pragma once

#include <filesystem>
#include <string>

namespace bmp16 {

struct ViewerStart {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::filesystem::path directory;  // kRun: where the viewer lists and opens files
  std::string typed_ahead;          // kRun: keys typed at the name prompt, Enter included; may be empty
  std::string error;                // kUsageError: the one line to print
};

// `current` is the working directory, for relative arguments.
ViewerStart parse_viewer_arguments(int argc, const char* const* argv, const std::filesystem::path& current);

// The keys a person types at the name prompt to get exactly `name`, Enter
// included: the name itself, or the name in quotes where the prompt would
// otherwise cut it (a comma, blanks at either end, a leading quote). Empty
// when no typing gives it (a control character, a quote inside a name that
// needs quotes, longer than the prompt takes).
std::string keys_for_name(const std::string& name);

extern const char* const kViewerUsage;

}  // namespace bmp16
