#include "catalog/file_search.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "catalog/stats.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The joined text is at most 12 + 19 + 50 bytes. Each field is copied whole (with its NUL padding)
// at a fixed size, so the copies compile to a few moves; the slack lets the block compare read
// past the text without leaving the buffer.
constexpr std::size_t kNameBytes = 13;
constexpr std::size_t kDirectoryBytes = 20;
constexpr std::size_t kDescriptionBytes = 51;
constexpr std::size_t kScratchBytes = 128;
static_assert(kNameBytes + kDirectoryBytes + kDescriptionBytes + 16 + 1 <= kScratchBytes);

// Searches one prepared needle in the joined texts of many files. Holds its scratch buffer so that
// a search over a million files allocates nothing per file.
class Matcher {
 public:
  Matcher(const FindOptions& options, std::string_view needle)
      : filename_(options.filename),
        directory_(options.directory),
        description_(options.description),
        fold_(!options.caseSensitive),
        needleSize_(needle.size()) {
    std::memcpy(needle_, needle.data(), needle.size());
  }

  bool Matches(const FileEntry& file) {
    std::size_t n = 0;
    if (filename_) {
      std::memcpy(scratch_ + n, file.name.c_str(), kNameBytes);
      n += file.name.size();
    }
    if (directory_) {
      std::memcpy(scratch_ + n, file.directory.c_str(), kDirectoryBytes);
      n += file.directory.size();
    }
    if (description_) {
      std::memcpy(scratch_ + n, file.description.c_str(), kDescriptionBytes);
      n += file.description.size();
    }
    if (needleSize_ == 0) return true;  // the empty text occurs in every text
    if (needleSize_ > n) return false;
    if (fold_) Lower(n);
    return Find(n);
  }

 private:
  void Lower(std::size_t n) {
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8('A');
    const __m128i span = _mm_set1_epi8('Z' - 'A');
    const __m128i bit = _mm_set1_epi8(0x20);
    for (std::size_t i = 0; i < n; i += 16) {
      auto* p = reinterpret_cast<__m128i*>(scratch_ + i);
      const __m128i v = _mm_load_si128(p);
      const __m128i offset = _mm_sub_epi8(v, a);
      // offset <= 25 as unsigned bytes: an ASCII capital.
      const __m128i capital = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
      _mm_store_si128(p, _mm_or_si128(v, _mm_and_si128(capital, bit)));
    }
#else
    for (std::size_t i = 0; i < n; ++i) scratch_[i] = static_cast<char>(kLower[Byte(scratch_[i])]);
#endif
  }

  bool Find(std::size_t n) const {
    const std::size_t last = n - needleSize_;  // last possible start
#if defined(__SSE2__)
    if (needleSize_ >= 2) {
      // Candidates are the positions where the first two bytes match; only those are compared.
      const __m128i first = _mm_set1_epi8(needle_[0]);
      const __m128i second = _mm_set1_epi8(needle_[1]);
      for (std::size_t base = 0; base <= last; base += 16) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(scratch_ + base));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch_ + base + 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        if (last - base < 15) mask &= (2u << (last - base)) - 1;
        while (mask != 0) {
          const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
          if (std::memcmp(scratch_ + base + i + 2, needle_ + 2, needleSize_ - 2) == 0) return true;
          mask &= mask - 1;
        }
      }
      return false;
    }
#endif
    if (needleSize_ == 1) return std::memchr(scratch_, needle_[0], last + 1) != nullptr;
    return std::string_view(scratch_, n).find(std::string_view(needle_, needleSize_)) !=
           std::string_view::npos;
  }

  static unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

  bool filename_;
  bool directory_;
  bool description_;
  bool fold_;
  std::size_t needleSize_;
  char needle_[64] = {};
  alignas(16) char scratch_[kScratchBytes] = {};
};

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
  return out;
}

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
    for (FileEntry& file : item.volume.fileList) {
      examined = true;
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
