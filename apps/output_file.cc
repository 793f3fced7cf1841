#include "apps/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace bmp16 {
namespace {

std::string system_error(int err) { return std::strerror(err); }

// A symbolic link is followed, so that its target is replaced and the link stays a link.
std::string file_behind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

// A name for the new file beside `target` that no file has: hidden, and
// saying what it will become should a crash leave it behind.
int create_beside(const std::string& target, std::string& temporary) {
  const std::filesystem::path t(target);
  std::string base = t.filename().string().substr(0, 200);  // room for the rest within a name's 255 bytes
  const auto stamp = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = (t.parent_path() / ("." + base + "." + std::to_string(::getpid()) + "-" +
                                    std::to_string((stamp + static_cast<unsigned long>(attempt)) % 1000000) + ".tmp"))
                    .string();
    // 0666 less the umask: the mode a file created by open() gets.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int open_directly(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  target_ = file_behind(path);
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A device, a pipe, a terminal: nothing to keep, so written as it is.
    fd_ = open_directly(target_);
    if (fd_ < 0) error = system_error(errno);
    return fd_ >= 0;
  }
  // Replacing a file takes leave to write it, as writing over it would.
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = system_error(errno);
    return false;
  }
  fd_ = create_beside(target_, temporary_);
  if (fd_ < 0) {
    const int err = errno;
    temporary_.clear();
    // A file that may be written in a folder that may not: the only way
    // left is to write over it in place.
    if (err == EACCES && exists && (fd_ = open_directly(target_)) >= 0 && ::ftruncate(fd_, 0) == 0) return true;
    discard();
    error = system_error(err);
    return false;
  }
  if (exists) {
    // The new file keeps the old one's permissions and, where the system
    // allows it, its owner.
    (void)::fchmod(fd_, old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)::fchown(fd_, old.st_uid, old.st_gid);
  }
  return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string& error) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = system_error(errno);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = system_error(EBADF);
    return false;
  }
  // A file system may report a failed write only when the file is closed.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = system_error(errno);
    discard();
    return false;
  }
  if (temporary_.empty()) return true;
  // An old file is swapped with the new one and then removed, rather than
  // renamed over: ext4 forces the data of a file renamed over another to
  // disk (so that a crash cannot leave an empty file), which cost several
  // times the swap (docs/performance.md). The same all or nothing.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary_.c_str());  // now the old file
    temporary_.clear();
    return true;
  }
  // No old file, or a file system that cannot swap.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = system_error(errno);
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

bool write_output_file(const std::string& path, std::string_view contents, std::string& error) {
  OutputFile out;
  return out.open(path, error) && out.write(contents.data(), contents.size(), error) && out.commit(error);
}

}  // namespace bmp16
