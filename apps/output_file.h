// An output file written all or nothing: either the whole new file, or, when
// anything fails on the way (a full disk, a failed write, a failed close),
// the old file exactly as it was, or no file when there was none.
//
// A regular file is written as a new file beside it, in the same folder,
// which takes the old one's place in one rename once it is complete. A name
// that does not exist yet gets a file with no name in that folder, named in
// one step once it is complete (or, where the system has no such files, a
// new file beside it, renamed). Anything else, such as /dev/null, a pipe or a
// terminal, has no old contents to keep and is written directly.
//
//   OutputFile out;
//   if (!out.open(path, error) || !out.write(data, size, error) || !out.commit(error)) ... report error
//
// An OutputFile that is destroyed before commit() succeeded removes what it wrote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bmp16 {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the output to `path`; false with the system's reason in `error`.
  bool open(const std::string& path, std::string& error);
  // The descriptor to write to, -1 when not open.
  int fd() const { return fd_; }
  // Writes all `size` bytes; false with the reason in `error`.
  bool write(const void* data, std::size_t size, std::string& error);
  // Ends the output: the new file takes the place of the old one. False with
  // the reason in `error`: the old file is then untouched and the new one gone.
  bool commit(std::string& error);

 private:
  void discard();

  int fd_ = -1;
  std::string target_;     // the file the output replaces
  std::string temporary_;  // the new file beside it; empty when written directly
  bool unnamed_ = false;   // the new file has no name until commit() gives it one
};

// The whole of `contents` as the file `path`, all or nothing.
bool write_output_file(const std::string& path, std::string_view contents, std::string& error);

}  // namespace bmp16
