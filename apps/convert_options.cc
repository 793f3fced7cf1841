/*
 * Turns the argument vector of bmp16-convert into a CommandLine, and the parsed options into the
 * answers for the viewer's questions. Small name-to-value tables drive the options that take a
 * word: the same table is searched for the value and listed in the error text, so a new entry is
 * accepted and reported without further code. parse_command_line scans the options, then gathers
 * the files, and only then settles what depends on several options together. Bad input comes back
 * as an action with a message; nothing here prints or exits. Whether the files exist is not looked
 * at here.
 */
#include "apps/convert_options.h"

#include <getopt.h>

#include <charconv>

namespace bmp16 {
namespace {

// A plain aggregate, so that the tables below can be constexpr brace lists. The name is a view of
// a string literal, which lives as long as the program, so nothing is copied or freed.
template <typename T>
struct Named {
  std::string_view name;
  T value;
};

constexpr Named<PaletteChoice> kPalettes[] = {
    {"standard", PaletteChoice::kStandard},
    {"optimized", PaletteChoice::kOptimized},
    {"best", PaletteChoice::kBest},
};
constexpr Named<DitherChoice> kDithers[] = {
    {"none", DitherChoice::kNone},
    {"normal", DitherChoice::kNormal},
    {"reduced", DitherChoice::kReduced},
};
// Both spellings of grey give the same value. Green is the half-bright one, equal to #008000,
// while red and blue are at full strength: #0f0 is needed for full green.
constexpr Named<std::array<std::uint8_t, 3>> kColours[] = {
    {"white", {255, 255, 255}}, {"black", {0, 0, 0}},   {"grey", {128, 128, 128}}, {"gray", {128, 128, 128}},
    {"red", {255, 0, 0}},       {"green", {0, 128, 0}}, {"blue", {0, 0, 255}},
};
constexpr Named<OutputFormat> kFormats[] = {
    {"png", OutputFormat::kPng},
    {"bmp", OutputFormat::kBmp},
};

// A linear search from the top, by exact and case-sensitive comparison: "red" is found, "Red" is
// not. The array is taken by reference so that its length N is deduced and no table needs an end
// marker. No match gives an empty optional, which callers turn into their own error or next
// attempt.
template <typename T, std::size_t N>
std::optional<T> find_named(const Named<T> (&table)[N], std::string_view name) {
  for (const Named<T>& n : table) {
    if (n.name == name) return n.value;
  }
  return std::nullopt;
}

// Joins the names in table order for an error message: kDithers gives "none, normal, reduced". The
// separator goes before each name but the first, which is what the test for an empty string
// decides.
template <typename T, std::size_t N>
std::string names_of(const Named<T> (&table)[N]) {
  std::string s;
  for (const Named<T>& n : table) s += (s.empty() ? "" : ", ") + std::string(n.name);
  return s;
}

// Sets `target` to the value named `name` in `table`; false with `error`
// set when no entry has that name.
template <typename T, std::size_t N>
bool choose(const Named<T> (&table)[N], std::string_view option, std::string_view name, T& target, std::string& error) {
  // The target is written only on a match, so a failed lookup leaves the option as it was.
  if (std::optional<T> v = find_named(table, name)) {
    target = *v;
    return true;
  }
  error = std::string(option) + ": '" + std::string(name) + "' is not one of " + names_of(table);
  return false;
}

// The value 0 to 15 of a hexadecimal digit in either case, so 'f' and 'F' both give 15; -1 for any
// other character, which the caller must test before using the result in arithmetic.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Names are tried first, because a name may have the length of a short colour: "blue" has four
// characters like #rgb. A word such as "pink" passes the length test and is then refused for
// lacking the '#'.
std::optional<std::array<std::uint8_t, 3>> parse_colour(std::string_view text) {
  if (std::optional<std::array<std::uint8_t, 3>> named = find_named(kColours, text)) return named;
  // This must come before any indexing: it keeps text[0] from being read in an empty view, and it
  // fixes the digit count at exactly 3 or 6 for the loops below.
  if (text.size() != 4 && text.size() != 7) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  const std::size_t digits = text.size() == 4 ? 1 : 2;
  std::array<std::uint8_t, 3> c{};
  for (std::size_t i = 0; i < 3; ++i) {
    int v = 0;
    for (std::size_t d = 0; d < digits; ++d) {
      // The 1 skips the '#'. In #rrggbb the second digit of blue (i = 2, d = 1) is at 1 + 2 * 2 +
      // 1 = 6, the last character; in #rgb blue is at 1 + 2 = 3.
      const int h = hex_digit(text[1 + i * digits + d]);
      if (h < 0) return std::nullopt;
      v = v * 16 + h;
    }
    // A single digit stands for itself doubled, and 16v + v is 17v: #f80 gives 255, 136, 0, the
    // same as #ff8800. Both forms stay within 0 to 255, so the cast loses nothing.
    c[i] = static_cast<std::uint8_t>(digits == 1 ? v * 17 : v);
  }
  return c;
}

// A const pointer at namespace scope would be private to this source, but the extern declaration
// in the header gives this one and the help text external linkage. That header must therefore stay
// included above.
const char* const kConvertUsage = "usage: bmp16-convert [OPTIONS] FILE...\n";

// The defaults told here are set elsewhere, by the initialisers of ConvertOptions and by the
// palette rule in parse_command_line. A change to either has to be made in this text too.
const char* const kConvertHelp =
    "Converts pictures to 16 colours of the bmp16 viewer's screen (each from its\n"
    "18-bit range), and writes each as a 4-bit PNG or BMP file. It reads BMP,\n"
    "PNG, JPEG, GIF, WebP, TIFF and HEIF/AVIF pictures of any size.\n"
    "\n"
    "By default the 16 colours and the drawing are chosen for each picture to\n"
    "come as close to it as the screen can (-p best). With -p standard or\n"
    "optimized the conversion is the viewer's own run instead, with the answers\n"
    "to its questions taken from the options: every pixel and every palette\n"
    "colour of the output is the one the viewer shows. A bitmap the viewer takes\n"
    "(640 pixels wide, 4, 8, 24 or 32 bits per pixel) is read by the viewer\n"
    "itself. A 4-bit picture is always shown in its own colours and, with the\n"
    "viewer's palettes, a 32-bit one always gets the standard palette: the\n"
    "options that do not apply are taken and have no effect.\n"
    "\n"
    "Every other picture is fitted to the screen: turned upright as its\n"
    "orientation tag says, its colours taken to sRGB through its ICC profile,\n"
    "and scaled, keeping its proportions, to the largest size that fits in\n"
    "640 x 480; the output is 640 wide and as high as the scaled picture, a\n"
    "narrower picture centred between black bars. A whole-number enlargement\n"
    "(320 x 200 doubled, a 16 x 16 sprite thirty times) repeats each pixel, so\n"
    "pixel art stays sharp; any other scale is filtered in linear light.\n"
    "Transparent pixels are put on white, an animation gives its first frame\n"
    "(with a warning). The viewer's palettes see the fitted picture as a\n"
    "24-bit bitmap of 640 pixels' width, exactly as if it had been given one.\n"
    "A picture of more than 100 megapixels is refused from its header alone.\n"
    "\n"
    "Options:\n"
    "  -p, --palette best|standard|optimized\n"
    "                      the 16 colours. best (the default): 16 colours of the\n"
    "                      screen's range chosen together with the drawing, which\n"
    "                      is its own (not the viewer's), against a model of\n"
    "                      seeing: colours mix as light, lightness is seen finer\n"
    "                      than colour; a picture of at most 16 screen colours\n"
    "                      comes out exactly. On bench/quality's 18 pictures a\n"
    "                      little closer than pngquant 16 (0.91 to 0.98 of its\n"
    "                      figures on five measures), closer than ImageMagick,\n"
    "                      gifsicle and pnmquant; for 8-, 24- and 32-bit\n"
    "                      pictures; every row is drawn. standard: the viewer's\n"
    "                      standard palette; optimized: the viewer's palette\n"
    "                      optimized for the picture. With --screen or -d and no\n"
    "                      -p, the default is standard\n"
    "  -d, --dither none|normal|reduced\n"
    "                      with the viewer's palettes: nearest colour per pixel,\n"
    "                      or error diffusion with normal or reduced bleeding\n"
    "                      (default: normal). With -p best: none draws its\n"
    "                      palette (chosen for that) without dither, each pixel\n"
    "                      its nearest colour (flat graphics, pixel art); normal\n"
    "                      and reduced both give its own dithered drawing\n"
    "  -o, --output PATH   the output file (one FILE only; - is standard output),\n"
    "                      or an existing directory to write the outputs into;\n"
    "                      default: beside each FILE, as NAME-16.png or NAME-16.bmp\n"
    "  -F, --format png|bmp\n"
    "                      the output's format (default: from the output's name,\n"
    "                      else png). png: indexed, 4 bits per pixel; bmp: 4-bit,\n"
    "                      uncompressed, which the viewer shows with the same\n"
    "                      colours and pixels\n"
    "  -f, --force         replace output files that exist (never a FILE itself)\n"
    "      --screen        write the whole 640x480 screen as the viewer leaves it\n"
    "                      after drawing: swatch row, console text and picture,\n"
    "                      as if it had been started in the folder of FILE (the\n"
    "                      viewer's palettes only). A FILE not named .bmp is\n"
    "                      shown as the bitmap it becomes, FILE.bmp, in the\n"
    "                      folder's listing and typed at the prompt\n"
    "      --fill          fitted pictures fill the whole 640x480, what is left\n"
    "                      over cut away evenly (default: the whole picture)\n"
    "      --background COLOUR\n"
    "                      under transparent pixels: #rrggbb, #rgb, white,\n"
    "                      black, grey, red, green or blue (default: white)\n"
    "  -j, --jobs N        convert N files at once (default: one per processor)\n"
    "  -q, --quiet         no progress bar\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Without --screen the output is the picture alone: 640 pixels wide and as\n"
    "many rows as the picture covers on the screen (its height, at most 480: a\n"
    "taller picture shows its top 480 rows). The viewer's error diffusion never\n"
    "draws the top row (the screen keeps the swatch row's colours there):\n"
    "the file repeats the second row in it, so the picture keeps its height.\n"
    "A picture of which the viewer draws no row (height 0 or negative, or one\n"
    "row with diffusion) gives no file without --screen.\n"
    "\n"
    "A file the viewer refuses gets the viewer's own message on standard error\n"
    "(bmp16-convert: NAME: MESSAGE), one that no decoder reads\n"
    "\"NAME: not a picture it can read (REASON)\"; the other files are still\n"
    "converted. A file\n"
    "the viewer shows but probably not as its maker meant (compression, a\n"
    "negative height, an unusual header size) is converted as the viewer shows\n"
    "it, with a warning. Outputs are written whole or not at all. A progress bar\n"
    "is shown on standard error when it is a terminal and there are several files.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 for a\n"
    "usage error.\n"
    "\n"
    "Examples:\n"
    "  bmp16-convert photo.bmp                 writes photo-16.png\n"
    "  bmp16-convert -o out/ -j 8 pictures/*.bmp\n"
    "  bmp16-convert -p optimized -d reduced -o sprite.bmp sprite-source.bmp\n"
    "  bmp16-convert portrait.jpg              a 3000x4000 photograph: 360x480\n"
    "                                          between bars, in portrait-16.png\n";

// Repeated options are allowed and the last one wins. The first error ends the scan. getopt_long
// keeps its state in globals, so two threads must not call this at once.
CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  ConvertOptions& o = cl.options;
  // Returns a copy of the whole result, so each failure is a single return statement. The message
  // is taken by value, which makes it fine to pass cl.error itself.
  auto usage_error = [&cl](std::string message) {
    cl.action = CommandLine::Action::kUsageError;
    cl.error = std::move(message);
    return cl;
  };
  // Codes for the options that have no short letter. Starting at 1000 puts them above every
  // character code, so they cannot collide with a letter in the switch, and the default case uses
  // the same bound to recognise letters.
  enum { kScreenOption = 1000, kVersionOption, kFillOption, kBackgroundOption };
  // With a null flag, getopt_long returns the last field, so a long option and its short letter
  // reach the same case. The row of zeros ends the table and must stay last.
  static const option kLong[] = {
      {"palette", required_argument, nullptr, 'p'}, {"dither", required_argument, nullptr, 'd'},
      {"output", required_argument, nullptr, 'o'},  {"format", required_argument, nullptr, 'F'},
      {"force", no_argument, nullptr, 'f'},         {"screen", no_argument, nullptr, kScreenOption},
      {"jobs", required_argument, nullptr, 'j'},    {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, kVersionOption},
      {"fill", no_argument, nullptr, kFillOption},  {"background", required_argument, nullptr, kBackgroundOption},
      {nullptr, 0, nullptr, 0},
  };
  // The values alone cannot tell a default from the same choice typed out, and the palette rule
  // after the loop depends on that difference.
  bool palette_given = false, dither_given = false;
  // Setting 1 would not be enough: an earlier call may have returned in the middle of a cluster
  // such as -hq, and only 0 makes glibc drop that position too.
  optind = 0;  // glibc: start afresh
  opterr = 0;  // the messages are ours
  for (;;) {
    // The leading ':' makes a missing value come back as ':' instead of '?', so the two errors can
    // be worded apart.
    const int c = getopt_long(argc, argv, ":p:d:o:F:fj:qh", kLong, nullptr);
    if (c == -1) break;
    // optarg is null for options without a value, and a string_view must not be built from a null
    // pointer.
    const std::string_view value = optarg ? optarg : "";
    switch (c) {
      case 'p':
        if (!choose(kPalettes, "--palette", value, o.palette, cl.error)) return usage_error(cl.error);
        palette_given = true;
        break;
      case 'd':
        if (!choose(kDithers, "--dither", value, o.dither, cl.error)) return usage_error(cl.error);
        dither_given = true;
        break;
      case 'F':
        // emplace gives the optional a value for choose to write into. A failed lookup leaves it
        // set, but the result is then a usage error.
        if (!choose(kFormats, "--format", value, o.format.emplace(), cl.error)) return usage_error(cl.error);
        break;
      case 'o':
        if (value.empty()) return usage_error("--output: the path is empty");
        o.output = std::string(value);
        break;
      case 'f': o.force = true; break;
      case kScreenOption: o.screen = true; break;
      case kFillOption: o.fill = true; break;
      case kBackgroundOption:
        if (std::optional<std::array<std::uint8_t, 3>> colour = parse_colour(value)) {
          o.background = *colour;
        } else {
          return usage_error("--background: '" + std::string(value) + "' is not #rrggbb, #rgb or one of " +
                             names_of(kColours));
        }
        break;
      case 'j': {
        int n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be a number: "8x" stops before the end, an empty value and one too
        // large for int set ec, and "-1" parses but falls below 1. A 0 is refused as well,
        // although 0 in ConvertOptions stands for one job per processor; leaving out -j is the way
        // to get that.
        if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 1024) {
          return usage_error("--jobs: '" + std::string(value) + "' is not a number from 1 to 1024");
        }
        o.jobs = n;
        break;
      }
      case 'q': o.quiet = true; break;
      // Help and version return at once, so later arguments are not checked and no FILE is needed.
      // A bad option before them is still reported first.
      case 'h': cl.action = CommandLine::Action::kHelp; return cl;
      case kVersionOption: cl.action = CommandLine::Action::kVersion; return cl;
      case ':':
        // getopt_long has already stepped past the option, so the previous argument is the option
        // as it was typed.
        return usage_error(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        // For an unknown short option optopt holds the letter, which names the culprit inside a
        // cluster such as -fx. For an unknown long option it is 0, and the text comes from argv
        // instead.
        if (optopt != 0 && optopt < kScreenOption) return usage_error(std::string("unknown option -") + static_cast<char>(optopt));
        return usage_error(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // By default getopt_long moves the operands behind the options, so files and options may be
  // mixed on the command line and all files are found from optind on.
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.files.empty()) return usage_error("no FILE given");
  if (o.output == "-" && o.files.size() > 1) return usage_error("--output -: only one FILE can go to standard output");
  // The screen and the viewer's dithering come with the viewer's palettes.
  if (!palette_given && (o.screen || dither_given)) o.palette = PaletteChoice::kStandard;
  // Only an explicit -p best gets here together with --screen, since the line above has already
  // replaced the default.
  if (o.screen && o.palette == PaletteChoice::kBest) {
    return usage_error("--screen: the viewer's screen has no best palette; use -p standard or optimized");
  }
  return cl;
}

// Each answer is worked out on its own. With -p best and -d reduced, reduced_bleeding is true
// while diffusion is false.
ViewerAnswers viewer_answers(const ConvertOptions& o) {
  ViewerAnswers a;
  a.optimized_palette = o.palette == PaletteChoice::kOptimized;
  a.diffusion = o.dither != DitherChoice::kNone && o.palette != PaletteChoice::kBest;
  a.reduced_bleeding = o.dither == DitherChoice::kReduced;
  return a;
}

}  // namespace bmp16
