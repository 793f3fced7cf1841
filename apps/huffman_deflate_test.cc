#include "apps/huffman_deflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

namespace bmp16 {
namespace {

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<std::uint8_t> out(size + 1);
  std::size_t got = 0;
  const libdeflate_result r = libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  out.resize(got);
  return out;
}

// Every kind of byte spread, in one block and in many: each stream inflates
// to its data, and a block's size is the one huffman_only_size predicts.
TEST(HuffmanOnlyZlib, InflatesToTheDataAtThePredictedSize) {
  std::mt19937 random(7);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  std::vector<std::uint8_t> even(100000), skewed(200000), pairs(153920), one(5000, 0x42);
  for (auto& b : even) b = static_cast<std::uint8_t>(random());
  // Counts falling by half from byte to byte: a plain Huffman code would be
  // far deeper than the 15 bits deflate allows.
  std::geometric_distribution<int> halving(0.5);
  for (auto& b : skewed) b = static_cast<std::uint8_t>(std::min(halving(random), 255));
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<std::uint8_t>((random() % 5) * 17 + (i % 321 == 0 ? 0 : 3));
  cases.push_back({"even", even});
  cases.push_back({"skewed", skewed});
  cases.push_back({"dither-like pairs", pairs});
  cases.push_back({"one byte value", one});
  cases.push_back({"three bytes", {1, 2, 3}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> whole = huffman_only_zlib(c.data.data(), c.data.size(), c.data.size());
    EXPECT_EQ(inflated(whole, c.data.size()), c.data);
    std::uint64_t counts[256] = {};
    for (std::uint8_t b : c.data) ++counts[b];
    EXPECT_EQ(huffman_only_size(counts), whole.size());
    const std::vector<std::uint8_t> blocks = huffman_only_zlib(c.data.data(), c.data.size(), 7777);
    EXPECT_EQ(inflated(blocks, c.data.size()), c.data);
  }
}

}  // namespace
}  // namespace bmp16
