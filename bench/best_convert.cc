// bmp16-best IN.ppm OUT.ppm
//
// The best palette and its drawing on a picture, for bench/quality until the
// conversion command is there to run them: reads a binary PPM 640 wide (at
// most its top 480 rows, what the screen shows), writes the 16-colour
// result as a PPM of the colours the screen shows.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "palette/best_palette.h"
#include "render/best_dither.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bmp16-best IN.ppm OUT.ppm\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  if (!in || magic != "P6" || maxval != 255 || width != 640 || height <= 0) {
    std::fprintf(stderr, "bmp16-best: %s: not a binary PPM 640 wide\n", argv[1]);
    return 1;
  }
  height = std::min(height, 480);
  in.get();
  std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  const bmp16::RgbPicture picture{rgb.data(), width, height};
  const bmp16::RegisterPalette palette = bmp16::choose_best_palette(picture);
  std::vector<std::uint8_t> shown(rgb.size());
  bmp16::draw_best_dither(picture, palette, [&](int y, const std::uint8_t* indices, const int*) {
    for (int x = 0; x < width; ++x) {
      const bmp16::RegisterColour& c = palette[indices[x]];
      std::uint8_t* p = &shown[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(bmp16::shown_component(c.red));
      p[1] = static_cast<std::uint8_t>(bmp16::shown_component(c.green));
      p[2] = static_cast<std::uint8_t>(bmp16::shown_component(c.blue));
    }
  });
  std::ofstream out(argv[2], std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(shown.data()), static_cast<std::streamsize>(shown.size()));
  if (!out) {
    std::fprintf(stderr, "bmp16-best: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
