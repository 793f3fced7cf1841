// An output file written all or nothing: either the whole new file, or, when
// anything fails on the way (a full disk, a failed write, a failed close),
// the old file exactly as it was, or no file when there was none.
//
// A regular file is written as a new file beside it, in the same folder,
// which takes the old one's place in one rename once it is complete; where
// no new file can be made there (a folder the user may not write), the old
// file is left alone and the output fails: writing over it in place would
// leave a cut file when the disk fills. A name that does not exist yet gets
// a file with no name in that folder, named in one step once it is complete
// (or, where the system has no such files, a new file beside it, renamed).
// A symbolic link is followed, so that its target is replaced and the link
// stays a link; a link that leads nowhere is replaced by the file.
//
// Anything else is never opened for writing, unless it is a device that
// keeps nothing (/dev/null, /dev/zero, /dev/full) or the caller takes
// streams (a pipe, a terminal: a text dump). It is opened without waiting
// (a pipe with no reader fails at once) and written directly.
//
//   OutputFile out;
//   if (!out.open(path, error) || !out.write(data, size, error) || !out.commit(error)) ... report error
//
// An OutputFile that is destroyed before commit() succeeded removes what it wrote.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace bmp16 {

// What an output may be written over.
struct OutputRules {
  // False: a name that exists in any form (a file, a link, a link that leads
  // nowhere, a pipe, a device) is refused, and so is one that appears
  // while the output is written.
  bool replace = true;
  // True: a pipe, a terminal or another character device found under the
  // name is written as it is (never a block device).
  bool streams = false;
};

// The message for an output refused because it exists and may not be replaced.
inline constexpr const char kOutputExists[] = "it exists (--force replaces it)";

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the output to `path`; false with the system's reason in `error`.
  bool open(const std::string& path, std::string& error, OutputRules rules = {});
  // The descriptor to write to, -1 when not open.
  int fd() const { return fd_; }
  // Writes all `size` bytes; false with the reason in `error`.
  bool write(const void* data, std::size_t size, std::string& error);
  // Ends the output: the new file takes the place of the old one. False with
  // the reason in `error`: the old file is then untouched and the new one gone.
  bool commit(std::string& error);

 private:
  void discard();
  bool open_existing_non_file(const struct stat& st, std::string& error);
  bool create_temporary(std::string& error);
  bool name_unnamed(std::string& error);
  bool put_in_place(std::string& error);
  void forget_temporary();

  OutputRules rules_;
  int fd_ = -1;
  std::string target_;     // the file the output replaces
  std::string temporary_;  // the new file beside it; empty when written directly
  bool unnamed_ = false;   // the new file has no name until commit() gives it one
  bool replacing_ = false; // the target was there: the new file swaps places with it
  int held_ = -1;          // the slot holding temporary_ for removal on a signal
};

// The whole of `contents` as the file `path`, all or nothing.
bool write_output_file(const std::string& path, std::string_view contents, std::string& error, OutputRules rules = {});

}  // namespace bmp16
