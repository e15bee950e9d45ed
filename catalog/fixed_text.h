#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/simd.h"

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
  // The field's size rounded up to whole 16-byte blocks.
  static constexpr std::size_t kWindow = (N + 16) / 16 * 16;

  FixedText() = default;
  explicit FixedText(std::string_view text) { Assign(text); }

  // Lenient entry for texts from outside (files, diskettes, imports): keeps the part before the
  // first NUL or byte 255 and cuts it to the capacity. Returns false when anything was dropped.
  bool Assign(std::string_view text) { return AssignPrefix(text) == text.size(); }

  // Assign that tells how many bytes of text it took (it stops at the first NUL or byte 255, and
  // after N bytes), so a reader learns where the text ended without scanning it twice.
  // Offering at least kWindow bytes (more than the capacity) lets it take the text 16 bytes at a
  // time; loading a catalog file does this for millions of fields.
  std::size_t AssignPrefix(std::string_view text) {
#if defined(TORVIK_SSE2)
    if constexpr (N < 64) {
      if (text.size() >= kWindow) return AssignWindow(text.data());
    }
#endif
    // Clearing the whole field and copying byte by byte beats a copy and a clear of variable
    // length for texts this short.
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
#if defined(TORVIK_SSE2)
  // AssignPrefix over kWindow readable bytes at p: the text ends at the first NUL or byte 255 or
  // after N bytes; everything past it is cleared in the same vectors and the field written whole.
  std::size_t AssignWindow(const char* p) {
    constexpr std::size_t kBlocks = kWindow / 16;
    __m128i v[kBlocks];
    uint64_t stop = uint64_t{1} << N;
    for (std::size_t k = 0; k < kBlocks; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v[k], _mm_setzero_si128()),
                                        _mm_cmpeq_epi8(v[k], _mm_set1_epi8(kForbiddenByte)));
      stop |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends))) << (16 * k);
    }
    const auto n = static_cast<std::size_t>(__builtin_ctzll(stop));
    const __m128i length = _mm_set1_epi8(static_cast<char>(n));
    for (std::size_t k = 0; k < kBlocks; ++k) {
      const __m128i at =
          _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                       _mm_set1_epi8(static_cast<char>(16 * k)));
      v[k] = _mm_and_si128(v[k], _mm_cmpgt_epi8(length, at));
    }
    // Straight from the registers into the field: going through a buffer on the stack would
    // have the field's tail reloaded at an odd offset from a 16-byte store, which the processor
    // cannot forward and which stalled the catalog load on every field.
    constexpr std::size_t kWhole = (N + 1) / 16;
    for (std::size_t k = 0; k < kWhole; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes_.data() + 16 * k), v[k]);
    }
    if constexpr ((N + 1) % 16 != 0)
      StoreHead<(N + 1) % 16>(bytes_.data() + 16 * kWhole, v[kWhole]);
    return n;
  }

  // The first R bytes of v to out (R < 16), in at most two stores that may overlap.
  template <std::size_t R>
  static void StoreHead(char* out, __m128i v) {
    if constexpr (R >= 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + R - 8), _mm_srli_si128(v, R - 8));
    } else if constexpr (R >= 4) {
      const int low = _mm_cvtsi128_si32(v);
      const int high = _mm_cvtsi128_si32(_mm_srli_si128(v, R - 4));
      std::memcpy(out, &low, 4);
      std::memcpy(out + R - 4, &high, 4);
    } else {
      const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
      for (std::size_t i = 0; i < R; ++i) out[i] = static_cast<char>(low >> (8 * i));
    }
  }
#endif

  std::array<char, N + 1> bytes_{};
};

// A file's description. It keeps every rule of FixedText<50>, but not inside the record: nearly
// every file has none, and the catalog holds a million records that loading must create and the
// file search must read. Empty, it is a null pointer; otherwise the text lives in a heap block
// whose size is the text's length plus its NUL rounded up to a multiple of 16, zero past the text,
// so a reader may load it 16 bytes at a time up to the block holding the NUL. The block is never
// longer than 64 bytes and never holds an empty text.
class FileDescription {
 public:
  static constexpr std::size_t kCapacity = 50;
  static constexpr std::size_t kBlockBytes = 16;

  FileDescription() = default;
  explicit FileDescription(std::string_view text) { Assign(text); }
  FileDescription(const FileDescription& other) { Store(other.view()); }
  // Making a description changes none that exists (a list that grows moves its records into new
  // ones), so it is not counted in Changes().
  FileDescription(FileDescription&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)) {}
  FileDescription& operator=(const FileDescription& other) {
    if (this != &other) Store(other.view());
    return *this;
  }
  FileDescription& operator=(FileDescription&& other) noexcept {
    if (this != &other) {
      delete[] bytes_;
      bytes_ = std::exchange(other.bytes_, nullptr);
      Changed();
    }
    return *this;
  }
  ~FileDescription() { delete[] bytes_; }

  bool Assign(std::string_view text) { return AssignPrefix(text) == text.size(); }

  std::size_t AssignPrefix(std::string_view text) {
    const std::size_t n = PrefixLength(text);
    Store(text.substr(0, n));
    return n;
  }

  // AssignPrefix for a record that no catalog holds yet, such as one a load is reading: the
  // change is not counted in Changes(), so the search index of the catalog that takes the record
  // later need not take every description again.
  std::size_t AssignPrefixToNewRecord(std::string_view text) {
    const std::size_t n = PrefixLength(text);
    Put(text.substr(0, n));
    return n;
  }

  bool TryAssign(std::string_view text) {
    if (!Fits(text)) return false;
    Store(text);
    return true;
  }

  static bool Fits(std::string_view text) { return FixedText<kCapacity>::Fits(text); }
  // Whether text would be stored as no description at all (empty, or cut to nothing at its first
  // byte), told without making a record.
  static bool StoresNothing(std::string_view text) { return PrefixLength(text) == 0; }

  std::size_t size() const { return bytes_ == nullptr ? 0 : strnlen(bytes_, kCapacity); }
  bool empty() const { return bytes_ == nullptr; }
  std::string_view view() const { return {c_str(), size()}; }
  std::string str() const { return std::string(view()); }
  const char* c_str() const { return bytes_ == nullptr ? "" : bytes_; }
  void clear() {
    if (bytes_ == nullptr) return;
    delete[] bytes_;
    bytes_ = nullptr;
    Changed();
  }

  // The block described above, or null when the description is empty.
  const char* blocks() const { return bytes_; }

  // Moves on every change of any description, wherever it lives. The catalog's search index
  // keeps copies of the descriptions and takes them again when this has moved, so no editor of
  // descriptions has to remember to tell it.
  static uint64_t Changes() { return changes_.load(std::memory_order_relaxed); }

  friend bool operator==(const FileDescription& a, const FileDescription& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const FileDescription& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr std::size_t BlockSize(std::size_t length) {
    return (length + kBlockBytes) / kBlockBytes * kBlockBytes;  // room for the NUL included
  }

  static std::size_t PrefixLength(std::string_view text) {
    const std::size_t limit = text.size() < kCapacity ? text.size() : kCapacity;
    std::size_t n = 0;
    while (n < limit && text[n] != '\0' && text[n] != kForbiddenByte) ++n;
    return n;
  }

  // text holds at most kCapacity bytes, no NUL and no byte 255.
  void Store(std::string_view text) {
    if (text.empty()) {
      clear();
      return;
    }
    Put(text);
    Changed();
  }

  // Store without counting the change.
  void Put(std::string_view text) {
    if (text.empty()) {
      delete[] bytes_;
      bytes_ = nullptr;
      return;
    }
    const std::size_t need = BlockSize(text.size());
    // A block at least as large is reused; its size is only known from the text it holds, so a
    // shorter text makes it look smaller than it is, which is safe.
    if (bytes_ == nullptr || BlockSize(size()) < need) {
      char* fresh = new char[need];
      delete[] bytes_;
      bytes_ = fresh;
    }
    std::memset(bytes_, 0, need);
    std::memcpy(bytes_, text.data(), text.size());
  }

  static void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }

  char* bytes_ = nullptr;
  inline static std::atomic<uint64_t> changes_{0};
};

}  // namespace torvik
