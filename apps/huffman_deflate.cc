#include "apps/huffman_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <queue>

namespace bmp16 {
namespace {

constexpr int kLiterals = 257;      // the 256 byte values and the end of the block
constexpr int kEndOfBlock = 256;
constexpr int kMaxCodeLength = 15;  // deflate's longest code
constexpr int kMaxLengthCodeLength = 7;
// The order in which the code lengths of the code-length code are sent.
constexpr int kLengthCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Code lengths of a Huffman code for `counts`, none longer than `limit`:
// while the plain code is too deep, the counts are halved (a used symbol
// keeps at least 1), which flattens the tree. A symbol of count 0 gets no
// code; a lone used symbol gets length 1.
template <std::size_t N>
std::array<int, N> code_lengths(std::array<std::uint64_t, N> counts, int limit) {
  std::array<int, N> lengths{};
  for (;;) {
    struct Node {
      std::uint64_t count;
      int index;  // < N: a symbol; else a joined node
    };
    auto heavier = [](const Node& a, const Node& b) { return a.count > b.count || (a.count == b.count && a.index > b.index); };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    std::vector<int> parent(2 * N, -1);
    int next = static_cast<int>(N);
    for (std::size_t s = 0; s < N; ++s) {
      if (counts[s] > 0) queue.push({counts[s], static_cast<int>(s)});
    }
    lengths.fill(0);
    if (queue.size() == 1) {
      lengths[static_cast<std::size_t>(queue.top().index)] = 1;
      return lengths;
    }
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[static_cast<std::size_t>(a.index)] = next;
      parent[static_cast<std::size_t>(b.index)] = next;
      queue.push({a.count + b.count, next++});
    }
    int deepest = 0;
    for (std::size_t s = 0; s < N; ++s) {
      if (counts[s] == 0) continue;
      int depth = 0;
      for (int at = static_cast<int>(s); parent[static_cast<std::size_t>(at)] >= 0; at = parent[static_cast<std::size_t>(at)]) ++depth;
      lengths[s] = depth;
      deepest = std::max(deepest, depth);
    }
    if (deepest <= limit) return lengths;
    for (std::uint64_t& c : counts) {
      if (c > 0) c = std::max<std::uint64_t>(1, c / 2);
    }
  }
}

// Canonical codes for the lengths, bit-reversed: deflate sends a code's
// first bit first, into a stream filled from the low bit of each byte.
template <std::size_t N>
std::array<std::uint32_t, N> canonical_codes(const std::array<int, N>& lengths) {
  int count_of_length[kMaxCodeLength + 1] = {};
  for (int l : lengths) ++count_of_length[l];
  count_of_length[0] = 0;
  std::uint32_t next_code[kMaxCodeLength + 2] = {};
  std::uint32_t code = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    code = (code + static_cast<std::uint32_t>(count_of_length[l - 1])) << 1;
    next_code[l] = code;
  }
  std::array<std::uint32_t, N> codes{};
  for (std::size_t s = 0; s < N; ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    std::uint32_t c = next_code[l]++, reversed = 0;
    for (int i = 0; i < l; ++i, c >>= 1) reversed = (reversed << 1) | (c & 1);
    codes[s] = reversed;
  }
  return codes;
}

// Bits into a buffer sized beforehand, four bytes at a time.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}
  // `count` is at most 32.
  void put(std::uint32_t bits, int count) {
    buffer_ |= std::uint64_t{bits} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const auto word = static_cast<std::uint32_t>(buffer_);
      for (int i = 0; i < 4; ++i) *out_++ = static_cast<std::uint8_t>(word >> (8 * i));
      buffer_ >>= 32;
      filled_ -= 32;
    }
  }
  // Writes the bits still held, the last byte filled up with 0s; returns
  // the end of what was written.
  std::uint8_t* finish() {
    for (; filled_ > 0; filled_ -= 8, buffer_ >>= 8) *out_++ = static_cast<std::uint8_t>(buffer_);
    filled_ = 0;
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

std::array<std::uint64_t, kLiterals> literal_counts(const std::uint64_t (&counts)[256]) {
  std::array<std::uint64_t, kLiterals> c{};
  std::copy(std::begin(counts), std::end(counts), c.begin());
  c[kEndOfBlock] = 1;
  return c;
}

// The code lengths of the literal code and of the two distance codes, in
// the order the block header sends them, and the code-length code for them.
struct BlockHeader {
  std::array<int, kLiterals> literal_lengths{};
  std::array<int, kLiterals + 2> all_lengths{};
  std::array<int, 19> length_code_lengths{};
};

BlockHeader block_header(const std::uint64_t (&counts)[256]) {
  BlockHeader h;
  h.literal_lengths = code_lengths(literal_counts(counts), kMaxCodeLength);
  std::copy(h.literal_lengths.begin(), h.literal_lengths.end(), h.all_lengths.begin());
  // Two distance codes of length 1: a complete code, though no match uses it.
  h.all_lengths[kLiterals] = 1;
  h.all_lengths[kLiterals + 1] = 1;
  std::array<std::uint64_t, 19> length_counts{};
  for (int l : h.all_lengths) ++length_counts[static_cast<std::size_t>(l)];
  h.length_code_lengths = code_lengths(length_counts, kMaxLengthCodeLength);
  return h;
}

// Bits of the block header: 3 + 14 + 19 * 3, then each code length in its code.
std::uint64_t header_bits(const BlockHeader& h) {
  std::uint64_t bits = 3 + 5 + 5 + 4 + 19 * 3;
  for (int l : h.all_lengths) bits += static_cast<std::uint64_t>(h.length_code_lengths[static_cast<std::size_t>(l)]);
  return bits;
}

}  // namespace

std::size_t huffman_only_size(const std::uint64_t (&counts)[256]) {
  const BlockHeader h = block_header(counts);
  std::uint64_t bits = header_bits(h) + static_cast<std::uint64_t>(h.literal_lengths[kEndOfBlock]);
  for (int b = 0; b < 256; ++b) bits += counts[b] * static_cast<std::uint64_t>(h.literal_lengths[static_cast<std::size_t>(b)]);
  return 2 + static_cast<std::size_t>((bits + 7) / 8) + 4;
}

namespace {

// One block of `size` bytes, coded with a Huffman code of its own bytes.
void put_block(BitWriter& bits, const std::uint8_t* data, std::size_t size, bool last) {
  std::uint64_t counts[256] = {};
  for (std::size_t i = 0; i < size; ++i) ++counts[data[i]];
  const BlockHeader h = block_header(counts);
  const std::array<std::uint32_t, kLiterals> codes = canonical_codes(h.literal_lengths);
  const std::array<std::uint32_t, 19> length_codes = canonical_codes(h.length_code_lengths);
  bits.put(last ? 1 : 0, 1);
  bits.put(2, 2);  // dynamic Huffman codes
  bits.put(kLiterals - 257, 5);
  bits.put(2 - 1, 5);
  bits.put(19 - 4, 4);
  for (int s : kLengthCodeOrder) bits.put(static_cast<std::uint32_t>(h.length_code_lengths[static_cast<std::size_t>(s)]), 3);
  for (int l : h.all_lengths) {
    bits.put(length_codes[static_cast<std::size_t>(l)], h.length_code_lengths[static_cast<std::size_t>(l)]);
  }
  // Two bytes a step: no code is longer than 15 bits, so 30 bits always fit.
  std::size_t i = 0;
  for (; i + 1 < size; i += 2) {
    const std::size_t a = data[i], b = data[i + 1];
    bits.put(codes[a] | (codes[b] << h.literal_lengths[a]), h.literal_lengths[a] + h.literal_lengths[b]);
  }
  if (i < size) bits.put(codes[data[i]], h.literal_lengths[data[i]]);
  bits.put(codes[kEndOfBlock], h.literal_lengths[kEndOfBlock]);
}

}  // namespace

std::vector<std::uint8_t> huffman_only_zlib(const std::uint8_t* data, std::size_t size, std::size_t block_size) {
  // A byte takes at most 15 bits, a block's header at most 3 + 14 + 57 +
  // 259 * 7 bits; 4 more bytes for the last word.
  const std::size_t blocks = size / block_size + 1;
  std::vector<std::uint8_t> out(2 + size * 2 + blocks * 240 + 8 + 4);
  out[0] = 0x78;  // deflate with a 32 KB window
  out[1] = 0x01;  // no dictionary, fastest; (0x78 * 256 + 0x01) % 31 == 0
  BitWriter bits(out.data() + 2);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(block_size, size - at);
    put_block(bits, data + at, n, at + n == size);
    at += n;
  } while (at < size);
  out.resize(static_cast<std::size_t>(bits.finish() - out.data()));
  const std::uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

}  // namespace bmp16
