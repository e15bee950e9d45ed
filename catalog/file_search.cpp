#include "catalog/file_search.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "catalog/stats.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
  }
  return table;
}

// ASCII letters only: bytes 128..255 are code-page characters whose case we do not know.
constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

// The joined text is at most 12 + 19 + 50 = 81 bytes.
constexpr std::size_t kJoinedBytes = 96;

// Searches one prepared needle in the joined texts of many files, allocating nothing per file.
//
// Most files are no hit, so the fast path never builds the joined text. It reads the name and the
// directory straight from the record with four overlapping 16-byte loads (bytes 0..15 and 16..31,
// and the same shifted by one, so that every byte sits beside the one after it) and marks each
// place where the needle's first byte stands and is followed either by its second byte or by the
// end of the field (a NUL). The NUL between name and directory and the zero padding keep a pair
// from running across a field. A field's end only says the needle might continue in the next
// field, so such a file goes to the exact check. The description, when there is one, gets the same
// test 16 bytes at a time. Everything up to the one rarely taken branch is straight-line code.
#if defined(__SSE2__)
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

class Matcher {
 public:
  Matcher(const FindOptions& options, std::string_view needle)
      : filename_(options.filename),
        directory_(options.directory),
        description_(options.description),
        fold_(!options.caseSensitive),
        needleSize_(std::min<std::size_t>(needle.size(), sizeof needle_)) {
    std::memcpy(needle_, needle.data(), needleSize_);
#if defined(__SSE2__)
    PrepareVectors();
#endif
  }

  // How the needle is searched: every file is a hit for the empty needle, and a one-byte needle
  // needs no exact check.
  enum class Kind { kEmpty, kNever, kOneByte, kLonger };
  Kind kind() const {
    if (needleSize_ == 0) return Kind::kEmpty;
    // The joined text never holds a NUL.
    if (std::memchr(needle_, '\0', needleSize_) != nullptr) return Kind::kNever;
    return needleSize_ == 1 ? Kind::kOneByte : Kind::kLonger;
  }

#if defined(__SSE2__)
  const Probe& probe() const { return probe_; }
#else
  struct Probe {};
  Probe probe() const { return {}; }
#endif

  template <Kind kKind>
  TORVIK_INLINE bool Matches(const FileEntry& file, const Probe& probe) {
    if constexpr (kKind == Kind::kEmpty) return true;
    if constexpr (kKind == Kind::kNever) return false;
#if defined(__SSE2__)
    if constexpr (kKind == Kind::kOneByte) return Candidate<true>(probe, file) != 0;
    uint64_t seams = 0;
    const uint64_t pairs = Candidate<false>(probe, file, &seams);
    if ((pairs | seams) == 0) return false;
    return Settle(file, pairs != 0);
#else
    (void)probe;
    return MatchesPlain(file);
#endif
  }

  template <Kind kKind>
  bool Matches(const FileEntry& file) {
    return Matches<kKind>(file, probe());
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

 private:
  // The joined text, folded when the search is not case sensitive; returns its length.
  std::size_t Join(const FileEntry& file) {
    std::size_t n = 0;
    auto append = [&](std::string_view field) {
      std::memcpy(joined_ + n, field.data(), field.size());
      n += field.size();
    };
    if (filename_) append(file.name.view());
    if (directory_) append(file.directory.view());
    if (description_) append(file.description.view());
    if (fold_) {
      for (std::size_t i = 0; i < n; ++i) joined_[i] = static_cast<char>(kLower[Byte(joined_[i])]);
    }
    return n;
  }

  bool MatchesPlain(const FileEntry& file) {
    const std::size_t n = Join(file);
    return std::string_view(joined_, n).find(std::string_view(needle_, needleSize_)) !=
           std::string_view::npos;
  }

#if defined(__SSE2__)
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

  // For a one-byte needle exact: the places in the chosen fields holding the needle. For a longer
  // one: the places where its first two bytes stand inside one field; *seams gets the places
  // where its first byte ends the name or the directory, where the needle may go on in the next
  // field (the description ends the joined text).
  template <bool kOneByte>
  static TORVIK_INLINE uint64_t Candidate(const Probe& p, const FileEntry& file,
                                          uint64_t* seams = nullptr) {
    const char* r = reinterpret_cast<const char*>(&file);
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
    const char* text = file.description.blocks();
    if (p.description && text != nullptr) bits |= DescriptionBits<kOneByte>(p, text);
    return bits;
  }

  // The rare file the fast path kept: when only a seam made it a candidate, the last byte of a
  // field and the first of the next chosen, non-empty one must be the needle's first two bytes.
  __attribute__((noinline)) bool Settle(const FileEntry& file, bool paired) const {
    if (!paired) {
      const std::string_view fields[] = {
          filename_ ? file.name.view() : std::string_view(),
          directory_ ? file.directory.view() : std::string_view(),
          description_ ? file.description.view() : std::string_view()};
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
    return Verify(file);
  }

  char Folded(char c) const { return fold_ ? static_cast<char>(kLower[Byte(c)]) : c; }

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
  __attribute__((noinline)) bool Verify(const FileEntry& file) const {
    const char* r = reinterpret_cast<const char*>(&file);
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
    const char* text = file.description.blocks();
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

  // Where the texts sit in the record: name and directory lie in bytes 0..32, so loads of bytes
  // 0..32 stay inside the record. (The description has its own block, sized for the loads.)
  static constexpr std::size_t kNameAt = offsetof(FileEntry, name);
  static constexpr std::size_t kDirectoryAt = offsetof(FileEntry, directory);
  static_assert(kNameAt == 0 && kDirectoryAt == FixedText<12>::kCapacity + 1);
  static_assert(kDirectoryAt + FixedText<19>::kCapacity + 1 == 33);
  static_assert(kNameAt + 17 + 16 <= sizeof(FileEntry));
  static_assert(FileDescription::kBlockBytes == 16 && FileDescription::kCapacity < 64);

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
};

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
  return out;
}

constexpr std::size_t kPrefetchAhead = 16;

bool IsSearched(const FindOptions& options, const CatalogItem& item) {
  return options.all || (item.tagged && options.selected) || (!item.tagged && options.visible);
}

}  // namespace

bool FileMatches(const FileEntry& file, const FindOptions& options, std::string_view needle) {
  Matcher matcher(options, needle.substr(0, 50));
  return matcher.Matches(file);
}

void FindFiles(Catalog& catalog, FindOptions& options, Presenter& presenter, FindResultsUi& ui) {
  presenter.ShowBusy("searching for files");
  ui.DestroyResultsWindow();
  // The title keeps the text as typed, before this search lowers it.
  const std::string typed = options.text.str();
  ui.CreateResultsWindow("Find: " + typed);

  const std::string needle = options.caseSensitive ? typed : LowerText(typed);
  Matcher matcher(options, needle);
  std::vector<FindHit> hits;
  bool examined = false;
  // Wider than the 32-bit totals of old: a million hits easily pass 4 GB.
  int64_t totalSize = 0;
  const auto& items = catalog.items();
  auto walk = [&]<Matcher::Kind kKind>() {
    const auto probe = matcher.probe();
    for (std::size_t v = 0; v < items.size(); ++v) {
      // Each volume's record and file list lie elsewhere in memory: asked for early, they arrive
      // while the volumes before them are searched.
      if (v + 2 < items.size()) __builtin_prefetch(items[v + 2].get());
      if (v + 1 < items.size()) {
        const std::vector<FileEntry>& next = items[v + 1]->volume.fileList;
        const std::size_t lines = std::min<std::size_t>(next.size(), kPrefetchAhead);
        for (std::size_t k = 0; k < lines; ++k) __builtin_prefetch(next.data() + k);
      }
      CatalogItem& item = *items[v];
      if (!IsSearched(options, item)) continue;
      FileEntry* const files = item.volume.fileList.data();
      const std::size_t count = item.volume.fileList.size();
      examined = examined || count > 0;
      for (std::size_t i = 0; i < count; ++i) {
        // The records are read once, in order; asking for them a few ahead hides the memory
        // latency that otherwise dominates the search. One record spans one cache line. (Past the
        // end of the list the hint is for memory nobody reads, which costs nothing.)
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(files) +
                                                         (i + kPrefetchAhead) * sizeof(FileEntry)));
        FileEntry& file = files[i];
        if (matcher.Matches<kKind>(file, probe)) {
          hits.push_back({&item, &file});
          totalSize += file.size;
        }
      }
    }
  };
  switch (matcher.kind()) {
    case Matcher::Kind::kEmpty:
      walk.operator()<Matcher::Kind::kEmpty>();
      break;
    case Matcher::Kind::kNever:
      walk.operator()<Matcher::Kind::kNever>();
      break;
    case Matcher::Kind::kOneByte:
      walk.operator()<Matcher::Kind::kOneByte>();
      break;
    case Matcher::Kind::kLonger:
      walk.operator()<Matcher::Kind::kLonger>();
      break;
  }
  const auto hitCount = static_cast<int64_t>(hits.size());
  if (!hits.empty()) ui.AppendRows(std::move(hits));
  // The dialog shows the lowered text next time, but only once a file was actually compared.
  if (!options.caseSensitive && examined) options.text.Assign(needle);
  presenter.HideBusy();

  if (hitCount > 0) {
    ui.ShowResultsWindow(SizeText(hitCount), SizeText(totalSize), SizeText(0));
  } else {
    ui.DestroyResultsWindow();
    ShowInformation(presenter, "no files found");
  }
}

FindResultsGuard::FindResultsGuard(Catalog& catalog, std::function<void()> onInvalid)
    : catalog_(catalog), onInvalid_(std::move(onInvalid)) {
  catalog_.AddObserver(this);
}

FindResultsGuard::~FindResultsGuard() { catalog_.RemoveObserver(this); }

void FindResultsGuard::Watch(const std::vector<FindHit>& rows) {
  for (const FindHit& row : rows) watched_.insert(row.item);
}

void FindResultsGuard::ItemAboutToBeRemoved(CatalogItem& item, std::size_t /*row*/) {
  if (watched_.count(&item) != 0) Fire();
}

void FindResultsGuard::BulkChangeBegin() { Fire(); }

void FindResultsGuard::Fire() {
  if (!onInvalid_) return;
  // Moved out first: the callback usually destroys the window that owns this guard.
  std::function<void()> callback = std::move(onInvalid_);
  onInvalid_ = nullptr;
  callback();
}

}  // namespace torvik
