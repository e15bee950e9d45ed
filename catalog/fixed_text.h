#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace torvik {

// Byte 255 cannot be stored in a catalog text: the catalog file uses it as an end mark.
inline constexpr char kForbiddenByte = static_cast<char>(0xFF);

// A NUL-terminated byte text of at most N characters in a field of N + 1 bytes, the form every
// text of the catalog's records takes. Every way in keeps to the capacity and never stores byte 255
// or an inner NUL, so no writer can overflow a field or store what the file format cannot carry.
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = N;

  FixedText() = default;
  explicit FixedText(std::string_view text) { Assign(text); }

  // Lenient entry for texts from outside (files, diskettes, imports): keeps the part before the
  // first NUL or byte 255 and cuts it to the capacity. Returns false when anything was dropped.
  bool Assign(std::string_view text) { return AssignPrefix(text) == text.size(); }

  // Assign that tells how many bytes of text it took (it stops at the first NUL or byte 255, and
  // after N bytes), so a reader learns where the text ended without scanning it twice.
  std::size_t AssignPrefix(std::string_view text) {
    // Clearing the whole field and copying byte by byte beats a copy and a clear of variable
    // length for texts this short; loading a catalog file does this for millions of fields.
    bytes_.fill('\0');
    const std::size_t limit = text.size() < N ? text.size() : N;
    std::size_t n = 0;
    for (; n < limit && text[n] != '\0' && text[n] != kForbiddenByte; ++n) bytes_[n] = text[n];
    return n;
  }

  // Strict entry for texts a user types: refuses (and leaves the field unchanged) a text that is
  // too long or holds a NUL or byte 255.
  bool TryAssign(std::string_view text) {
    if (!Fits(text)) return false;
    Assign(text);
    return true;
  }

  static bool Fits(std::string_view text) {
    return text.size() <= N && text.find('\0') == std::string_view::npos &&
           text.find(kForbiddenByte) == std::string_view::npos;
  }

  std::size_t size() const { return strnlen(bytes_.data(), N); }
  bool empty() const { return bytes_[0] == '\0'; }
  std::string_view view() const { return {bytes_.data(), size()}; }
  std::string str() const { return std::string(view()); }
  const char* c_str() const { return bytes_.data(); }
  void clear() { bytes_.fill('\0'); }

  // Byte-wise, as unsigned bytes, like every comparison of catalog texts.
  friend bool operator==(const FixedText& a, const FixedText& b) { return a.bytes_ == b.bytes_; }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, N + 1> bytes_{};
};

}  // namespace torvik
