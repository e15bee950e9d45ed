#include "catalog/text_scanner.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "base/simd.h"

#if defined(__GNUC__)
#define TORVIK_INLINE inline __attribute__((always_inline))
#else
#define TORVIK_INLINE inline
#endif

namespace torvik {

namespace {

constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(LowerAscii(static_cast<char>(i)));
  }
  return table;
}

// ASCII letters only: bytes 128..255 are code-page characters whose case we do not know.
constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

// The joined text is at most 12 + 19 + 50 = 81 bytes.
constexpr std::size_t kJoinedBytes = 96;

// Where the texts sit in a record: name and directory lie in bytes 0..32, so 16-byte loads of
// bytes 0..32 stay inside the record. An index slot holds the same bytes.
constexpr std::size_t kNameAt = offsetof(FileEntry, name);
constexpr std::size_t kDirectoryAt = offsetof(FileEntry, directory);
static_assert(kNameAt == 0 && kDirectoryAt == FixedText<12>::kCapacity + 1);
static_assert(kDirectoryAt == SearchStreams::kNameBytes);
static_assert(FixedText<19>::kCapacity + 1 == SearchStreams::kDirectoryBytes);
constexpr std::size_t kTextBytes = kDirectoryAt + SearchStreams::kDirectoryBytes;
static_assert(kNameAt + 17 + 16 <= sizeof(FileEntry));
static_assert(FileDescription::kBlockBytes == 16 && FileDescription::kCapacity < 64);
static_assert(SearchStreams::kDescriptionBlock == FileDescription::kBlockBytes);

// How far ahead of the bytes it tests, in 64-byte lines, the search asks for memory.
constexpr std::size_t kPrefetchAhead = 16;

// What the matcher reads of one file: bytes 0..32 of its record or the same bytes put together
// from the index, and its description block (FileDescription::blocks() or its slot in the index),
// null when it has none.
struct FileTexts {
  const char* texts;
  const char* description;

  static FileTexts Of(const FileEntry& file) {
    return {reinterpret_cast<const char*>(&file), file.description.blocks()};
  }
  std::string_view name() const {
    return {texts + kNameAt, strnlen(texts + kNameAt, FixedText<12>::kCapacity)};
  }
  std::string_view directory() const {
    return {texts + kDirectoryAt, strnlen(texts + kDirectoryAt, FixedText<19>::kCapacity)};
  }
  std::string_view describedAs() const {
    if (description == nullptr) return {};
    return {description, strnlen(description, FileDescription::kCapacity)};
  }
};

// Searches one prepared needle in the joined texts of many files, allocating nothing per file.
//
// The files of the whole catalog are searched through its SearchStreams (Search): the stream of
// each searched field is tested 64 bytes at a time, and only the few places holding the needle's
// first two bytes are compared. A needle that runs into the end of a field may go on in the next
// one; only such a file gets the exact test of its joined text.
//
// The exact test of one file (Matches) never builds the joined text when it need not, since most
// files are no hit. It reads the name and the directory with four overlapping 16-byte loads (bytes
// 0..15 and 16..31, and the same shifted by one, so that every byte sits beside the one after it)
// and marks each place where the needle's first byte stands and is followed either by its second
// byte or by the end of the field (a NUL). The NUL between name and directory and the zero padding
// keep a pair from running across a field. A field's end only says the needle might continue in the
// next field, so such a file goes to the exact check. The description, when there is one, gets the
// same test 16 bytes at a time. Everything up to the one rarely taken branch is straight-line code.
#if defined(TORVIK_SSE2)
// What the fast path compares with, kept apart from the matcher so that the search loop holds it
// in registers.
struct Probe {
  __m128i first;
  __m128i firstCase;
  __m128i second;
  __m128i secondCase;
  __m128i selectLow;   // which of the record's bytes 0..15 belong to a chosen field
  __m128i selectHigh;  // the same for bytes 16..31
  bool description;
};
#endif

}  // namespace

class TextScanner::Matcher {
 public:
  Matcher(const SearchFields& fields, std::string_view needle)
      : filename_(fields.filename),
        directory_(fields.directory),
        description_(fields.description),
        fold_(!fields.caseSensitive),
        needleSize_(std::min<std::size_t>(needle.size(), sizeof needle_)) {
    std::memcpy(needle_, needle.data(), needleSize_);
#if defined(TORVIK_SSE2)
    PrepareVectors();
#endif
  }

  // A one-byte needle needs no exact check.
  using Kind = TextScanner::Kind;
  Kind kind() const {
    if (needleSize_ == 0) return Kind::kEmpty;
    // The joined text never holds a NUL.
    if (std::memchr(needle_, '\0', needleSize_) != nullptr) return Kind::kNever;
    return needleSize_ == 1 ? Kind::kOneByte : Kind::kLonger;
  }

#if defined(TORVIK_SSE2)
  const Probe& probe() const { return probe_; }
#else
  struct Probe {};
  Probe probe() const { return {}; }
#endif

  // Whether the file whose texts lie at t is a hit.
  template <Kind kKind>
  TORVIK_INLINE bool Matches(FileTexts t, const Probe& probe) {
    if constexpr (kKind == Kind::kEmpty) return true;
    if constexpr (kKind == Kind::kNever) return false;
#if defined(TORVIK_SSE2)
    if constexpr (kKind == Kind::kOneByte) return Candidate<true>(probe, t, nullptr) != 0;
    uint64_t seams = 0;
    const uint64_t pairs = Candidate<false>(probe, t, &seams);
    if ((pairs | seams) == 0) return false;
    return Settle(t, pairs != 0);
#else
    (void)probe;
    return MatchesPlain(t);
#endif
  }

  template <Kind kKind>
  bool Matches(const FileEntry& file) {
    return Matches<kKind>(FileTexts::Of(file), probe());
  }

  bool Matches(const FileEntry& file) {
    switch (kind()) {
      case Kind::kEmpty:
        return Matches<Kind::kEmpty>(file);
      case Kind::kNever:
        return Matches<Kind::kNever>(file);
      case Kind::kOneByte:
        return Matches<Kind::kOneByte>(file);
      case Kind::kLonger:
        break;
    }
    return Matches<Kind::kLonger>(file);
  }

  // Appends to found the positions of the hits among the files of index, in order, reading the
  // streams of the searched fields only.
  template <Kind kKind>
  void Search(const SearchStreams& index, std::vector<uint32_t>& found) {
    static_assert(kKind == Kind::kOneByte || kKind == Kind::kLonger);
    using Index = SearchStreams;
    constexpr bool kOneByte = kKind == Kind::kOneByte;
    // Each mark is a file's position times two, plus one when the needle stands whole in the
    // fields (a sure hit); without it the needle ran into the end of the directory and may go on
    // in the description, which only the joined text can tell.
    std::vector<uint32_t>& marks = marks_;
    marks.clear();
    auto mark = [&](std::size_t file, bool sure) {
      marks.push_back(static_cast<uint32_t>(file * 2 + (sure ? 1 : 0)));
    };
    if (filename_) {
      ScanStream<kOneByte, Index::kNameBytes>(
          index.names.data(), index.count, directory_ || description_,
          [&](std::size_t i, std::size_t matched) {
            // A needle running over the end of the name goes on in the directory, if that is
            // searched and not empty.
            const char* directory =
                index.directories.data() + index.directoryOf[i] * Index::kDirectoryBytes;
            if (matched < needleSize_ && directory_ && directory[0] != '\0') {
              matched = Continue(directory, matched);
              if (matched == 0) return;
            }
            if (matched == needleSize_) {
              mark(i, true);
            } else if (description_) {
              mark(i, false);
            }
          });
    }
    if (directory_) {
      // What the needle does in each directory holds for all of its files: 2 sure, 1 may go on.
      std::vector<uint8_t>& directoryMarks = directoryMarks_;
      directoryMarks.assign(index.directoryCount, 0);
      bool any = false;
      ScanStream<kOneByte, Index::kDirectoryBytes>(
          index.directories.data(), index.directoryCount, description_,
          [&](std::size_t d, std::size_t matched) {
            const uint8_t m = matched == needleSize_ ? 2 : 1;
            directoryMarks[d] = std::max(directoryMarks[d], m);
            any = true;
          });
      for (std::size_t i = 0; any && i < index.count; ++i) {
        const uint8_t m = directoryMarks[index.directoryOf[i]];
        if (m != 0) mark(i, m == 2);
      }
    }
    if (description_) {
      auto markDescribed = [&](std::size_t k, std::size_t) { mark(index.described[k], true); };
      const char* descriptions = index.descriptions.data();
      const std::size_t described = index.described.size();
      constexpr std::size_t kBlock = Index::kDescriptionBlock;
      static_assert(4 * kBlock > FileDescription::kCapacity);
      switch (index.descriptionBytes / kBlock) {
        case 1:
          ScanStream<kOneByte, kBlock>(descriptions, described, false, markDescribed);
          break;
        case 2:
          ScanStream<kOneByte, 2 * kBlock>(descriptions, described, false, markDescribed);
          break;
        case 3:
          ScanStream<kOneByte, 3 * kBlock>(descriptions, described, false, markDescribed);
          break;
        default:
          ScanStream<kOneByte, 4 * kBlock>(descriptions, described, false, markDescribed);
          break;
      }
    }
    if (marks.empty()) return;
    std::sort(marks.begin(), marks.end());
    const auto probe = this->probe();
    for (std::size_t m = 0; m < marks.size();) {
      const uint32_t file = marks[m] / 2;
      bool sure = false;
      for (; m < marks.size() && marks[m] / 2 == file; ++m) sure = sure || (marks[m] & 1) != 0;
      if (sure || MatchesJoined<kKind>(index, file, probe)) found.push_back(file);
    }
  }

 private:
  // The joined text, folded when the search is not case sensitive; returns its length.
  std::size_t Join(FileTexts t) {
    std::size_t n = 0;
    auto append = [&](std::string_view field) {
      if (field.empty()) return;  // an absent description has no bytes to copy from
      std::memcpy(joined_ + n, field.data(), field.size());
      n += field.size();
    };
    if (filename_) append(t.name());
    if (directory_) append(t.directory());
    if (description_) append(t.describedAs());
    if (fold_) {
      for (std::size_t i = 0; i < n; ++i) joined_[i] = static_cast<char>(kLower[Byte(joined_[i])]);
    }
    return n;
  }

  bool MatchesPlain(FileTexts t) {
    const std::size_t n = Join(t);
    return std::string_view(joined_, n).find(std::string_view(needle_, needleSize_)) !=
           std::string_view::npos;
  }

#if defined(TORVIK_SSE2)
  static TORVIK_INLINE __m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static TORVIK_INLINE uint64_t Bits(__m128i m) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
  }
  static TORVIK_INLINE __m128i First(const Probe& p, __m128i v) {
    return _mm_cmpeq_epi8(_mm_or_si128(v, p.firstCase), p.first);
  }
  // Where the needle's second byte stands in next (the bytes one place further on).
  static TORVIK_INLINE __m128i Second(const Probe& p, __m128i next) {
    return _mm_cmpeq_epi8(_mm_or_si128(next, p.secondCase), p.second);
  }
#endif

  char Folded(char c) const { return fold_ ? static_cast<char>(kLower[Byte(c)]) : c; }

  // The exact test of a file from the index, for a needle that ran into a field's end: the
  // file's texts put together as its record holds them.
  template <Kind kKind>
  bool MatchesJoined(const SearchStreams& index, uint32_t file, const Probe& probe) {
    using Index = SearchStreams;
    char texts[kTextBytes];
    std::memcpy(texts + kNameAt, index.names.data() + file * Index::kNameBytes, Index::kNameBytes);
    std::memcpy(texts + kDirectoryAt,
                index.directories.data() + index.directoryOf[file] * Index::kDirectoryBytes,
                Index::kDirectoryBytes);
    const auto at = std::lower_bound(index.described.begin(), index.described.end(), file);
    const char* description =
        at != index.described.end() && *at == file
            ? index.descriptions.data() +
                  static_cast<std::size_t>(at - index.described.begin()) * index.descriptionBytes
            : nullptr;
    return Matches<kKind>(FileTexts{texts, description}, probe);
  }

  // How many bytes of the needle match when its byte `matched` is compared with text[0] and so on:
  // the whole needle's size, the place of the text's NUL when the text ends before the needle
  // does, or 0 when a byte differs.
  std::size_t Continue(const char* text, std::size_t matched) const {
    for (; matched < needleSize_; ++matched, ++text) {
      if (*text == '\0') return matched;
      if (Folded(*text) != needle_[matched]) return 0;
    }
    return matched;
  }

  // Calls found(slot, matched) for every place in the count slots of kWidth bytes at data where
  // the needle begins: matched is the needle's size when it stands there whole, or, when runsOn
  // says it may go on in a next field, the bytes of it the field holds before its end. In
  // ascending order; a slot may be reported more than once. data must be followed by
  // SearchStreams::kPaddingBytes zeros.
  //
  // The stream is tested 64 bytes at a time for places holding the needle's first byte followed
  // by its second or by a NUL; the field's NUL at the end of each slot keeps a pair from spanning
  // two files, and the padding holds no needle byte. The few places found are then compared.
  template <bool kOneByte, std::size_t kWidth, typename Found>
  void ScanStream(const char* data, std::size_t count, bool runsOn, Found&& found) const {
    const std::size_t bytes = count * kWidth;
    auto confirm = [&](std::size_t at) {
      const std::size_t matched = Continue(data + at + 1, 1);
      if (matched == needleSize_ || (matched != 0 && runsOn)) found(at / kWidth, matched);
    };
#if defined(TORVIK_SSE2)
    static_assert(SearchStreams::kPaddingBytes >= 17);
    const Probe p = probe_;
    const __m128i zero = _mm_setzero_si128();
    auto report = [&](std::size_t at, uint64_t bits) {
      for (; bits != 0; bits &= bits - 1) confirm(at + Ctz(bits));
    };
    auto marks = [&](const char* q) {
      const __m128i first = First(p, Load(q));
      if constexpr (kOneByte) return first;
      const __m128i next = Load(q + 1);
      return _mm_and_si128(first, _mm_or_si128(Second(p, next), _mm_cmpeq_epi8(next, zero)));
    };
    std::size_t at = 0;
    // Nearly every 64 bytes hold no mark: one test for them.
    for (; at + 64 <= bytes; at += 64) {
      const char* q = data + at;
      __builtin_prefetch(q + 64 * kPrefetchAhead);
      const __m128i m0 = marks(q);
      const __m128i m1 = marks(q + 16);
      const __m128i m2 = marks(q + 32);
      const __m128i m3 = marks(q + 48);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) {
        continue;
      }
      report(at, Bits(m0) | Bits(m1) << 16 | Bits(m2) << 32 | Bits(m3) << 48);
    }
    // The last block may reach into the padding, where no mark falls.
    for (; at < bytes; at += 16) report(at, Bits(marks(data + at)));
#else
    for (std::size_t at = 0; at < bytes; ++at) {
      if (data[at] != '\0' && Folded(data[at]) == needle_[0]) confirm(at);
    }
#endif
  }

#if defined(TORVIK_SSE2)
  // For a one-byte needle exact: the places in the chosen fields holding the needle. For a longer
  // one: the places where its first two bytes stand inside one field; *seams gets the places
  // where its first byte ends the name or the directory, where the needle may go on in the next
  // field (the description ends the joined text).
  template <bool kOneByte>
  static TORVIK_INLINE uint64_t Candidate(const Probe& p, FileTexts t, uint64_t* seams) {
    uint64_t bits = TextBits<kOneByte>(p, t.texts, seams);
    if (p.description && t.description != nullptr) {
      bits |= DescriptionBits<kOneByte>(p, t.description);
    }
    return bits;
  }

  // The name and directory part of Candidate.
  template <bool kOneByte>
  static TORVIK_INLINE uint64_t TextBits(const Probe& p, const char* r, uint64_t* seams) {
    const __m128i low = _mm_and_si128(First(p, Load(r + kNameAt)), p.selectLow);
    const __m128i high = _mm_and_si128(First(p, Load(r + kNameAt + 16)), p.selectHigh);
    uint64_t bits;
    if constexpr (kOneByte) {
      bits = Bits(_mm_or_si128(low, high));
    } else {
      const __m128i lowNext = Load(r + kNameAt + 1);
      const __m128i highNext = Load(r + kNameAt + 17);
      bits = Bits(_mm_or_si128(_mm_and_si128(low, Second(p, lowNext)),
                               _mm_and_si128(high, Second(p, highNext))));
      const __m128i zero = _mm_setzero_si128();
      *seams = Bits(_mm_or_si128(_mm_and_si128(low, _mm_cmpeq_epi8(lowNext, zero)),
                                 _mm_and_si128(high, _mm_cmpeq_epi8(highNext, zero))));
    }
    return bits;
  }

  // The rare file the fast path kept: when only a seam made it a candidate, the last byte of a
  // field and the first of the next chosen, non-empty one must be the needle's first two bytes.
  __attribute__((noinline)) bool Settle(FileTexts t, bool paired) const {
    if (!paired) {
      const std::string_view fields[] = {filename_ ? t.name() : std::string_view(),
                                         directory_ ? t.directory() : std::string_view(),
                                         description_ ? t.describedAs() : std::string_view()};
      bool seam = false;
      const char* last = nullptr;
      for (std::string_view field : fields) {
        if (field.empty()) continue;
        seam = seam || (last != nullptr && Folded(*last) == needle_[0] &&
                        Folded(field.front()) == needle_[1]);
        last = &field.back();
      }
      if (!seam) return false;
    }
    return Verify(t);
  }

  // The description block ends with the 16 bytes holding its NUL, so the loads stay inside it;
  // the zero padding after the text matches no needle byte.
  template <bool kOneByte>
  static TORVIK_INLINE uint64_t DescriptionBits(const Probe& p, const char* text) {
    uint64_t first = 0;
    uint64_t second = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i v = Load(text + 16 * k);
      first |= Bits(First(p, v)) << (16 * k);
      if constexpr (!kOneByte) {
        second |= Bits(Second(p, v)) << (16 * k);
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0) break;
    }
    if constexpr (kOneByte) return first;
    return first & (second >> 1);
  }

  // The exact test for a file the fast path could not rule out. It joins the chosen fields with
  // whole 16-byte stores (each field's junk past its end is overwritten by the next field, and the
  // end of the text by zeros), folds the joined text, and compares the needle wherever its first
  // and last bytes both stand.
  __attribute__((noinline)) bool Verify(FileTexts t) const {
    const char* r = t.texts;
    const __m128i zero = _mm_setzero_si128();
    alignas(16) char joined[kVerifyBytes];
    std::size_t n = 0;
    if (filename_) {
      const __m128i v = Load(r + kNameAt);
      Store(joined, v);
      n = Ctz(Bits(_mm_cmpeq_epi8(v, zero)));  // the NUL at byte 12 at the latest
    }
    if (directory_) {
      // Bytes 0..15 and 4..19 of the directory; its NUL is at byte 19 at the latest.
      const __m128i head = Load(r + kDirectoryAt);
      const __m128i tail = Load(r + kDirectoryAt + 4);
      Store(joined + n, head);
      Store(joined + n + 4, tail);
      n += Ctz(Bits(_mm_cmpeq_epi8(head, zero)) | Bits(_mm_cmpeq_epi8(tail, zero)) << 4);
    }
    const char* text = t.description;
    if (description_ && text != nullptr) {
      for (std::size_t k = 0; k < 64; k += 16) {
        const __m128i v = Load(text + k);
        Store(joined + n + k, v);
        const uint64_t ends = Bits(_mm_cmpeq_epi8(v, zero));
        if (ends != 0) {
          n += k + Ctz(ends);
          break;
        }
      }
    }
    for (std::size_t k = 0; k < 64; k += 16) Store(joined + n + k, zero);
    if (needleSize_ > n) return false;
    if (fold_) {
      for (std::size_t k = 0; k < n; k += 16) Store(joined + k, Fold(Load(joined + k)));
    }
    // The zeros after the text match neither end of the needle (it holds no NUL), so no start
    // past n - needleSize_ is ever marked.
    const __m128i first = _mm_set1_epi8(needle_[0]);
    const __m128i last = _mm_set1_epi8(needle_[needleSize_ - 1]);
    for (std::size_t k = 0; k + needleSize_ <= n; k += 16) {
      uint64_t starts =
          Bits(_mm_and_si128(_mm_cmpeq_epi8(Load(joined + k), first),
                             _mm_cmpeq_epi8(Load(joined + k + needleSize_ - 1), last)));
      while (starts != 0) {
        const std::size_t at = k + Ctz(starts);
        if (std::memcmp(joined + at, needle_, needleSize_) == 0) return true;
        starts &= starts - 1;
      }
    }
    return false;
  }

  static TORVIK_INLINE void Store(char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  static TORVIK_INLINE std::size_t Ctz(uint64_t bits) {
    return static_cast<std::size_t>(__builtin_ctzll(bits));
  }
  // A..Z to a..z; bytes 128..255 are negative as signed bytes and so stay as they are.
  static TORVIK_INLINE __m128i Fold(__m128i v) {
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), v));
    return _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
  }
  // Room for the longest joined text (81 bytes) stored 16 bytes at a time, and the zeros after it.
  static constexpr std::size_t kVerifyBytes = 12 + 19 + 64 + 64;

  // A letter of the folded needle matches both cases of it: setting bit 5 turns exactly the
  // capital into the small letter, and no other byte into it.
  void PrepareVectors() {
    auto prepare = [&](char c, __m128i& value, __m128i& caseBit) {
      const auto u = static_cast<unsigned char>(c);
      const bool letter = fold_ && u >= 'a' && u <= 'z';
      value = _mm_set1_epi8(c);
      caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
    };
    prepare(needle_[0], probe_.first, probe_.firstCase);
    prepare(needleSize_ > 1 ? needle_[1] : needle_[0], probe_.second, probe_.secondCase);
    probe_.description = description_;
    // Which of the bytes 0..31 of the record belong to a chosen field.
    alignas(16) char select[32] = {};
    for (std::size_t i = 0; i < 32; ++i) {
      const bool inName = i >= kNameAt && i < kNameAt + FixedText<12>::kCapacity + 1;
      const bool inDirectory = i >= kDirectoryAt && i < kDirectoryAt + FixedText<19>::kCapacity;
      select[i] = (inName && filename_) || (inDirectory && directory_) ? char(-1) : char(0);
    }
    probe_.selectLow = Load(select);
    probe_.selectHigh = Load(select + 16);
  }

  Probe probe_;
#endif

  static unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

  bool filename_;
  bool directory_;
  bool description_;
  bool fold_;
  std::size_t needleSize_;
  char needle_[64] = {};
  char joined_[kJoinedBytes] = {};
  std::vector<uint32_t> marks_;
  std::vector<uint8_t> directoryMarks_;
};

TextScanner::TextScanner(const SearchFields& fields, std::string_view needle)
    : matcher_(std::make_unique<Matcher>(fields, needle.substr(0, 64))) {}

TextScanner::~TextScanner() = default;

TextScanner::Kind TextScanner::kind() const { return matcher_->kind(); }

bool TextScanner::Matches(const FileEntry& file) { return matcher_->Matches(file); }

void TextScanner::Search(const SearchStreams& streams, std::vector<uint32_t>& found) {
  switch (matcher_->kind()) {
    case Kind::kOneByte:
      matcher_->Search<Kind::kOneByte>(streams, found);
      break;
    case Kind::kLonger:
      matcher_->Search<Kind::kLonger>(streams, found);
      break;
    case Kind::kEmpty:
    case Kind::kNever:
      break;
  }
}

}  // namespace torvik
