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
#include "screen/console.h"
#include "screen/file_list.h"

namespace bmp16 {

// Option word bits.
using RenderOptions = std::int16_t;
constexpr RenderOptions kOptimizedPalette = 1;
constexpr RenderOptions kDiffusionDither = 2;

struct Program {
  Program(ScreenBackend& backend, std::filesystem::path dir) : console(backend), directory(std::move(dir)) {}

  Console console;
  std::filesystem::path directory;  // where the run lists and opens files
  // A listing of the directory read beforehand, shown instead of reading it
  // again: a batch shows each picture of a folder with the folder as it was
  // before the batch wrote anything. Read-only, so runs may share it.
  const Listing* ready_listing = nullptr;

  // Owned by the driver.
  std::string FileName;
  BitmapHeader header;
  RenderOptions options = 0;
  std::int16_t ReducedBleeding = 0;  // -1 for reduced bleeding
  bool picture_drawn = false;  // the run has drawn the picture and closed the file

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
};

}  // namespace bmp16
