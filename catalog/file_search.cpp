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
// Most files are no hit, so the fast path never builds the joined text: it compares every byte of
// the three fields with the needle's first three bytes (both letter cases when not case sensitive)
// straight from the record and turns the comparisons into bit masks, one field at a time, minding
// the seams where one field's text runs into the next. Only a file where the first bytes meet
// somewhere gets its joined text built and searched in full.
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

  TORVIK_INLINE bool Matches(const FileEntry& file) {
    if (needleSize_ == 0) return true;  // the empty text occurs in every text
#if defined(__SSE2__)
    return MatchesVector(file);
#else
    return MatchesPlain(file);
#endif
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
  struct FieldBits {
    uint64_t first = 0;   // positions holding the needle's first byte
    uint64_t second = 0;  // positions holding its second byte
    uint64_t third = 0;   // positions holding its third byte
    std::size_t size = 0;
  };

  // Compares the 16 bytes at p, which lie inside the record; shift places them in the field.
  // Returns the positions of NUL bytes.
  TORVIK_INLINE uint64_t Scan(const char* p, unsigned shift, FieldBits& f) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = [](__m128i m) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    f.first |= mask(_mm_cmpeq_epi8(_mm_or_si128(v, firstCase_), first_)) << shift;
    f.second |= mask(_mm_cmpeq_epi8(_mm_or_si128(v, secondCase_), second_)) << shift;
    f.third |= mask(_mm_cmpeq_epi8(_mm_or_si128(v, thirdCase_), third_)) << shift;
    return mask(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << shift;
  }

  // Every field ends in a NUL inside its capacity, so the lowest zero bit is its length; bits past
  // it come from the next field of the record and are dropped.
  TORVIK_INLINE static void Finish(uint64_t zero, FieldBits& f) {
    f.size = static_cast<std::size_t>(__builtin_ctzll(zero));
    const uint64_t keep = (uint64_t{1} << f.size) - 1;
    f.first &= keep;
    f.second &= keep;
    f.third &= keep;
  }

  // Positions of the needle's first byte in the field of up to blocks * 16 bytes at p.
  TORVIK_INLINE uint64_t FirstBytes(const char* p, unsigned blocks) const {
    uint64_t zero = 0;
    uint64_t first = 0;
    for (unsigned k = 0; k < blocks && zero == 0; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const auto mask = [](__m128i m) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
      };
      first |= mask(_mm_cmpeq_epi8(_mm_or_si128(v, firstCase_), first_)) << (16 * k);
      zero = mask(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << (16 * k);
    }
    return first & (zero - 1) & ~zero;  // the bits below the first NUL
  }

  // A cheap first look: most files do not hold the needle's first byte at all.
  TORVIK_INLINE bool MayMatch(const FileEntry& file) const {
    const char* base = reinterpret_cast<const char*>(&file);
    uint64_t any = 0;
    if (filename_) any |= FirstBytes(base + kNameAt, 1);
    // Directory blocks are bytes 0..15 and 16..31; the second lies partly outside the field but
    // inside the record (the field's NUL comes first).
    if (directory_) any |= FirstBytes(base + kDirectoryAt, 1) | DirectoryTail(base);
    // The description's block ends with the one holding its NUL, and nearly every file has none.
    if (description_ && !file.description.empty()) any |= FirstBytes(file.description.blocks(), 4);
    return any != 0;
  }

  TORVIK_INLINE uint64_t DirectoryTail(const char* base) const {
    // Bytes 4..19 of the directory, only needed when its first 16 bytes hold no NUL.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + kDirectoryAt));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0) return 0;
    return FirstBytes(base + kDirectoryAt + 4, 1);
  }

  TORVIK_INLINE bool MatchesVector(const FileEntry& file) {
    const char* base = reinterpret_cast<const char*>(&file);
    if (!MayMatch(file)) return false;
    std::size_t n = 0;
    // Whether the needle may start somewhere: its first three bytes (two for a two-byte needle)
    // inside one field, or a start so close to a field's end that the rest would lie in the next
    // field. The second kind is only a guess and is checked in full below.
    bool candidate = false;
    bool lastFirst = false;  // the joined text so far ends in the needle's first byte
    auto add = [&](const FieldBits& f) {
      if (f.size == 0) return;
      const uint64_t pairs = f.first & (f.second >> 1);
      const uint64_t inside = needleSize_ >= 3 ? pairs & (f.third >> 2) : pairs;
      const bool endPair = needleSize_ >= 3 && f.size >= 2 && ((pairs >> (f.size - 2)) & 1) != 0;
      candidate = candidate || inside != 0 || endPair || (lastFirst && (f.second & 1) != 0) ||
                  (needleSize_ == 1 && f.first != 0);
      lastFirst = ((f.first >> (f.size - 1)) & 1) != 0;
      n += f.size;
    };
    // Later blocks of a field are read only when the earlier ones hold no NUL: most directories
    // and descriptions are short or empty.
    if (filename_) {
      FieldBits f;
      Finish(Scan(base + kNameAt, 0, f), f);
      add(f);
    }
    if (directory_) {
      FieldBits f;
      uint64_t zero = Scan(base + kDirectoryAt, 0, f);
      // The second load covers bytes 4..19 and so stays inside the record.
      if (zero == 0) zero = Scan(base + kDirectoryAt + 4, 4, f);
      Finish(zero, f);
      add(f);
    }
    if (description_ && !file.description.empty()) {
      const char* text = file.description.blocks();
      FieldBits f;
      uint64_t zero = 0;
      for (unsigned k = 0; k < 4 && zero == 0; ++k) zero = Scan(text + 16 * k, 16 * k, f);
      Finish(zero, f);
      add(f);
    }
    if (!candidate || needleSize_ > n) return false;
    if (needleSize_ <= 2) return true;  // for these the test above was exact
    return MatchesPlain(file);
  }

  // A letter of the folded needle matches both cases of it: setting bit 5 turns exactly the
  // capital into the small letter, and no other byte into it.
  void PrepareVectors() {
    auto prepare = [&](char c, __m128i& value, __m128i& caseBit) {
      const auto u = static_cast<unsigned char>(c);
      const bool letter = fold_ && u >= 'a' && u <= 'z';
      value = _mm_set1_epi8(c);
      caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
    };
    prepare(needle_[0], first_, firstCase_);
    prepare(needleSize_ > 1 ? needle_[1] : needle_[0], second_, secondCase_);
    prepare(needleSize_ > 2 ? needle_[2] : needle_[0], third_, thirdCase_);
  }

  // Where the texts sit in the record; the loads above stay inside it. (The description has its
  // own block, sized for the loads.)
  static constexpr std::size_t kNameAt = offsetof(FileEntry, name);
  static constexpr std::size_t kDirectoryAt = offsetof(FileEntry, directory);
  static_assert(kNameAt + 16 <= sizeof(FileEntry));
  static_assert(kDirectoryAt + 4 + 16 <= sizeof(FileEntry));
  static_assert(FileDescription::kBlockBytes == 16 && FileDescription::kCapacity < 64);

  __m128i first_;
  __m128i firstCase_;
  __m128i second_;
  __m128i secondCase_;
  __m128i third_;
  __m128i thirdCase_;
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
  for (const auto& owned : catalog.items()) {
    CatalogItem& item = *owned;
    if (!IsSearched(options, item)) continue;
    std::vector<FileEntry>& files = item.volume.fileList;
    const std::size_t count = files.size();
    examined = examined || count > 0;
    for (std::size_t i = 0; i < count; ++i) {
      // The records are read once, in order; asking for them a few ahead hides the memory latency
      // that otherwise dominates the search.
      if (i + kPrefetchAhead < count) {
        const char* ahead = reinterpret_cast<const char*>(&files[i + kPrefetchAhead]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(FileEntry) - 1);
      }
      FileEntry& file = files[i];
      if (matcher.Matches(file)) {
        hits.push_back({&item, &file});
        totalSize += file.size;
      }
    }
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
