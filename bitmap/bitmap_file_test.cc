#include "bitmap/bitmap_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "tests/temp_dir.h"

namespace bmp16 {
namespace {

// Byte i of the file, with a period that no block or row size shares.
std::uint8_t byte_at(std::int64_t i) { return static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF); }

// What a read of `count` bytes at `at` gives: the file's bytes, then zeros.
std::vector<std::uint8_t> expected(std::int64_t size, std::int64_t at, std::size_t count) {
  std::vector<std::uint8_t> out(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (at + static_cast<std::int64_t>(i) < size) out[i] = byte_at(at + static_cast<std::int64_t>(i));
  }
  return out;
}

TEST(BitmapFile, ReadsGiveTheFileBytesWhereverTheyStartAndZerosPastTheEnd) {
  testing::TempDir dir;
  // Larger than several read-ahead blocks, and not a multiple of any.
  constexpr std::int64_t kSize = 200'003;
  {
    std::ofstream f(dir / "big.bmp", std::ios::binary);
    for (std::int64_t i = 0; i < kSize; ++i) f.put(static_cast<char>(byte_at(i)));
  }
  BitmapFile file;
  ASSERT_EQ(file.open(dir.path(), "big.bmp"), 0);

  // (seek to, or -1 to go on from the last read; bytes to read)
  struct Step {
    std::int64_t seek;
    std::size_t count;
  };
  const std::vector<Step> steps = {
      {0, 14},          {-1, 40},    {-1, 1920},     // header, then rows from the first block
      {65'530, 20},                                  // across a block's end
      {10, 100},                                     // back into an earlier block
      {131'000, 70'000},                             // more than a block at once
      {199'990, 30},                                 // the file's end inside the read
      {-1, 30},         {250'000, 8},                // wholly past the end
      {0, 2560},        {-1, 2560},  {-1, 2560},     // on from the start again
  };
  std::int64_t at = 0;
  for (const Step& s : steps) {
    if (s.seek >= 0) {
      file.seek(s.seek);
      at = s.seek;
    }
    std::vector<std::uint8_t> got(s.count, 0xAB);
    ASSERT_TRUE(file.read(got.data(), got.size()));
    ASSERT_EQ(got, expected(kSize, at, s.count)) << "read of " << s.count << " at " << at;
    at = std::min(at + static_cast<std::int64_t>(s.count), std::max(at, kSize));
    EXPECT_EQ(file.at_end(), at >= kSize) << "after the read at " << at;
  }

  // A file opened afresh is read from its own start, not from the old block.
  {
    std::ofstream f(dir / "small.bmp", std::ios::binary);
    f.write("BMsmall", 7);
  }
  ASSERT_EQ(file.open(dir.path(), "small.bmp"), 0);
  std::vector<std::uint8_t> got(10, 0xAB);
  ASSERT_TRUE(file.read(got.data(), got.size()));
  EXPECT_EQ(got, (std::vector<std::uint8_t>{'B', 'M', 's', 'm', 'a', 'l', 'l', 0, 0, 0}));
  EXPECT_TRUE(file.at_end());
}

// The window's title shows the name of the entry opened, which a name
// matched without regard to case does not give.
TEST(BitmapFile, RemembersTheNameOfTheEntryItOpened) {
  testing::TempDir dir;
  std::ofstream(dir / "Photo.bmp") << "BM";
  std::filesystem::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "deep.bmp") << "BM";
  BitmapFile file;
  EXPECT_EQ(file.name_on_disk(), "");
  ASSERT_EQ(file.open(dir.path(), "PHOTO.BMP"), 0);
  EXPECT_EQ(file.name_on_disk(), "Photo.bmp");
  file.close();
  EXPECT_EQ(file.name_on_disk(), "Photo.bmp");  // the title keeps it after the file is closed
  ASSERT_EQ(file.open(dir.path(), "sub/DEEP.bmp"), 0);
  EXPECT_EQ(file.name_on_disk(), "deep.bmp");
  EXPECT_NE(file.open(dir.path(), "missing.bmp"), 0);
  EXPECT_EQ(file.name_on_disk(), "");
}

}  // namespace
}  // namespace bmp16

namespace bmp16 {
namespace {

std::vector<std::uint8_t> read_at(BitmapFile& file, std::int64_t at, std::size_t count) {
  std::vector<std::uint8_t> out(count, 0xEE);
  file.seek(at);
  EXPECT_TRUE(file.read(out.data(), count));
  return out;
}

// open_same reads the file that was opened, not whatever its name names
// later; bytes in memory read as a file does, zeros past their end.
TEST(BitmapFile, OpenSameKeepsTheOpenedFileAndMemoryReadsLikeAFile) {
  testing::TempDir dir;
  {
    std::ofstream f(dir / "Pic.bmp", std::ios::binary);
    f << "first file";
  }
  BitmapFile first;
  ASSERT_EQ(first.open(dir.path(), "PIC.BMP"), 0);  // found ignoring case
  ASSERT_TRUE(first.identity());
  std::filesystem::rename(dir / "Pic.bmp", dir / "old.bmp");
  {
    std::ofstream f(dir / "Pic.bmp", std::ios::binary);
    f << "second!!!!";
  }
  BitmapFile same;
  ASSERT_EQ(same.open_same(first), 0);
  EXPECT_EQ(same.name_on_disk(), "Pic.bmp");
  EXPECT_EQ(same.identity(), first.identity());
  const std::string text = "first file";
  EXPECT_EQ(read_at(same, 0, 10), std::vector<std::uint8_t>(text.begin(), text.end()));

  BitmapFile missing, from_missing;
  EXPECT_EQ(missing.open(dir.path(), "none.bmp"), 53);
  EXPECT_EQ(from_missing.open_same(missing), 53);
  EXPECT_FALSE(from_missing.is_open());

  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  BitmapFile memory;
  memory.open_memory(bytes, "made.bmp");
  BitmapFile memory_too;
  ASSERT_EQ(memory_too.open_same(memory), 0);
  memory.close();  // the bytes stay while one reader holds them
  EXPECT_TRUE(memory_too.is_open());
  EXPECT_FALSE(memory_too.identity());
  EXPECT_EQ(read_at(memory_too, 3, 4), (std::vector<std::uint8_t>{4, 5, 0, 0}));
  EXPECT_TRUE(memory_too.at_end());
  EXPECT_EQ(read_at(memory_too, 9, 2), (std::vector<std::uint8_t>{0, 0}));
  memory_too.seek(-1);
  std::uint8_t b = 0;
  EXPECT_FALSE(memory_too.read(&b, 1));
}

}  // namespace
}  // namespace bmp16
