#include "apps/huffman_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>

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
//
// The tree is built with two queues: the used symbols sorted by count, and
// the joined nodes, which are made in order of count. Of the two fronts the
// lighter goes first, a symbol before a joined node of the same count and
// lower symbols first: always the lightest node, and the same tree a heap of
// all the nodes would give, without a heap or any allocation.
template <std::size_t N>
std::array<int, N> code_lengths(std::array<std::uint64_t, N> counts, int limit) {
  std::array<int, N> lengths{};
  std::array<int, N> symbols{};  // the used ones, lightest first
  std::size_t used = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (counts[s] > 0) symbols[used++] = static_cast<int>(s);
  }
  if (used == 0) return lengths;
  if (used == 1) {
    lengths[static_cast<std::size_t>(symbols[0])] = 1;
    return lengths;
  }
  for (;;) {
    std::sort(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(used), [&](int a, int b) {
      const std::uint64_t ca = counts[static_cast<std::size_t>(a)], cb = counts[static_cast<std::size_t>(b)];
      return ca < cb || (ca == cb && a < b);
    });
    // Node i < N is symbol i; node N + j is the j-th joined one.
    std::array<std::uint64_t, N> joined_count{};
    std::array<int, 2 * N> parent{};
    std::size_t next_symbol = 0, next_joined = 0, joined = 0;
    auto take = [&]() {
      const bool symbol = next_symbol < used &&
                          (next_joined == joined ||
                           counts[static_cast<std::size_t>(symbols[next_symbol])] <= joined_count[next_joined]);
      if (symbol) {
        const int s = symbols[next_symbol++];
        return std::pair<int, std::uint64_t>{s, counts[static_cast<std::size_t>(s)]};
      }
      const std::size_t j = next_joined++;
      return std::pair<int, std::uint64_t>{static_cast<int>(N + j), joined_count[j]};
    };
    while (joined + 1 < used) {
      const auto [a, count_a] = take();
      const auto [b, count_b] = take();
      parent[static_cast<std::size_t>(a)] = static_cast<int>(N + joined);
      parent[static_cast<std::size_t>(b)] = static_cast<int>(N + joined);
      joined_count[joined++] = count_a + count_b;
    }
    // Depths from the root (the last joined node) down: a node's parent is
    // always joined after it.
    std::array<int, N> joined_depth{};
    joined_depth[joined - 1] = 0;
    for (std::size_t j = joined - 1; j-- > 0;) {
      joined_depth[j] = joined_depth[static_cast<std::size_t>(parent[N + j]) - N] + 1;
    }
    int deepest = 0;
    for (std::size_t i = 0; i < used; ++i) {
      const auto s = static_cast<std::size_t>(symbols[i]);
      lengths[s] = joined_depth[static_cast<std::size_t>(parent[s]) - N] + 1;
      deepest = std::max(deepest, lengths[s]);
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

std::uint64_t block_bits(const BlockHeader& h, const std::uint64_t (&counts)[256]) {
  std::uint64_t bits = header_bits(h) + static_cast<std::uint64_t>(h.literal_lengths[kEndOfBlock]);
  for (int b = 0; b < 256; ++b) bits += counts[b] * static_cast<std::uint64_t>(h.literal_lengths[static_cast<std::size_t>(b)]);
  return bits;
}

// One block of `size` bytes, coded with the Huffman code `h` of its own bytes.
void put_block(BitWriter& bits, const BlockHeader& h, const std::uint8_t* data, std::size_t size, bool last) {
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

std::size_t huffman_only_size(const std::uint64_t (&counts)[256]) {
  return 2 + static_cast<std::size_t>((block_bits(block_header(counts), counts) + 7) / 8) + 4;
}

void append_huffman_only_zlib(const std::uint8_t* data, std::size_t size, std::size_t block_size,
                              std::vector<std::uint8_t>& out, std::size_t spare) {
  // The codes first, so that the stream's exact size is known: the output
  // grows once, by what it takes, and no more memory is touched.
  std::vector<BlockHeader> headers;
  headers.reserve(size / block_size + 1);
  std::uint64_t bits = 0;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(block_size, size - at);
    std::uint64_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++counts[data[at + i]];
    headers.push_back(block_header(counts));
    bits += block_bits(headers.back(), counts);
    at += n;
  } while (at < size);

  const std::size_t start = out.size();
  const std::size_t stream_size = 2 + static_cast<std::size_t>((bits + 7) / 8) + 4;
  out.reserve(start + stream_size + spare);
  out.resize(start + stream_size);
  out[start] = 0x78;      // deflate with a 32 KB window
  out[start + 1] = 0x01;  // no dictionary, fastest; (0x78 * 256 + 0x01) % 31 == 0
  BitWriter writer(out.data() + start + 2);
  at = 0;
  for (std::size_t b = 0; b < headers.size(); ++b) {
    const std::size_t n = std::min(block_size, size - at);
    put_block(writer, headers[b], data + at, n, b + 1 == headers.size());
    at += n;
  }
  std::uint8_t* end = writer.finish();
  const std::uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<std::uint8_t>(adler >> shift);
}

std::vector<std::uint8_t> huffman_only_zlib(const std::uint8_t* data, std::size_t size, std::size_t block_size) {
  std::vector<std::uint8_t> out;
  append_huffman_only_zlib(data, size, block_size, out);
  return out;
}

}  // namespace bmp16
