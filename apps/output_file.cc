#include "apps/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "apps/outputs_in_flight.h"

namespace bmp16 {
namespace {

std::string system_error(int err) { return std::strerror(err); }

std::string descriptor_path(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return path;
}

// The memory devices that keep nothing written to them (null, zero, full):
// writing there loses nothing, whatever the rules.
bool keeps_nothing(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 &&
         (minor(st.st_rdev) == 3 || minor(st.st_rdev) == 5 || minor(st.st_rdev) == 7);
}

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "it is a device, not a file";
  return "it is not a regular file";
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

// A name beside `target` for its new file: hidden, and saying what it will
// become should a crash leave it behind.
std::string name_beside(const std::string& target, int attempt) {
  const std::filesystem::path t(target);
  const std::string base = t.filename().string().substr(0, 200);  // room for the rest within a name's 255 bytes
  static std::atomic<unsigned long> serial{0};
  const auto stamp = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()) + serial++;
  return (t.parent_path() / ("." + base + "." + std::to_string(::getpid()) + "-" +
                             std::to_string((stamp + static_cast<unsigned long>(attempt)) % 1000000) + ".tmp"))
      .string();
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::forget_temporary() {
  release_output_name(held_);
  held_ = -1;
  temporary_.clear();
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  forget_temporary();
  unnamed_ = false;
  replacing_ = false;
}

bool OutputFile::open(const std::string& path, std::string& error, OutputRules rules) {
  discard();
  rules_ = rules;
  target_ = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = system_error(errno);
      return false;
    }
    if ((fd_ = create_unnamed_beside(target_)) >= 0) {
      unnamed_ = true;
      return true;
    }
    return create_temporary(error);
  }
  if (S_ISDIR(st.st_mode)) {
    error = kind_of(st.st_mode);
    return false;
  }
  if (!rules_.replace) {
    error = kOutputExists;
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec || ::stat(real.c_str(), &st) != 0) return create_temporary(error);  // leads nowhere: the link goes
    target_ = real.string();
  }
  if (!S_ISREG(st.st_mode)) return open_existing_non_file(st, error);
  // Replacing a file takes leave to write it, as writing over it would.
  if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = system_error(errno);
    return false;
  }
  replacing_ = true;
  if (!create_temporary(error)) {
    if (error == system_error(EACCES)) {
      error += " (no new file can be made in its folder, and the old file is replaced only by a whole new one: "
               "it is left as it was)";
    }
    return false;
  }
  // The new file keeps the old one's permissions and, where the system
  // allows it, its owner.
  (void)::fchmod(fd_, st.st_mode & 07777);
  if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away: for anyone else the new file stays
    // the writer's own, as a copy of the old one would be. Not a failure.
  }
  return true;
}

// A device, a pipe, a terminal: nothing to keep, so written as it is where
// the rules allow it. Opening never waits (a pipe's reader, a modem's
// carrier), and the descriptor must still be of what was looked at.
bool OutputFile::open_existing_non_file(const struct stat& st, std::string& error) {
  const bool allowed = keeps_nothing(st) || (rules_.streams && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)));
  if (!allowed) {
    error = kind_of(st.st_mode);
    return false;
  }
  do {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error = errno == ENXIO && S_ISFIFO(st.st_mode) ? "it is a pipe that nothing reads" : system_error(errno);
    return false;
  }
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0 || (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || opened.st_rdev != st.st_rdev) {
    error = "it changed while it was opened";
    discard();
    return false;
  }
  // Written as a stream is: each write waits for room.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = system_error(errno);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::create_temporary(std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = name_beside(target_, attempt);
    held_ = hold_output_name(temporary_.c_str());
    // 0666 less the umask: the mode a file created by open() gets.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) return true;
    const int err = errno;
    forget_temporary();
    if (err != EEXIST) {
      error = system_error(err);
      return false;
    }
  }
  error = system_error(EEXIST);
  return false;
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

// The file with no name gets the output's; when another program made the
// output meanwhile and it may be replaced, the file gets a name beside it
// and takes its place, so that the last complete file wins.
bool OutputFile::name_unnamed(std::string& error) {
  if (::linkat(AT_FDCWD, descriptor_path(fd_).c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST || !rules_.replace) {
    error = errno == EEXIST ? kOutputExists : system_error(errno);
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = name_beside(target_, attempt);
    held_ = hold_output_name(temporary_.c_str());
    if (::linkat(AT_FDCWD, descriptor_path(fd_).c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      replacing_ = true;
      return true;
    }
    const int err = errno;
    forget_temporary();
    if (err != EEXIST) {
      error = system_error(err);
      return false;
    }
  }
  error = system_error(EEXIST);
  return false;
}

// The complete new file under its temporary name takes the output's place.
bool OutputFile::put_in_place(std::string& error) {
  // An old file is swapped with the new one and then removed, rather than
  // renamed over: ext4 forces the data of a file renamed over another to
  // disk (so that a crash cannot leave an empty file), which cost several
  // times the swap (docs/performance.md). The same all or nothing.
  if (replacing_ && ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary_.c_str());  // now the old file
    forget_temporary();
    return true;
  }
  // No old file (it may have gone meanwhile), or a file system that cannot
  // swap. Without leave to replace, never over a file that appeared meanwhile.
  bool placed;
  if (rules_.replace) {
    placed = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  } else {
    placed = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
    if (!placed && errno == EINVAL) {  // a file system without it: a second name, then the first goes
      placed = ::link(temporary_.c_str(), target_.c_str()) == 0;
      if (placed) ::unlink(temporary_.c_str());
    }
  }
  if (!placed) {
    error = errno == EEXIST ? kOutputExists : system_error(errno);
    return false;
  }
  forget_temporary();
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = system_error(EBADF);
    return false;
  }
  if (unnamed_) {
    // Named only when complete.
    if (!name_unnamed(error)) {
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
      if (temporary_.empty()) ::unlink(target_.c_str());
      discard();
      return false;
    }
    if (temporary_.empty()) return true;
    if (!put_in_place(error)) {
      discard();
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
  if (temporary_.empty()) return true;  // written directly
  if (!put_in_place(error)) {
    discard();
    return false;
  }
  return true;
}

bool write_output_file(const std::string& path, std::string_view contents, std::string& error, OutputRules rules) {
  OutputFile out;
  return out.open(path, error, rules) && out.write(contents.data(), contents.size(), error) && out.commit(error);
}

}  // namespace bmp16
