// All program-wide state of one run of the viewer, in one place. A run
// starts from a fresh Program, so the viewer can run many times in one
// process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "bitmap/open_bitmap.h"
#include "palette/build_palette.h"
#include "palette/nearest_search.h"
#include "screen/console.h"
#include "screen/file_list.h"

namespace bmp16 {

struct Program {
  Program(ScreenBackend& backend, std::filesystem::path dir) : console(backend), directory(std::move(dir)) {}

  Console console;
  std::filesystem::path directory;  // where the run lists and opens files
  // A listing of the directory read beforehand, shown instead of reading it
  // again: a batch shows each picture of a folder with the folder as it was
  // before the batch wrote anything. Read-only, so runs may share it.
  const Listing* ready_listing = nullptr;
  // A file opened beforehand (or a bitmap in memory), read in place of the
  // file the name opens: bmp16-convert reads each input from the one
  // descriptor it opened and checked. The name is still shown.
  const BitmapFile* ready_file = nullptr;

  // Owned by the driver.
  std::string FileName;
  RenderOptions options = 0;
  std::int16_t ReducedBleeding = 0;  // -1 for reduced bleeding
  bool picture_drawn = false;  // the run has drawn the picture and closed the file

  // Bitmap input: the file and its header.
  BitmapInput bitmap;

  // Written only by the palette phase, read by the renderer.
  PaletteTables palette;

  // The nearest-colour search the stages take (tests ask for the baseline).
  SearchForm search_form = SearchForm::kFastest;
};

}  // namespace bmp16
