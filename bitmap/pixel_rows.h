// The pixel rows and colour table of the open bitmap file: the colour table
// in one read, and the pixel rows one whole row per read.
#pragma once

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_header.h"
#include "bitmap/row_source.h"

namespace bmp16 {

class Console;

// Failures end the run through `console`: a position that is not positive
// is failure 63, a device failure 57.
class FileRows : public RowSource {
 public:
  FileRows(BitmapFile& file, const BitmapHeader& header, Console& console)
      : file_(file), header_(header), console_(console) {}

  // The 1024 bytes right after the information header (byte 14 + InfoSize).
  void read_colour_table(ColourTable& table) override;
  // Positions the file at PixelOffset.
  void seek_pixel_rows() override;
  bool read_row(std::uint8_t* row) override;
  [[noreturn]] void fail_row_read() override;
  bool at_end() const override { return file_.at_end(); }

 private:
  BitmapFile& file_;
  const BitmapHeader& header_;
  Console& console_;
};

}  // namespace bmp16
