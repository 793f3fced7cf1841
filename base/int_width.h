// Fixed-width arithmetic of the viewer.
//
// The viewer's values are signed 16- and 32-bit integers, and where a value
// leaves its width the result is part of the program's behaviour. Signed
// overflow is undefined in C++, so every place where width matters goes
// through one of these helpers: the wide value is computed exactly first and
// then reduced on purpose.
#pragma once

#include <cstdint>
#include <limits>

namespace bmp16 {

// Two's-complement reduction into -32768..32767 (modulo 65536).
constexpr std::int16_t wrap16(std::int64_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
}

// Two's-complement reduction into the signed 32-bit range (modulo 2^32).
constexpr std::int32_t wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu));
}

// Clamp into -32768..32767.
constexpr std::int16_t sat16(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace bmp16
