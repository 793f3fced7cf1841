#include "apps/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace bmp16 {
namespace {

std::string system_error(int err) { return std::strerror(err); }

// A symbolic link is followed, so that its target is replaced and the link
// stays a link. `nothing_there`: no file, link or anything else has the name.
std::string file_behind(const std::string& path, bool& nothing_there) {
  struct stat st {};
  nothing_there = false;
  if (::lstat(path.c_str(), &st) != 0) {
    nothing_there = errno == ENOENT;
    return path;
  }
  if (!S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

std::string descriptor_path(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return path;
}

// A new file with no name yet in the folder of `target`, or -1 where the file
// system or the system cannot make one (or cannot name it later). The name
// is given in one step when the file is complete; it takes the folder's lock
// once, where a named temporary file takes it three times (create, swap,
// rename), which is what many conversions into one folder wait on.
int create_unnamed_beside(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::access(descriptor_path(fd).c_str(), F_OK) != 0) {  // no /proc: no way to name it
    ::close(fd);
    return -1;
  }
  return fd;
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
  unnamed_ = false;
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  bool nothing_there = false;
  target_ = file_behind(path, nothing_there);
  if (nothing_there && (fd_ = create_unnamed_beside(target_)) >= 0) {
    unnamed_ = true;
    return true;
  }
  struct stat old {};
  const bool exists = !nothing_there && ::stat(target_.c_str(), &old) == 0;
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
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away: for anyone else the new file stays
      // the writer's own, as a copy of the old one would be. Not a failure.
    }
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
  if (unnamed_) {
    // Named only when complete, and never over a file that appeared meanwhile.
    if (::linkat(AT_FDCWD, descriptor_path(fd_).c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = system_error(errno);
      discard();
      return false;
    }
    unnamed_ = false;
    const int fd = fd_;
    fd_ = -1;
    // A file system may report a failed write only when the file is closed:
    // then the name goes again, as there was no file before.
    if (::close(fd) != 0) {
      error = system_error(errno);
      ::unlink(target_.c_str());
      return false;
    }
    return true;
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
