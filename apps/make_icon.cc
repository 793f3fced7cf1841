// bmp16-make-icon: the program's icon, drawn by the viewer itself: the
// 24-bit sample drawn with an optimized palette and error diffusion, and a
// square part of the screen it leaves, in its 16 colours. Smaller icons are
// that square reduced: each pixel the mean of the pixels it covers, shown
// in the nearest of the same 16 colours. tools/make-icons.sh runs it for
// every size the package installs (packaging/icons/).
//
//   bmp16-make-icon SAMPLES_DIR SIZE ICON.png     (SIZE 1..256)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/png_output.h"
#include "driver/viewer.h"
#include "palette/nearest_colour.h"
#include "screen/memory_screen.h"

namespace {

constexpr int kIconSize = 256;
// The peak, the sun's glow and the island's shore of the sample's sunset.
constexpr int kIconLeft = 352;
constexpr int kIconTop = 96;

// The square of `screen` reduced to `size` x `size` pixels at its top left
// corner, with the same registers.
std::unique_ptr<bmp16::Display> reduced(const bmp16::Display& screen, int size) {
  auto out = std::make_unique<bmp16::Display>();
  out->registers = screen.registers;
  bmp16::ScreenColours colours;
  for (int i = 0; i < bmp16::kRegisterCount; ++i) {
    const bmp16::Rgb6& r = screen.registers[static_cast<std::size_t>(i)];
    colours[static_cast<std::size_t>(i)] = {bmp16::eight_bit_component(r.red), bmp16::eight_bit_component(r.green),
                                            bmp16::eight_bit_component(r.blue)};
  }
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The source pixels whose left or top edge lies in this pixel.
      const int x0 = x * kIconSize / size, x1 = (x + 1) * kIconSize / size;
      const int y0 = y * kIconSize / size, y1 = (y + 1) * kIconSize / size;
      std::array<int, 3> sum{};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          const bmp16::Colour& c = colours[screen.pixel(kIconLeft + sx, kIconTop + sy)];
          sum[0] += c.red;
          sum[1] += c.green;
          sum[2] += c.blue;
        }
      }
      const int n = (x1 - x0) * (y1 - y0);
      auto mean = [n](int s) { return static_cast<std::int16_t>((s + n / 2) / n); };
      out->pixels[static_cast<std::size_t>(y * bmp16::kScreenWidth + x)] =
          static_cast<std::uint8_t>(bmp16::find_nearest_colour(colours, mean(sum[0]), mean(sum[1]), mean(sum[2])));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 4 ? std::atoi(argv[2]) : 0;
  if (size < 1 || size > kIconSize) {
    std::fputs("usage: bmp16-make-icon SAMPLES_DIR SIZE ICON.png   (SIZE 1..256)\n", stderr);
    return 2;
  }
  bmp16::MemoryScreen screen(*bmp16::parse_key_script("photo24\\nODN"));
  auto program = std::make_unique<bmp16::Program>(screen, argv[1]);
  const bmp16::RunEnd end = bmp16::run_viewer(*program);
  if (end.ending != bmp16::Ending::kProgramEnd || end.exit_status != 0) {
    std::fprintf(stderr, "bmp16-make-icon: the viewer did not draw %s/photo24.bmp\n", argv[1]);
    return 1;
  }
  const bmp16::Display& display = program->console.display();
  std::string error;
  const bool written = size == kIconSize
                           ? bmp16::write_display_part_png(argv[3], display, kIconLeft, kIconTop, size, size, error)
                           : bmp16::write_display_part_png(argv[3], *reduced(display, size), 0, 0, size, size, error);
  if (!written) {
    std::fprintf(stderr, "bmp16-make-icon: cannot write '%s': %s\n", argv[3], error.c_str());
    return 1;
  }
  return 0;
}
