#pragma once

#include <string>
#include <string_view>

namespace torvik {

// Letter case in ASCII only. Bytes 128..255 are code-page characters (catalog texts) or
// whatever a FAT name holds; their case pairs are not ours to guess, so they stay as they are.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

}  // namespace torvik
