#include "bitmap/pixel_rows.h"

#include <string_view>

#include "base/int_width.h"
#include "screen/console.h"
#include "screen/failure_codes.h"

namespace bmp16 {
namespace {

// Positions are formed counted from 1 in 32 bits, as the file format's
// offsets are, and refused when not positive; the byte offset is one less.
void seek_to_record(BitmapFile& file, Console& console, std::int64_t offset_from_zero, std::string_view where) {
  std::int32_t position = wrap32(offset_from_zero + 1);
  if (position <= 0) console.fail(kBadRecordNumber, where);
  file.seek(std::int64_t{position} - 1);
}

}  // namespace

void FileRows::read_colour_table(ColourTable& table) {
  seek_to_record(file_, console_, std::int64_t{14} + header_.InfoSize, "read_colour_table");
  if (!file_.read(table.data(), table.size())) console_.fail(kDeviceIoError, "read_colour_table");
}

void FileRows::seek_pixel_rows() { seek_to_record(file_, console_, header_.PixelOffset, "seek_pixel_rows"); }

bool FileRows::read_row(std::uint8_t* row) { return file_.read(row, pixel_row_bytes(header_.BitCount)); }

void FileRows::fail_row_read() { console_.fail(kDeviceIoError, "read_pixel_row"); }

}  // namespace bmp16
