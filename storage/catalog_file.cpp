#include "storage/catalog_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "base/simd.h"
#include "catalog/search_index.h"
#include "storage/input_file.h"

namespace torvik {

namespace {

constexpr std::string_view kMagic = "CaT";
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr uint32_t kLinkNext = 1;
constexpr unsigned char kEndMark = 0xFF;
// The least a file block that another follows can take: four strings of a NUL alone and four
// numbers of 4 bytes. (The last block of a list may be cut short, down to nothing at all.)
constexpr uint64_t kMinFileBlock = 4 * 1 + 4 * 4;
// Entries reserved for a volume's list before any is read: 1 MiB of records.
constexpr uint64_t kReserveLimit = 16384;
// Volumes whose damage is told one by one; the rest are counted and told in one box.
constexpr int64_t kToldDamage = 5;

// Bytes a file block read at once may touch: 64 scanned, and the directory's window of 32 bytes
// starting at most at the 64th.
constexpr std::size_t kAtOnceBytes = 64 + 32;

inline uint32_t U32At(const unsigned char* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Formatted input's idea of white space in the C locale.
bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Sequential bytes from memory, refilled in large chunks from a file when there is one. Every
// read is bounds-checked; the end of the data, a read error and (for strings) byte 255 all end a
// field the same way.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data)
      : pos_(reinterpret_cast<const unsigned char*>(data.data())), end_(pos_ + data.size()) {}

  explicit ByteReader(InputFile& file)
      : file_(&file),
        buffer_(std::make_unique_for_overwrite<unsigned char[]>(kChunkSize)),
        fileSize_(file.Size()) {}

  bool failed() const { return failed_; }
  int error() const { return error_; }

  // How many bytes are still to come, as far as can be known without reading them: what is
  // buffered plus what the file's size says is left (a file that changes meanwhile makes this a
  // guess, never more than the input's size).
  uint64_t Remaining() const {
    const auto buffered = static_cast<uint64_t>(end_ - pos_);
    return buffered + (fileSize_ > fileRead_ ? fileSize_ - fileRead_ : 0);
  }

  // The next byte without taking it, or -1 at the end.
  int Peek() {
    if (pos_ == end_ && !Refill()) return -1;
    return *pos_;
  }
  int Get() {
    if (pos_ == end_ && !Refill()) return -1;
    return *pos_++;
  }

  // n bytes into out; false (with what is left consumed) when fewer remain.
  bool Read(unsigned char* out, std::size_t n) {
    while (n > 0) {
      if (pos_ == end_ && !Refill()) return false;
      const std::size_t take = std::min(n, static_cast<std::size_t>(end_ - pos_));
      std::memcpy(out, pos_, take);
      pos_ += take;
      out += take;
      n -= take;
    }
    return true;
  }

  // The common case of a fixed-size field: all its bytes are in the buffer.
  template <std::size_t N>
  bool ReadFixed(unsigned char (&out)[N]) {
    if (static_cast<std::size_t>(end_ - pos_) >= N) {
      std::memcpy(out, pos_, N);
      pos_ += N;
      return true;
    }
    return Read(out, N);
  }

  // A whole file block in one step, for the common case that it is sound, its texts fit their
  // fields and it lies well inside the buffer: one scan of the next 64 bytes finds every
  // string's end at once, instead of each field's scan waiting for the one before it. Takes
  // nothing and returns false when anything is out of the ordinary; the field-by-field reader
  // then handles the block.
  bool ReadFileBlockAtOnce(FileEntry& f, uint32_t& link) {
#if defined(TORVIK_SSE2)
    if (static_cast<std::size_t>(end_ - pos_) < kAtOnceBytes) return false;
    const unsigned char* const p = pos_;
    uint64_t ends = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i hit =
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                       _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kEndMark))));
      ends |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << (16 * k);
    }
    // Where the string starting at `from` ends: its first NUL or byte 255 within the 64 bytes,
    // or 64 when there is none.
    const auto end = [ends](std::size_t from) -> std::size_t {
      const uint64_t rest = from < 64 ? ends >> from : 0;
      return rest == 0 ? 64 : from + static_cast<std::size_t>(__builtin_ctzll(rest));
    };
    const std::size_t name = end(0);
    const std::size_t description = end(name + 1);
    const std::size_t attributes = end(description + 13);
    const std::size_t directory = end(attributes + 1);
    if (directory >= 64 || name > FixedText<12>::kCapacity ||
        description - name - 1 > FileDescription::kCapacity ||
        attributes - description - 13 > FixedText<4>::kCapacity ||
        directory - attributes - 1 > FixedText<19>::kCapacity ||
        (p[name] | p[description] | p[attributes] | p[directory]) != 0) {
      return false;
    }
    const auto text = [p](std::size_t from, std::size_t window) {
      return std::string_view(reinterpret_cast<const char*>(p + from), window);
    };
    f.name.AssignPrefix(text(0, FixedText<12>::kWindow));
    if (description != name + 1) {
      f.description.AssignPrefixToNewRecord(text(name + 1, description - name - 1));
    }
    const unsigned char* q = p + description + 1;
    f.size = U32At(q);
    f.date = {q[4], q[5], static_cast<uint16_t>(q[6] | q[7] << 8)};
    f.time = {q[8], q[9], q[10], q[11]};
    f.attributes.AssignPrefix(text(description + 13, FixedText<4>::kWindow));
    f.directory.AssignPrefix(text(attributes + 1, FixedText<19>::kWindow));
    link = U32At(p + directory + 1);
    pos_ = p + directory + 5;
    return true;
#else
    (void)f;
    (void)link;
    return false;
#endif
  }

  // A NUL-terminated string. The whole string is consumed; its first N bytes are kept (a longer
  // text does not fit the field). Byte 255 and the end of the data fail the field; the bytes
  // before them are still stored.
  // Field is a FixedText or a FileDescription.
  template <class Field>
  bool ReadString(Field& field) {
    constexpr std::size_t N = Field::kCapacity;
    // Nearly every string fits its field and lies wholly in the buffer, terminator included.
    const auto available = static_cast<std::size_t>(end_ - pos_);
    if (available > N) {
      // A whole window where there is one lets the field take the text a vector at a time.
      const std::size_t n = Take(field, std::string_view(reinterpret_cast<const char*>(pos_),
                                                         std::min(available, Window<Field>())));
      const unsigned char stop = pos_[n];
      if (stop == 0 || stop == kEndMark) {
        pos_ += n + 1;
        return stop == 0;
      }
      // Longer than the field: read it whole below.
    }
    return ReadLongString(field);
  }

 private:
  // Takes the text into a field of a record that no catalog holds yet.
  template <class Field>
  static std::size_t Take(Field& field, std::string_view text) {
    if constexpr (std::is_same_v<Field, FileDescription>) {
      return field.AssignPrefixToNewRecord(text);
    } else {
      return field.AssignPrefix(text);
    }
  }

  template <class Field>
  static constexpr std::size_t Window() {
    if constexpr (requires { Field::kWindow; }) {
      return Field::kWindow;
    } else {
      return Field::kCapacity + 1;
    }
  }

  template <class Field>
  bool ReadLongString(Field& field) {
    constexpr std::size_t N = Field::kCapacity;
    // As large as a window, though never filled beyond N: the compiler cannot tell that the
    // field will not read it a vector at a time.
    char kept[std::max(N, Window<Field>())];
    std::size_t length = 0;
    bool ok = false;
    for (;;) {
      if (pos_ == end_ && !Refill()) break;
      const unsigned char* p = pos_;
      while (p != end_ && *p != 0 && *p != kEndMark) ++p;
      const std::size_t take = std::min(static_cast<std::size_t>(p - pos_), N - length);
      std::memcpy(kept + length, pos_, take);
      length += take;
      if (p == end_) {
        pos_ = p;
        continue;
      }
      ok = *p == 0;
      pos_ = p + 1;
      break;
    }
    Take(field, std::string_view(kept, length));
    return ok;
  }

  bool Refill() {
    if (file_ == nullptr || failed_) return false;
    const std::size_t got = file_->Read(buffer_.get(), kChunkSize);
    if (got == 0) {
      if (file_->ReadError() != 0) {
        failed_ = true;
        error_ = file_->ReadError();
      }
      return false;
    }
    fileRead_ += got;
    pos_ = buffer_.get();
    end_ = pos_ + got;
    return true;
  }

  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  InputFile* file_ = nullptr;
  std::unique_ptr<unsigned char[]> buffer_;
  uint64_t fileSize_ = 0;
  uint64_t fileRead_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

void SkipSpace(ByteReader& in) {
  for (int c = in.Peek(); c != -1 && IsSpace(c); c = in.Peek()) in.Get();
}

// A signed decimal: optional white space, an optional sign, then digits up to the first
// non-digit. A value beyond the range of int64 saturates instead of overflowing. False when no
// digit comes (a sign before the non-digit stays consumed).
bool ReadDecimal(ByteReader& in, int64_t& value) {
  SkipSpace(in);
  bool negative = false;
  int c = in.Peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.Get();
    c = in.Peek();
  }
  if (c < '0' || c > '9') return false;
  uint64_t magnitude = 0;
  constexpr uint64_t kLimit = uint64_t{INT64_MAX} + 1;
  for (; c >= '0' && c <= '9'; c = in.Peek()) {
    in.Get();
    const auto digit = static_cast<uint64_t>(c - '0');
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
  }
  if (negative) {
    value = magnitude >= kLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    value = magnitude >= kLimit ? INT64_MAX : static_cast<int64_t>(magnitude);
  }
  return true;
}

inline bool ReadU32(ByteReader& in, uint32_t& value) {
  unsigned char b[4];
  if (!in.ReadFixed(b)) return false;
  value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

inline bool ReadDate(ByteReader& in, CatalogDate& date) {
  unsigned char b[4];
  if (!in.ReadFixed(b)) return false;
  date.day = b[0];
  date.month = b[1];
  date.year = static_cast<uint16_t>(b[2] | b[3] << 8);
  return true;
}

inline bool ReadTime(ByteReader& in, CatalogTime& time) {
  unsigned char b[4];
  if (!in.ReadFixed(b)) return false;
  time = {b[0], b[1], b[2], b[3]};
  return true;
}

inline bool ReadFloppyClass(ByteReader& in, FloppyClass& floppyClass) {
  unsigned char b[2];
  if (!in.ReadFixed(b)) return false;
  floppyClass = static_cast<FloppyClass>(static_cast<uint16_t>(b[0] | b[1] << 8));
  return true;
}

// Field by field, stopping at the first that fails.
[[gnu::hot]] bool ReadVolumeBlock(ByteReader& in, VolumeEntry& v) {
  return in.ReadString(v.label) && in.ReadString(v.description) && in.ReadString(v.type) &&
         in.ReadString(v.group) && ReadU32(in, v.used) && ReadU32(in, v.free) &&
         ReadU32(in, v.files) && ReadDate(in, v.date) && ReadFloppyClass(in, v.floppyClass);
}

// Returns the link word. The entry is freshly made: when a field fails it keeps what it read if
// it is a string, and it and every later field stay zero, so the link is zero and the volume's list
// ends with this (damaged) entry.
[[gnu::hot]] uint32_t ReadFileBlock(ByteReader& in, FileEntry& f) {
  uint32_t link = 0;
  if (in.ReadFileBlockAtOnce(f, link)) return link;
  if (in.ReadString(f.name) && in.ReadString(f.description) && ReadU32(in, f.size) &&
      ReadDate(in, f.date) && ReadTime(in, f.time) && in.ReadString(f.attributes) &&
      in.ReadString(f.directory) && ReadU32(in, link)) {
    return link;
  }
  return 0;
}

std::string Format(std::string_view pattern, std::string_view value) {
  std::string text;
  const std::size_t at = pattern.find("%s");
  text.append(pattern.substr(0, at));
  text.append(value);
  text.append(pattern.substr(at + 2));
  return text;
}

// What a volume takes in memory once it is in the catalog: its item, its list of files and
// the allocator's share of both, its place in the catalog's list, and its files' names and
// directories in the search index.
uint64_t MemoryOf(const VolumeEntry& volume) {
  return sizeof(CatalogItem) + 16 + volume.fileList.capacity() * sizeof(FileEntry) + 16 +
         2 * sizeof(void*) + 16 +
         volume.fileList.size() * (SearchStreams::kNameBytes + sizeof(uint32_t));
}

[[gnu::hot]] FileResult Read(Catalog& catalog, ByteReader& in, std::string_view path,
                             ReadProgress& progress, uint64_t memoryLimit) {
  // The header: the magic word, then four decimals, each after optional white space.
  SkipSpace(in);
  char magic[4] = {};
  std::size_t magicLength = 0;
  for (int c = in.Peek(); c != -1 && !IsSpace(c); c = in.Peek()) {
    if (magicLength < sizeof magic) magic[magicLength] = static_cast<char>(c);
    ++magicLength;
    in.Get();
  }
  if (in.failed()) {
    return FileResult::Failed(CannotRead(std::string(path), std::strerror(in.error())));
  }
  if (std::string_view(magic, std::min(magicLength, sizeof magic)) != kMagic) {
    return {FileResult::kRejected, {}, 0};
  }
  // Only the first number is used: the totals are rebuilt from the volumes. When it is missing
  // the file cannot be checked for completeness, which the final check reports.
  int64_t numbers[4] = {};
  int numbersRead = 0;
  while (numbersRead < 4 && ReadDecimal(in, numbers[numbersRead])) ++numbersRead;
  if (numbersRead == 4) SkipSpace(in);
  const bool countKnown = numbersRead > 0;
  const int64_t expected = numbers[0];

  progress.Accepted();

  catalog.BeginBulkChange();
  int64_t volumesRead = 0;
  // Damage is told volume by volume for the first few; a file of nothing but damage (a header
  // followed by zero bytes reads as one empty volume per 42 bytes) would otherwise ask the
  // user to dismiss a box for every one. The rest are counted and told once.
  int64_t damagedUntold = 0;
  int64_t damaged = 0;
  uint64_t memory = 0;
  bool outOfMemory = false;
  try {
    for (;;) {
      VolumeEntry volume;
      if (!ReadVolumeBlock(in, volume)) break;
      progress.VolumeRead(volume.label.view());
      catalog.AddTypeName(volume.type.view());
      catalog.AddGroupName(volume.group.view());

      // The entries go straight into the volume's list, reserved once at the files field, but
      // never beyond what the rest of the input could hold nor beyond a bound that real
      // diskettes stay far below (a longer list grows as it is read). So a sound volume's list
      // is allocated once at its exact length, and a field that lies costs no more than a
      // passing reservation of the input's size, at most 1 MiB: a list of any other length is
      // cut to size.
      std::vector<FileEntry>& list = volume.fileList;
      list.reserve(static_cast<std::size_t>(
          std::min({uint64_t{volume.files}, in.Remaining() / kMinFileBlock + 1, kReserveLimit})));
      while (ReadFileBlock(in, list.emplace_back()) != 0) {
        // One volume of millions of files must not take what the machine has either.
        if (list.size() % kReserveLimit == 0 &&
            memory + list.capacity() * sizeof(FileEntry) > memoryLimit) {
          throw std::bad_alloc();
        }
      }
      if (list.capacity() != list.size()) list.shrink_to_fit();

      const auto count = static_cast<uint32_t>(list.size());
      if (count != volume.files) {
        volume.files = count;
        if (++damaged <= kToldDamage) {
          progress.Warning(Format("Data on Volume: %s may be not correct", volume.label.view()));
        } else {
          ++damagedUntold;
        }
      }
      memory += MemoryOf(volume);
      if (memory > memoryLimit) throw std::bad_alloc();
      catalog.AppendItem(std::move(volume));
      ++volumesRead;
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // Sorted before the views are told: they take the whole catalog in its order in one reset,
  // where a sort after it would have them take every row a second time and paint it twice.
  if (!outOfMemory) catalog.SortVolumes();
  catalog.EndBulkChange();
  if (outOfMemory) {
    // Half a catalog under the file's name would be saved over the whole one: the catalog goes
    // back to the empty one the load began with, and the user is told.
    catalog.ClearCatalog();
    progress.Done();
    return FileResult::Failed(CannotRead(std::string(path), "not enough memory to load it"));
  }
  if (damagedUntold > 0) {
    progress.Warning("Data on " + std::to_string(damagedUntold) +
                     " more Volumes may be not correct");
  }
  if (!countKnown || volumesRead != expected) {
    progress.Warning(Format("Datafile: %s  may be corrupted", path));
  }

  catalog.NotifyRepaint();
  progress.Done();
  catalog.RefreshStatus(false);
  catalog.SetModified(false);
  catalog.SetUntitled(false);
  return FileResult::Done();
}

// Serialises the catalog into out, handing full chunks to flush when one is given.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Header(const CatalogStats& s) {
    char line[128];
    const int n =
        std::snprintf(line, sizeof line, "CaT %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n",
                      s.disksAll, s.filesAll, s.usedAll, s.freeAll);
    out_.append(line, static_cast<std::size_t>(n));
  }

  void Volume(const VolumeEntry& v) {
    String(v.label);
    String(v.description);
    String(v.type);
    String(v.group);
    U32(v.used);
    U32(v.free);
    U32(v.files);
    Date(v.date);
    const auto floppy = static_cast<uint16_t>(v.floppyClass);
    Byte(floppy & 0xFF);
    Byte(floppy >> 8);
    if (v.fileList.empty()) {
      // A volume always has a file; should one ever come without, an empty block keeps the
      // file readable (the reader then corrects the count with a warning).
      File(FileEntry{}, false);
      return;
    }
    for (std::size_t i = 0; i < v.fileList.size(); ++i) {
      File(v.fileList[i], i + 1 < v.fileList.size());
    }
  }

 private:
  void File(const FileEntry& f, bool more) {
    String(f.name);
    String(f.description);
    U32(f.size);
    Date(f.date);
    Byte(f.time.hours);
    Byte(f.time.minutes);
    Byte(f.time.seconds);
    Byte(f.time.reserved);
    String(f.attributes);
    String(f.directory);
    U32(more ? kLinkNext : 0);
  }
  template <class Text>
  void String(const Text& text) {
    // No catalog text holds byte 255 or an inner NUL, so the field reads back as written.
    out_.append(text.c_str(), text.size() + 1);
  }
  void Byte(unsigned value) { out_.push_back(static_cast<char>(value & 0xFF)); }
  void U32(uint32_t value) {
    const char b[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF),
                       static_cast<char>((value >> 24) & 0xFF)};
    out_.append(b, 4);
  }
  void Date(const CatalogDate& d) {
    Byte(d.day);
    Byte(d.month);
    Byte(d.year & 0xFFu);
    Byte(static_cast<unsigned>(d.year >> 8));
  }

  std::string& out_;
};

}  // namespace

uint64_t LoadMemoryLimit() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return UINT64_MAX;
  char line[128];
  unsigned long long kib = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
    found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
  }
  std::fclose(meminfo);
  // A quarter is left for the rest of the program: the view, the searches, the next load.
  return found ? kib * 1024 / 4 * 3 : UINT64_MAX;
}

FileResult ReadCatalogData(Catalog& catalog, std::string_view data, std::string_view path,
                           ReadProgress& progress, uint64_t memoryLimit) {
  ByteReader in(data);
  return Read(catalog, in, path, progress, memoryLimit);
}

FileResult ReadCatalogFile(Catalog& catalog, const std::string& path, ReadProgress& progress,
                           uint64_t memoryLimit) {
  InputFile file(path);
  if (!file.IsOpen()) return FileResult::Failed(file.Error());
  ByteReader in(file);
  return Read(catalog, in, path, progress, memoryLimit);
}

std::string CatalogFileBytes(const Catalog& catalog) {
  std::string out;
  Writer writer(out);
  writer.Header(catalog.stats());
  for (const auto& item : catalog.items()) writer.Volume(item->volume);
  return out;
}

FileResult WriteCatalogFile(const Catalog& catalog, const std::string& path,
                            const InPlaceQuestion& ask) {
  return ReplaceFile(
      path,
      [&catalog](const ByteSink& sink) {
        std::string chunk;
        chunk.reserve(kChunkSize + 4096);
        Writer writer(chunk);
        writer.Header(catalog.stats());
        for (const auto& item : catalog.items()) {
          writer.Volume(item->volume);
          if (chunk.size() >= kChunkSize) {
            if (!sink(chunk)) return false;
            chunk.clear();
          }
        }
        return sink(chunk);
      },
      ask);
}

}  // namespace torvik
