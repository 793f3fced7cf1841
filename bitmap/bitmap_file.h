// Read-only access to the one bitmap file of a run.
//
// The file is opened without ever being created or written. Reads that reach
// the end of the file fill the rest of their destination with zero bytes.
// Besides a file, the bytes can be a bitmap made in memory (bmp16-convert's
// fitted pictures), read the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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
  // Reads `bytes` as the file named `name` (its name on disk).
  void open_memory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& name);
  // Opens the very file that `other` has open (no name is looked up again:
  // a file renamed or replaced since is still the one read), or the same
  // bytes in memory. Returns 0, or `other`'s failure code when it is not open.
  std::int16_t open_same(const BitmapFile& other);
  void close();
  bool is_open() const { return fd_ >= 0 || memory_ != nullptr; }
  // The result of the last open (0 when it opened).
  std::int16_t open_code() const { return open_code_; }
  // The open file's descriptor (-1 for bytes in memory or no file): a
  // decoder of other formats reads the same file through it.
  int descriptor() const { return fd_; }
  // The device and inode of the open file, as the system numbers them.
  struct Identity {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const Identity&) const = default;
  };
  std::optional<Identity> identity() const;
  // The file's size in bytes when it was opened.
  std::int64_t size() const { return size_; }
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
  std::shared_ptr<const std::vector<std::uint8_t>> memory_;
  Identity identity_;
  std::int16_t open_code_ = 0;
  std::int16_t open_file(const std::filesystem::path& directory, const std::string& name);
  bool read_directly(std::uint8_t* dest, std::size_t count);
  bool fill_ahead(std::size_t count);
};

}  // namespace bmp16
