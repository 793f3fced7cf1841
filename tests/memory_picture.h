// A picture in memory for the unit tests of the stages after open_bitmap:
// the bytes of a generated bitmap as their row source, its header as
// open_bitmap accepts it, and a console on the in-memory screen behind the
// progress hook. No file is written: the real file is the end-to-end tests'.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bitmap/open_bitmap.h"
#include "bitmap/row_source.h"
#include "palette/build_palette.h"
#include "palette/registers.h"
#include "render/render_picture.h"
#include "screen/console_progress.h"
#include "screen/memory_screen.h"
#include "screen/run_end.h"
#include "tests/bmp_builder.h"
#include "tests/console_text.h"

namespace bmp16 {
inline void PrintTo(const Colour& c, std::ostream* os) { *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")"; }
inline void PrintTo(const Rgb6& c, std::ostream* os) { *os << "(" << +c.red << ", " << +c.green << ", " << +c.blue << ")"; }
}  // namespace bmp16

namespace bmp16::testing {

// The bytes of a whole bitmap file, read as FileRows reads the file: from
// a byte position, zero bytes past the end. A position that is not positive
// ends the run as a failure would.
class MemoryRows : public RowSource {
 public:
  MemoryRows(std::vector<std::uint8_t> bytes, const BitmapHeader& header) : bytes_(std::move(bytes)), header_(header) {}

  void read_colour_table(ColourTable& table) override {
    seek(std::int64_t{14} + header_.InfoSize);
    read(table.data(), table.size());
  }
  void seek_pixel_rows() override { seek(header_.PixelOffset); }
  bool read_row(std::uint8_t* row) override {
    read(row, pixel_row_bytes(header_.BitCount));
    return true;
  }
  [[noreturn]] void fail_row_read() override { throw RunEnd{Ending::kFailure, 255}; }
  bool at_end() const override { return position_ >= static_cast<std::int64_t>(bytes_.size()); }

 private:
  void seek(std::int64_t offset) {
    if (offset < 0 || offset >= INT32_MAX) throw RunEnd{Ending::kFailure, 255};
    position_ = offset;
  }
  void read(std::uint8_t* dest, std::size_t count) {
    const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    const std::size_t there = position_ >= size ? 0 : std::min(count, static_cast<std::size_t>(size - position_));
    if (there > 0) std::memcpy(dest, bytes_.data() + position_, there);
    std::fill(dest + there, dest + count, std::uint8_t{0});
    position_ += static_cast<std::int64_t>(count);
  }

  std::vector<std::uint8_t> bytes_;
  const BitmapHeader& header_;
  std::int64_t position_ = 0;
};

class MemoryPicture {
 public:
  // `bmp` with the header accepted as open_bitmap accepts it and the
  // options stored; three lines stand on the console where open_bitmap
  // writes its own. `keys` is the key script (raw keys).
  explicit MemoryPicture(const BmpLayout& bmp, RenderOptions options = 0, std::string keys = "")
      : MemoryPicture(bmp, options, nullptr, std::move(keys)) {}
  // The same with the keyboard of `backend`.
  MemoryPicture(const BmpLayout& bmp, RenderOptions options, ScreenBackend& backend)
      : MemoryPicture(bmp, options, &backend, "") {}

 private:
  MemoryPicture(const BmpLayout& bmp, RenderOptions options, ScreenBackend* backend, std::string keys)
      : screen_(std::move(keys)),
        console(backend != nullptr ? *backend : screen_),
        progress_(console),
        rows_(build_bmp(bmp), header) {
    const std::vector<std::uint8_t> bytes = build_bmp(bmp);
    std::array<std::uint8_t, kHeaderBytes> head{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
    header = parse_bitmap_header(head);
    header.FileHandle = 1;
    header.ColourCount = palette_colour_count(header);
    header.Options = options;
    console.set_screen_mode();
    for (const char* line : {"--- t.bmp ---", "header", "colours"}) console.print_text(line, true);
  }

 public:
  // The palette phase, then the registers from its tables, as the driver does.
  void build_palette() {
    bmp16::build_palette(header, rows_, progress_, search, tables);
    load_registers(console, tables.ScreenPalette, tables.LoadedRegisters);
  }
  void render() {
    render_picture(header, tables, ReducedBleeding == 0 ? Bleeding::kNormal : Bleeding::kReduced, rows_, progress_,
                   search);
  }

  MemoryScreen& screen() { return screen_; }
  RowSource& rows() { return rows_; }
  Progress& progress() { return progress_; }
  // Console row `r` (1..30) without trailing blanks.
  std::string row(int r) const { return row_text(console, r); }

 private:
  MemoryScreen screen_;

 public:
  Console console;
  BitmapHeader header;
  PaletteTables tables;
  std::int16_t ReducedBleeding = 0;
  SearchForm search = SearchForm::kFastest;

 private:
  ConsoleProgress progress_;
  MemoryRows rows_;
};

}  // namespace bmp16::testing
