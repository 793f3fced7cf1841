// The command line of bmp16-convert.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/viewer.h"

namespace bmp16 {

// The palette choices, by name. New choices join the table in the .cc file.
enum class PaletteChoice { kStandard, kOptimized, kBest };
enum class DitherChoice { kNone, kNormal, kReduced };
enum class OutputFormat { kPng, kBmp };

struct ConvertOptions {
  // Without -p: best, or standard with --screen or -d (the viewer's own
  // drawing is asked for).
  PaletteChoice palette = PaletteChoice::kBest;
  DitherChoice dither = DitherChoice::kNormal;
  std::optional<std::string> output;        // -o: a file for one input, or a directory
  std::optional<OutputFormat> format;       // -F; else from the output's name, else PNG
  bool force = false;                       // replace existing outputs
  bool screen = false;                      // the whole screen, not the picture alone
  bool fill = false;                        // --fill: fitted pictures fill 640 x 480, cut to it
  std::array<std::uint8_t, 3> background{255, 255, 255};  // --background: under transparent pixels
  int jobs = 0;                             // 0: one per processor
  bool quiet = false;
  std::vector<std::string> files;
};

struct CommandLine {
  enum class Action { kConvert, kHelp, kVersion, kUsageError } action = Action::kConvert;
  ConvertOptions options;
  std::string error;  // for kUsageError
};

CommandLine parse_command_line(int argc, char** argv);

// A colour as --background takes it: #rrggbb, #rgb or one of a few names.
std::optional<std::array<std::uint8_t, 3>> parse_colour(std::string_view text);

// The answers the viewer's questions get for these options. With the best
// palette the viewer's run only opens and checks the file (standard palette,
// no dithering); the picture is then drawn anew (driver/best_picture.h).
ViewerAnswers viewer_answers(const ConvertOptions& options);

extern const char* const kConvertUsage;
extern const char* const kConvertHelp;

}  // namespace bmp16
