// POSIX implementation of BitmapFile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "bitmap/bitmap_file.h"
#include "bitmap/opening_code_posix.h"
#include "screen/failure_codes.h"

namespace bmp16 {
namespace {

bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool names_directory(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `dir` equal to `base` ignoring ASCII case, first in byte order.
std::optional<std::string> find_ignoring_case(const std::filesystem::path& dir, const std::string& base) {
  // The parent of a bare relative name is an empty path, which opendir would refuse; it stands for
  // the current directory.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (same_ignoring_ascii_case(e->d_name, base)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (found.empty()) return std::nullopt;
  // readdir gives entries in no set order, so the least name is taken to make the choice
  // repeatable: PHOTO.BMP comes before Photo.bmp, as H (72) sorts before h (104).
  return *std::min_element(found.begin(), found.end());
}

// The size of a block read ahead: a few hundred rows of the widest picture.
constexpr std::size_t kReadAhead = 64 * 1024;

int open_retrying(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_read_only(const std::filesystem::path& path) {
  // O_NOATIME: showing a file leaves even its access time as it was. Only
  // the file's owner may ask for it; anyone else opens it plainly.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open_retrying(path, kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open_retrying(path, kFlags);
  return fd;
}

}  // namespace

std::int16_t BitmapFile::open(const std::filesystem::path& directory, const std::string& name) {
  close();
  name_on_disk_.clear();
  open_code_ = open_file(directory, name);
  return open_code_;
}

std::int16_t BitmapFile::open_file(const std::filesystem::path& directory, const std::string& name) {
  // A NUL inside the name would end the C string handed to the system early, and a different,
  // shorter name would be opened.
  if (name.empty() || name.find('\0') != std::string::npos) return kBadFileName;
  std::filesystem::path path = directory / name;  // an absolute name replaces the directory

  std::string entry = path.filename().string();
  int fd = open_read_only(path);
  if (fd < 0 && errno == ENOENT) {
    if (std::optional<std::string> other = find_ignoring_case(path.parent_path(), path.filename().string())) {
      fd = open_read_only(path.parent_path() / *other);
      entry = *other;
    } else {
      // The directory search may have changed errno; the code below must still see that the entry
      // was missing.
      errno = ENOENT;
    }
  }
  if (fd < 0) {
    // errno is saved before names_directory, whose stat can overwrite it. The directory is looked
    // up only for ENOENT, where a missing file and a missing directory have to be told apart.
    const int err = errno;
    return opening_code_for_errno(err, err != ENOENT || names_directory(path.parent_path().empty() ? "." : path.parent_path()));
  }

  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return opening_code_for_errno(err, true);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kPathFileAccessError;
  }
  // The members are set only once the checks have passed, so a refused file leaves the object
  // closed and its name empty.
  fd_ = fd;
  position_ = 0;
  size_ = st.st_size;
  identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  name_on_disk_ = entry;
  return 0;
}

void BitmapFile::open_memory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& name) {
  close();
  memory_ = std::move(bytes);
  size_ = static_cast<std::int64_t>(memory_->size());
  position_ = 0;
  name_on_disk_ = name;
  open_code_ = 0;
}

std::int16_t BitmapFile::open_same(const BitmapFile& other) {
  close();
  name_on_disk_ = other.name_on_disk_;
  open_code_ = other.open_code_;
  if (other.memory_) {
    memory_ = other.memory_;
  } else if (other.fd_ >= 0) {
    // The duplicate shares its file offset with `other`; the two still read independently because
    // reads use pread with each object's own position_.
    fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) open_code_ = opening_code_for_errno(errno, true);
  } else if (open_code_ == 0) {
    open_code_ = kFileNotFound;
  }
  size_ = is_open() ? other.size_ : 0;
  identity_ = other.identity_;
  position_ = 0;
  return open_code_;
}

std::optional<BitmapFile::Identity> BitmapFile::identity() const {
  // close() leaves identity_ as it was, so the descriptor decides whether it still describes an
  // open file.
  if (fd_ < 0) return std::nullopt;
  return identity_;
}

void BitmapFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_.reset();
  size_ = 0;
  ahead_.clear();
  ahead_start_ = 0;
}

bool BitmapFile::read(std::uint8_t* dest, std::size_t count) {
  if (memory_) {
    if (position_ < 0) return false;
    // With size 5, position 3 and count 4, two bytes are copied, two zeroed and the position stops
    // at 5. From position 9, `from` is held to 5, nothing is copied and the position stays 9.
    const std::int64_t from = std::min(position_, size_);
    const std::size_t got = std::min(count, static_cast<std::size_t>(size_ - from));
    if (got > 0) std::memcpy(dest, memory_->data() + from, got);
    std::memset(dest + got, 0, count - got);
    position_ += static_cast<std::int64_t>(got);
    return true;
  }
  // A request larger than a block gains nothing from reading ahead. A closed object also goes this
  // way, and gets zero bytes and true.
  if (fd_ < 0 || count > kReadAhead) return read_directly(dest, count);
  const auto in_block = [&] {
    return position_ >= ahead_start_ &&
           position_ + static_cast<std::int64_t>(count) <= ahead_start_ + static_cast<std::int64_t>(ahead_.size());
  };
  // Past the end of the file a short block holds all there is: the rest of
  // the request is zero bytes, as a direct read gives it.
  const auto block_reaches_end = [&] {
    // The last condition keeps the position within the block or just at its end; beyond that, the
    // unsigned ahead_.size() - from below would wrap around.
    return position_ >= ahead_start_ && ahead_start_ + static_cast<std::int64_t>(ahead_.size()) >= size_ &&
           position_ <= ahead_start_ + static_cast<std::int64_t>(ahead_.size());
  };
  if (!in_block() && !block_reaches_end() && !fill_ahead(count)) return read_directly(dest, count);
  const std::size_t from = static_cast<std::size_t>(position_ - ahead_start_);
  const std::size_t got = std::min(count, ahead_.size() - from);
  if (got > 0) std::memcpy(dest, ahead_.data() + from, got);  // an empty block has no data pointer
  std::memset(dest + got, 0, count - got);
  position_ += static_cast<std::int64_t>(got);
  return true;
}

bool BitmapFile::fill_ahead(std::size_t count) {
  ahead_.resize(std::max(count, kReadAhead));
  std::size_t done = 0;
  while (done < ahead_.size()) {
    ssize_t got = ::pread(fd_, ahead_.data() + done, ahead_.size() - done, static_cast<off_t>(position_ + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ahead_.clear();
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Cut to the bytes really read: read() takes ahead_.size() as the count of valid bytes, and a
  // short block is how it recognises the end of the file.
  ahead_.resize(done);
  ahead_start_ = position_;
  return true;
}

bool BitmapFile::read_directly(std::uint8_t* dest, std::size_t count) {
  std::size_t done = 0;
  while (done < count && fd_ >= 0) {
    ssize_t got = ::pread(fd_, dest + done, count - done, static_cast<off_t>(position_));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the failure stay in dest and position_ has moved past them; the rest of
      // dest is not zeroed.
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    position_ += got;
  }
  std::memset(dest + done, 0, count - done);
  return true;
}

}  // namespace bmp16
