// Opening the bitmap, checking its header, and closing it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_header.h"

namespace bmp16 {

class Console;

// The bitmap of a run: its file, its header, and the failure code of the
// opening steps.
struct BitmapInput {
  BitmapFile file;
  BitmapHeader header;
  std::int16_t ErrorCode = 0;
};

// Opens `name` in `directory`, reads the header into bitmap.header and
// writes the header lines. Returns only when the file is open and the
// header accepted: an opening failure writes the "Error" line, waits for a
// key and ends the run; a refused header writes its message and ends the
// run at once (status 0). With `opened`, the file it has open is read
// instead (BitmapFile::open_same) and `name` is only shown: what a program
// that opened the file beforehand has checked is then what is read.
void open_bitmap(BitmapInput& bitmap, Console& console, const std::filesystem::path& directory, const std::string& name,
                 const BitmapFile* opened = nullptr);

// The palette colour count of an accepted header (the colour count line,
// and ColourCount from then on): 2^BitCount, or the header's ColourCount
// (low 16 bits) when that is nonzero and less; 0 above 8 bits.
std::int32_t palette_colour_count(const BitmapHeader& header);

// Closes the file once: blanks the signature, so a second call does nothing.
void close_bitmap(BitmapInput& bitmap);

}  // namespace bmp16
