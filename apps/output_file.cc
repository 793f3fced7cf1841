#include "apps/output_file.h"

#include <fcntl.h>
#include <langinfo.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>

namespace bmp16 {
namespace {

bool write_all(int fd, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A name beside `path` that no other writer of this process or another
// picks: the target's name, the process and a serial number.
std::string temporary_beside(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> serial{0};
  const std::filesystem::path p(path);
  std::string name(1, '.');
  name += p.filename().string();
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(serial++);
  name += '-';
  name += std::to_string(attempt);
  name += ".tmp";
  return (p.parent_path() / name).string();
}

bool write_directly(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = write_all(fd, bytes, error);
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Moves the finished file to its name; without `replace`, only where no
// file of that name exists at that moment.
bool move_into_place(const std::string& from, const std::string& to, bool replace, std::string& error) {
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
  } else {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without it: a hard link also refuses an existing name.
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
      }
    }
    if (errno == EEXIST) {
      error = "it exists (--force replaces it)";
      return false;
    }
  }
  error = std::strerror(errno);
  return false;
}

bool utf8_locale = false;

}  // namespace

bool write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace,
                       std::string& error) {
  if (path == "-") return write_all(STDOUT_FILENO, bytes, error);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = "it is a directory";
      return false;
    }
    if (!S_ISREG(st.st_mode)) return write_directly(path, bytes, error);
    if (!replace) {
      error = "it exists (--force replaces it)";
      return false;
    }
  }

  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = temporary_beside(path, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = write_all(fd, bytes, error);
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok) ok = move_into_place(temporary, path, replace, error);
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

void settle_shown_names() {
  std::setlocale(LC_CTYPE, "");
  utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

std::string shown_name(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (!utf8_locale && c >= 0x80 && c <= 0x9F)) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace bmp16
