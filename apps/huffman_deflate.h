// A zlib stream of deflate blocks coded with Huffman codes of the bytes
// alone, no matches: for data whose bytes repeat little but are far
// from evenly spread (a dithered picture's pixel pairs), this is about as
// small as a full compressor makes it, in one pass to count the bytes and
// one to write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmp16 {

// The zlib stream (RFC 1950 around RFC 1951 blocks) of `size` bytes: a
// block, with a code of its own, every `block_size` bytes, so that the code
// follows the data as its bytes' spread changes (a picture's sky, then its
// water).
std::vector<std::uint8_t> huffman_only_zlib(const std::uint8_t* data, std::size_t size, std::size_t block_size);
// The same stream, added to the end of `out`, which grows by its exact size
// and has room for `spare` bytes more without moving.
void append_huffman_only_zlib(const std::uint8_t* data, std::size_t size, std::size_t block_size,
                              std::vector<std::uint8_t>& out, std::size_t spare = 0);

// The bytes huffman_only_zlib gives for data of one block with this byte
// histogram: the figure to compare with another compressor's.
std::size_t huffman_only_size(const std::uint64_t (&counts)[256]);

}  // namespace bmp16
