// ASCII letter case: file names and answers compare and change case only
// for A..Z and a..z, whatever the locale says about other bytes.
#pragma once

namespace bmp16 {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace bmp16
