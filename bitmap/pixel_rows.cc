#include "bitmap/pixel_rows.h"

#include <string_view>

#include "base/int_width.h"
#include "driver/program.h"
#include "screen/failure_codes.h"

namespace bmp16 {
namespace {

// Positions are formed counted from 1 in 32 bits, as the file format's
// offsets are, and refused when not positive; the byte offset is one less.
void seek_to_record(Program& p, std::int64_t offset_from_zero, std::string_view where) {
  std::int32_t position = wrap32(offset_from_zero + 1);
  if (position <= 0) p.console.fail(kBadRecordNumber, where);
  p.file.seek(std::int64_t{position} - 1);
}

void read_or_fail(Program& p, std::uint8_t* dest, std::size_t count, std::string_view where) {
  if (!p.file.read(dest, count)) p.console.fail(kDeviceIoError, where);
}

}  // namespace

void read_colour_table(Program& p, ColourTable& table) {
  seek_to_record(p, std::int64_t{14} + p.header.InfoSize, "read_colour_table");
  read_or_fail(p, table.data(), table.size(), "read_colour_table");
}

void seek_pixel_rows(Program& p) { seek_to_record(p, p.header.PixelOffset, "seek_pixel_rows"); }

void read_pixel_row(Program& p) {
  switch (p.header.BitCount) {
    case 4: read_or_fail(p, p.RowBuffer4.data(), p.RowBuffer4.size(), "read_pixel_row"); break;
    case 8: read_or_fail(p, p.RowBuffer8.data(), p.RowBuffer8.size(), "read_pixel_row"); break;
    case 24: read_or_fail(p, p.RowBuffer24.data(), p.RowBuffer24.size(), "read_pixel_row"); break;
    case 32: read_or_fail(p, p.RowBuffer32.data(), p.RowBuffer32.size(), "read_pixel_row"); break;
    default: break;
  }
}

std::size_t pixel_row_bytes(const Program& p) {
  switch (p.header.BitCount) {
    case 4: return p.RowBuffer4.size();
    case 8: return p.RowBuffer8.size();
    case 24: return p.RowBuffer24.size();
    case 32: return p.RowBuffer32.size();
    default: return 0;
  }
}

bool read_pixel_row_into(Program& p, std::uint8_t* row) { return p.file.read(row, pixel_row_bytes(p)); }

void fail_pixel_row_read(Program& p) { p.console.fail(kDeviceIoError, "read_pixel_row"); }

}  // namespace bmp16
