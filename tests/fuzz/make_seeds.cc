// make_seeds DIR [convert]: writes a small seed corpus for fuzz_viewer into
// DIR, one file per seed in the target's input layout (key count, keys, file
// bytes); with `convert`, the same pictures for fuzz_convert (an options
// byte, the file bytes), the options taken from the keys.
// Every bitmap is only a few rows high so that the fuzzer's runs stay fast.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/bmp_builder.h"

namespace {

namespace fx = bmp16::testing;

fx::Rgb colour_at(int x, int row) {
  return {static_cast<std::uint8_t>(x * 255 / 639), static_cast<std::uint8_t>(row * 90),
          static_cast<std::uint8_t>((x * 3 + row * 50) & 0xFF)};
}

fx::BmpLayout picture(std::uint16_t bits, int rows, int table_entries) {
  fx::BmpLayout bmp;
  bmp.height = rows;
  bmp.bits_per_pixel = bits;
  for (int i = 0; i < table_entries; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 31)});
  }
  auto index_at = [table_entries](int x, int row) {
    return static_cast<std::uint8_t>((x / 8 + row * 5) % (table_entries > 0 ? table_entries : 16));
  };
  switch (bits) {
    case 4: bmp.pixels = fx::rows_4bit(rows, index_at); break;
    case 8: bmp.pixels = fx::rows_8bit(rows, index_at); break;
    case 24: bmp.pixels = fx::rows_24bit(rows, colour_at); break;
    default: bmp.pixels = fx::rows_32bit(rows, colour_at); break;
  }
  return bmp;
}

bool for_convert = false;

// fuzz_convert's options byte for the viewer's answers (no answers: the
// best palette); each seed also gets a few of the other bits, by its name.
std::uint8_t convert_options(const std::string& keys, const std::string& name) {
  std::uint8_t palette = 2, dither = 1;
  if (!keys.empty()) palette = keys[0] == 'O' || keys[0] == 'o' ? 1 : 0;
  if (keys.size() > 1) dither = keys[1] == 'N' || keys[1] == 'n' ? 0 : keys.size() > 2 && (keys[2] == 'R' || keys[2] == 'r') ? 2 : 1;
  const std::size_t h = std::hash<std::string>{}(name);
  return static_cast<std::uint8_t>(palette | dither << 2 | (h & 0xF0));  // format, screen, an old output, --force
}

// `crowded`: the run's directory holds many more bitmaps (the listing fills
// the console).
void write_seed(const std::filesystem::path& dir, const std::string& name, const std::string& keys,
                const std::vector<std::uint8_t>& file, bool crowded = false) {
  std::vector<std::uint8_t> bytes;
  if (for_convert) {
    bytes.push_back(convert_options(keys, name));
    bytes.insert(bytes.end(), file.begin(), file.end());
    fx::write_file(dir / name, bytes);
    return;
  }
  bytes.push_back(static_cast<std::uint8_t>(keys.size() | (crowded ? 0x80u : 0u)));
  bytes.insert(bytes.end(), keys.begin(), keys.end());
  bytes.insert(bytes.end(), file.begin(), file.end());
  fx::write_file(dir / name, bytes);
}

void write_seed(const std::filesystem::path& dir, const std::string& name, const std::string& keys,
                const fx::BmpLayout& bmp, bool crowded = false) {
  write_seed(dir, name, keys, fx::build_bmp(bmp), crowded);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "convert")) {
    std::fprintf(stderr, "usage: make_seeds DIR [convert]\n");
    return 1;
  }
  for_convert = argc == 3;
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    write_seed(dir, "4bit", "", picture(4, 4, 16));
    write_seed(dir, "8bit-standard", "SN", picture(8, 4, 256));
    write_seed(dir, "8bit-optimized", "ON", picture(8, 4, 256));
    write_seed(dir, "8bit-optimized-diffusion", "ODN", picture(8, 4, 256));
    write_seed(dir, "8bit-small-table-reduced", "SDR", picture(8, 3, 20));
    write_seed(dir, "24bit-standard", "SN", picture(24, 3, 0));
    write_seed(dir, "24bit-optimized-diffusion", "ODN", picture(24, 3, 0));
    write_seed(dir, "24bit-optimized-reduced", "ODR", picture(24, 2, 0));
    write_seed(dir, "32bit-diffusion", "SDN", picture(32, 2, 0));
    write_seed(dir, "32bit-optimized", "ON", picture(32, 2, 0));
    write_seed(dir, "32bit-diffusion-reduced", "SDR", picture(32, 3, 0));

    // Keys beyond the answers: wrong letters that are asked again, lower
    // case, a key typed ahead of a key wait, a key pending when a 24-bit
    // row is about to be drawn.
    write_seed(dir, "4bit-key-ahead", "x", picture(4, 2, 16));
    write_seed(dir, "8bit-wrong-letters-extra-key", "xsQnz", picture(8, 2, 256));
    write_seed(dir, "24bit-key-while-drawing", "odrx", picture(24, 2, 0));

    // Taller than the rows stored: the rest of the picture reads as zeros.
    fx::BmpLayout tall = picture(24, 1, 0);
    tall.height = 480;
    write_seed(dir, "24bit-short-file", "ON", tall);
    fx::BmpLayout tall8 = picture(8, 1, 256);
    tall8.height = 480;
    write_seed(dir, "8bit-short-file", "ODN", tall8);

    // The optimizers' progress lines on the last console rows, where each
    // line scrolls the console.
    write_seed(dir, "crowded-8bit-optimized", "ODN", picture(8, 4, 256), true);
    write_seed(dir, "crowded-24bit-optimized", "ON", picture(24, 3, 0), true);

    // Heights the drawing takes as 32767 rows (low 16 bits 0x8000), and the
    // largest height, over a file of one stored row.
    for (std::uint16_t bits : {4, 8, 24, 32}) {
      fx::BmpLayout deep = picture(bits, 1, bits == 4 ? 16 : bits == 8 ? 256 : 0);
      deep.height = 0x7FFF8000;
      write_seed(dir, "deep-" + std::to_string(bits) + "bit", bits == 4 ? "" : "ODN", deep);
    }
    fx::BmpLayout highest = picture(8, 1, 256);
    highest.height = 2147483647;
    write_seed(dir, "8bit-highest", "ODR", highest);

    // Positions of the colour table and the rows that are not positive.
    fx::BmpLayout rows_before_start = picture(8, 1, 16);
    rows_before_start.pixel_offset = 0xFFFFFFFFu;
    write_seed(dir, "pixel-offset-negative", "SN", rows_before_start);
    // The builder would pad the information header to InfoSize bytes, so the
    // field is set in the built bytes.
    std::vector<std::uint8_t> table_past_2g = fx::build_bmp(picture(8, 1, 16));
    for (int i = 0; i < 4; ++i) table_past_2g[static_cast<std::size_t>(14 + i)] = i == 3 ? 0x7F : 0xFF;
    write_seed(dir, "info-size-largest", "SN", table_past_2g);

    // Files the viewer refuses after reading the header.
    fx::BmpLayout not_bm = picture(8, 1, 16);
    not_bm.signature = {'B', 'A'};
    write_seed(dir, "bad-signature", "", not_bm);
    fx::BmpLayout narrow = picture(8, 1, 16);
    narrow.width = 320;
    write_seed(dir, "bad-width", "", narrow);
    fx::BmpLayout sixteen = picture(8, 1, 16);
    sixteen.bits_per_pixel = 16;
    write_seed(dir, "bad-bit-count", "", sixteen);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
