// A fresh directory for one test, removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace bmp16::testing {

// Owns a directory whose name joins the running test's name, the process id and a serial number,
// such as bmp16-Opens-4711-0.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("bmp16-") + (info ? info->name() : "test") + "-" + std::to_string(::getpid()) +
                       "-" + std::to_string(serial++);
    // The test framework puts slashes in parameterized test names; Works/0 becomes Works_0, so the
    // name stays one directory level.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace bmp16::testing
