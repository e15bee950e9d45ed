#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torvik {

// Writes value in decimal right-aligned to at least width characters, blanks in front, never
// cut ("%*d"); returns the end. No locale and no allocation: sorts and progress texts format
// one number per item. `out` has room for the larger of width and the digits and sign.
inline char* PutNumber(char* out, int64_t value, std::size_t width = 0) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto n = static_cast<std::size_t>(end - digits);
  for (std::size_t i = n; i < width; ++i) *out++ = ' ';
  std::memcpy(out, digits, n);
  return out + n;
}

}  // namespace torvik
