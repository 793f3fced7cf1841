// All program-wide state of one run of the viewer, in one place. A run
// starts from a fresh Program, so the viewer can run many times in one
// process.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_header.h"
#include "palette/colour.h"
#include "palette/nearest_colour.h"
#include "screen/console.h"

namespace bmp16 {

// Option word bits.
using RenderOptions = std::int16_t;
constexpr RenderOptions kOptimizedPalette = 1;
constexpr RenderOptions kDiffusionDither = 2;

struct Program {
  Program(ScreenBackend& backend, std::filesystem::path dir) : console(backend), directory(std::move(dir)) {}

  Console console;
  std::filesystem::path directory;  // where the run lists and opens files

  // Owned by the driver.
  std::string FileName;
  BitmapHeader header;
  RenderOptions options = 0;
  std::int16_t ReducedBleeding = 0;  // -1 for reduced bleeding

  // Bitmap input.
  BitmapFile file;
  std::int16_t ErrorCode = 0;
  std::array<std::uint8_t, 320> RowBuffer4{};
  std::array<std::uint8_t, 640> RowBuffer8{};
  std::array<std::uint8_t, 1920> RowBuffer24{};
  std::array<std::uint8_t, 2560> RowBuffer32{};

  // Written only by the palette phase, read by the renderer.
  ScreenColours ScreenPalette{};
  FileColours FilePalette{};
  ScreenIndices IndexMap{};

  // The nearest-colour search the stages take (tests ask for the baseline).
  SearchForm search_form = SearchForm::kFastest;
};

}  // namespace bmp16
