/*
 * Takes a bitmap from file name to accepted header, reporting each step on the console. The checks
 * run in a fixed order (opening, signature, width, bit count), and each failing one ends the run,
 * so the code after it relies on end_program and fail not returning. The program's own values go
 * into the header only after the last check; close_bitmap later uses them to tell whether there is
 * anything to close.
 */
#include "bitmap/open_bitmap.h"

#include "base/int_width.h"
#include "bitmap/row_source.h"
#include "screen/console.h"
#include "screen/failure_codes.h"

namespace bmp16 {

// The shift needs a bit count that is not negative; open_bitmap calls this after narrowing it to
// 4, 8, 24 or 32.
std::int32_t palette_colour_count(const BitmapHeader& h) {
  if (h.BitCount > 8) return 0;
  std::int32_t n = std::int32_t{1} << h.BitCount;
  // The comparison is signed, so a stored 0xFFFFFFFF counts as less than n and gives -1, while 300
  // at 8 bits leaves 256.
  if (h.ColourCount != 0 && h.ColourCount < n) n = wrap16(h.ColourCount);
  return n;
}

void open_bitmap(BitmapInput& p, Console& con, const std::filesystem::path& directory, const std::string& name,
                 const BitmapFile* opened) {
  constexpr std::int16_t kFileNumber = 1;  // the lowest free file number: the run opens one file

  p.ErrorCode = opened ? p.file.open_same(*opened) : p.file.open(directory, name);
  if (p.ErrorCode != 0) {
    con.print_text("Error", false);
    con.print_number(p.ErrorCode, false);
    con.print_text("while opening '" + name + "'", true);
    con.wait_key();
    con.end_program(0);
  }

  std::array<std::uint8_t, kHeaderBytes> bytes{};
  p.file.seek(0);
  if (!p.file.read(bytes.data(), bytes.size())) con.fail(kDeviceIoError, "open_bitmap");
  BitmapHeader& h = p.header;
  h = parse_bitmap_header(bytes);

  con.print_text("--- " + name + " ---", true);
  if (!has_bitmap_signature(h)) {
    con.print_text("Invalid .BMP file", true);
    con.end_program(0);
  }

  con.print_number(h.Width, false);
  con.print_text("x", false);
  con.print_number(h.Height, false);
  con.print_text("x", false);
  con.print_number(h.BitCount, true);
  if (h.Width != kPictureWidth) {
    con.print_text("For now only 640 pixels width is supported.", true);
    con.end_program(0);
  }
  if (h.BitCount != 4 && h.BitCount != 8 && h.BitCount != 24 && h.BitCount != 32) {
    con.print_text("Unsupported Bpp", true);
    con.end_program(0);
  }

  const std::int32_t n = palette_colour_count(h);
  if (h.BitCount <= 8) {
    con.print_text("Colors on palette: ", false);
    con.print_number(n, true);
  } else {
    std::string bits = format_number(h.BitCount);
    bits.pop_back();  // the bit count as text has its sign position but no trailing blank
    con.print_text("Colors: " + bits + "k", true);
  }
  // From here bitmap_is_open holds, as the signature has already been checked.
  h.FileHandle = kFileNumber;
  h.ColourCount = n;
}

void close_bitmap(BitmapInput& p) {
  if (!bitmap_is_open(p.header)) return;
  p.file.close();
  // FileHandle keeps its value; the blanked signature alone makes bitmap_is_open false.
  p.header.Signature = {' ', ' '};
}

}  // namespace bmp16
