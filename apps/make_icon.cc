// bmp16-make-icon: the program's icon, made at build time by the viewer
// itself: the 24-bit sample drawn with an optimized palette and error
// diffusion, and a square part of the screen it leaves, in its 16 colours.
//
//   bmp16-make-icon SAMPLES_DIR ICON.png
#include <cstdio>
#include <memory>

#include "apps/png_output.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"

namespace {

constexpr int kIconSize = 256;
// The peak, the sun's glow and the island's shore of the sample's sunset.
constexpr int kIconLeft = 352;
constexpr int kIconTop = 96;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bmp16-make-icon SAMPLES_DIR ICON.png\n", stderr);
    return 2;
  }
  bmp16::MemoryScreen screen(*bmp16::parse_key_script("photo24\\nODN"));
  auto program = std::make_unique<bmp16::Program>(screen, argv[1]);
  const bmp16::RunEnd end = bmp16::run_viewer(*program);
  if (end.ending != bmp16::Ending::kProgramEnd || end.exit_status != 0) {
    std::fprintf(stderr, "bmp16-make-icon: the viewer did not draw %s/photo24.bmp\n", argv[1]);
    return 1;
  }
  std::string error;
  if (!bmp16::write_display_part_png(argv[2], program->console.display(), kIconLeft, kIconTop, kIconSize, kIconSize,
                                     error)) {
    std::fprintf(stderr, "bmp16-make-icon: cannot write '%s': %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
