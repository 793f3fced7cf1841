// Read-only access to the one bitmap file of a run.
//
// The file is opened without ever being created or written. Reads that reach
// the end of the file fill the rest of their destination with zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bmp16 {

class BitmapFile {
 public:
  BitmapFile() = default;
  BitmapFile(const BitmapFile&) = delete;
  BitmapFile& operator=(const BitmapFile&) = delete;
  ~BitmapFile() { close(); }

  // Opens `name` (relative to `directory` unless absolute) for reading.
  // When no entry of exactly that name exists, the entry of the same
  // directory whose name equals it ignoring ASCII case is opened instead
  // (the first in byte order). Anything but a regular file is refused.
  // Returns 0, or the failure code: 53 no such file, 76 no such directory,
  // 64 a name the system rejects, 67 too many open files, 70 held by
  // another program, 75 access refused or not a regular file, 57 a device
  // failure, 53 any other refusal (opening_code_posix.h). Never waits (a
  // pipe is refused without waiting for a writer).
  std::int16_t open(const std::filesystem::path& directory, const std::string& name);
  void close();
  bool is_open() const { return fd_ >= 0; }
  // The name of the entry last opened, as it is in its directory (its case
  // may differ from the name asked for); kept after close, empty until a
  // file has been opened.
  const std::string& name_on_disk() const { return name_on_disk_; }

  // Sets the byte position; later reads start there.
  void seek(std::int64_t offset) { position_ = offset; }
  // Reads `count` bytes at the position and moves past the bytes read; the
  // rest of `dest` becomes 0 where the file ends. False on a device failure.
  // Reads are served from a block read ahead of them (one system call per
  // block instead of one per row); a block that cannot be read is not
  // reported, the request itself is then read directly and reports it.
  bool read(std::uint8_t* dest, std::size_t count);
  // True when the position stands at or past the end of the file: every
  // further read gives only zero bytes.
  bool at_end() const { return position_ >= size_; }

 private:
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  // The bytes of the file from ahead_start_ on, as last read ahead.
  std::vector<std::uint8_t> ahead_;
  std::int64_t ahead_start_ = 0;
  std::string name_on_disk_;
  bool read_directly(std::uint8_t* dest, std::size_t count);
  bool fill_ahead(std::size_t count);
};

}  // namespace bmp16
