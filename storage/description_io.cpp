#include "storage/description_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "base/decimal.h"
#include "storage/input_file.h"

namespace torvik {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the import file

// Where the import's bytes come from: the whole text in memory, or a file read in chunks.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Fills up to capacity bytes; 0 at the end of the data or on an error.
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

// Text-mode reading: every CR is dropped and a Ctrl-Z ends the text for good.
class TextModeReader {
 public:
  TextModeReader(const char* data, std::size_t size) : p_(data), end_(data + size) {}
  explicit TextModeReader(ChunkSource& source) : source_(&source) {}

  // The next byte 0..255, or -1 at the end.
  int Get() {
    for (;;) {
      if (p_ == end_ && !Refill()) return -1;
      const auto c = static_cast<unsigned char>(*p_++);
      if (c == '\r') continue;
      if (c == 26) {
        ended_ = true;
        p_ = end_;
        return -1;
      }
      return c;
    }
  }

 private:
  bool Refill() {
    if (ended_ || source_ == nullptr) {
      ended_ = true;
      return false;
    }
    const std::size_t n = source_->Read(chunk_.data(), chunk_.size());
    if (n == 0) {
      ended_ = true;
      return false;
    }
    p_ = chunk_.data();
    end_ = p_ + n;
    return true;
  }

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
  ChunkSource* source_ = nullptr;
  std::vector<char> chunk_ = std::vector<char>(source_ != nullptr ? 1u << 16 : 0u);
};

constexpr std::size_t kNameLimit = 12;
constexpr std::size_t kDescriptionLimit = 50;

bool IsSeparator(int c) { return c <= 32 || c >= 128; }
bool IsNameByte(int c) { return c >= 33 && c <= 127; }

// A name as the matching sees it: up to 12 bytes in lowercase, zero-padded, held as two integers
// so that hashing and comparing it is cheap. Names never hold a NUL, so the padding keeps names of
// different lengths apart.
struct NameKey {
  uint64_t head = 0;
  uint32_t tail = 0;
  friend bool operator==(const NameKey&, const NameKey&) = default;
};

NameKey MakeKey(const char* lowered, std::size_t size) {
  char bytes[kNameLimit] = {};
  std::memcpy(bytes, lowered, std::min(size, kNameLimit));
  NameKey key;
  std::memcpy(&key.head, bytes, sizeof key.head);
  std::memcpy(&key.tail, bytes + sizeof key.head, sizeof key.tail);
  return key;
}

struct NameKeyHash {
  std::size_t operator()(const NameKey& k) const {
    uint64_t h = (k.head ^ (uint64_t{k.tail} << 29)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }
};

// The files of the tagged volumes that still have an empty description, grouped by name. Only
// they can take a description or keep the import going: a description once set never becomes
// empty again. Built once per import, so each record costs a lookup instead of a walk over every
// file of the tagged volumes.
class EmptyDescriptionIndex {
 public:
  explicit EmptyDescriptionIndex(Catalog& catalog) {
    std::vector<std::pair<uint32_t, FileEntry*>> found;
    for (const auto& item : catalog.items()) {
      if (!item->tagged) continue;
      for (FileEntry& file : item->volume.fileList) {
        if (!file.description.empty()) continue;
        char lowered[kNameLimit];
        const std::string_view name = file.name.view();
        for (std::size_t i = 0; i < name.size(); ++i) {
          lowered[i] = LowerAscii(name[i]);
        }
        const auto [it, added] =
            ids_.try_emplace(MakeKey(lowered, name.size()), static_cast<uint32_t>(groups_.size()));
        if (added) groups_.push_back({});
        groups_[it->second].liveEnd += 1;  // a count until the groups are laid out below
        found.emplace_back(it->second, &file);
      }
    }
    uint32_t start = 0;
    for (Group& g : groups_) {
      g.begin = start;
      start += g.liveEnd;
      g.liveEnd = g.begin;
    }
    files_.resize(found.size());
    for (const auto& [group, file] : found) files_[groups_[group].liveEnd++] = file;
    emptyCount_ = files_.size();
  }

  // Whether any file of the tagged volumes still has an empty description.
  bool AnyEmpty() const { return emptyCount_ > 0; }

  // Gives description to every still-empty file called name; returns how many were assigned.
  // A description that is stored as empty leaves those files empty: they are counted, not walked,
  // so a long run of such records (the catalog's own export read back) costs a lookup each.
  int64_t Assign(const NameKey& name, std::string_view description) {
    const auto found = ids_.find(name);
    if (found == ids_.end()) return 0;
    Group& g = groups_[found->second];
    const uint32_t waiting = g.liveEnd - g.begin;
    if (waiting == 0 || FileDescription::StoresNothing(description)) return waiting;
    for (uint32_t i = g.begin; i < g.liveEnd; ++i) files_[i]->description.Assign(description);
    emptyCount_ -= waiting;
    g.liveEnd = g.begin;
    return waiting;
  }

 private:
  struct Group {
    uint32_t begin = 0;
    uint32_t liveEnd = 0;  // files_[begin, liveEnd) still have an empty description
  };
  std::unordered_map<NameKey, uint32_t, NameKeyHash> ids_;
  std::vector<Group> groups_;
  std::vector<FileEntry*> files_;
  std::size_t emptyCount_ = 0;
};

// "loading file- descriptions: \n %s \n%d files found:" without a heap allocation per record.
void ShowRecordProgress(Presenter& presenter, std::string_view name, int64_t count) {
  static constexpr std::string_view kHead = "loading file- descriptions: \n ";
  static constexpr std::string_view kTail = " files found:";
  char text[128];
  std::size_t n = 0;
  auto put = [&](std::string_view s) {
    std::memcpy(text + n, s.data(), s.size());
    n += s.size();
  };
  put(kHead);
  put(name);
  put(" \n");
  n = static_cast<std::size_t>(PutNumber(text + n, count < 0 ? 0 : count) - text);
  put(kTail);
  presenter.ShowBusy(std::string_view(text, n));
}

int64_t RunImport(Catalog& catalog, TextModeReader& in, Presenter* presenter) {
  EmptyDescriptionIndex index(catalog);
  int64_t count = 0;
  bool emptySeen = true;
  while (emptySeen) {
    int c = in.Get();
    while (c >= 0 && IsSeparator(c)) c = in.Get();
    // The text ended before another name: there is no further record.
    if (c < 0) break;

    char name[kNameLimit];
    std::size_t nameSize = 0;
    while (IsNameByte(c)) {
      if (nameSize < kNameLimit) name[nameSize++] = LowerAscii(static_cast<char>(c));
      c = in.Get();
    }
    if (presenter != nullptr) ShowRecordProgress(*presenter, {name, nameSize}, count);

    while (c == ' ' || c == '\t') c = in.Get();
    char description[kDescriptionLimit];
    std::size_t descriptionSize = 0;
    while (c >= 0 && c != '\n' && c != '\r') {
      if (descriptionSize < kDescriptionLimit)
        description[descriptionSize++] = static_cast<char>(c);
      c = in.Get();
    }

    // A file this very record fills still counted as empty while it was examined.
    emptySeen = index.AnyEmpty();
    const int64_t assigned = index.Assign(MakeKey(name, nameSize), {description, descriptionSize});
    if (assigned > 0) {
      catalog.SetModified(true);
      count += assigned;
    }
  }
  return count;
}

class FileSource : public ChunkSource {
 public:
  explicit FileSource(InputFile& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    return file_.Read(buffer, capacity);
  }

 private:
  InputFile& file_;
};

// ---------------------------------------------------------------------------------------------
// Writing the export file

template <typename Sink>
bool WriteExport(const Catalog& catalog, Sink&& sink) {
  std::string chunk;
  chunk.reserve(1u << 17);
  // A line end inside a text (only a hand-made catalog can hold one) would split its line,
  // and the import would give the rest of it to another file: it is written as a blank.
  const auto put = [&chunk](std::string_view text) {
    const std::size_t at = chunk.size();
    chunk += text;
    for (std::size_t i = at; i < chunk.size(); ++i) {
      if (chunk[i] == '\r' || chunk[i] == '\n') chunk[i] = ' ';
    }
  };
  for (const auto& item : catalog.items()) {
    if (!item->tagged) continue;
    for (const FileEntry& file : item->volume.fileList) {
      put(file.name.view());
      chunk += "\t\t";
      put(file.description.view());
      chunk += "\r\n";
      if (chunk.size() >= (1u << 16)) {
        if (!sink(std::string_view(chunk))) return false;
        chunk.clear();
      }
    }
  }
  return chunk.empty() || sink(std::string_view(chunk));
}

}  // namespace

int64_t ImportDescriptionData(Catalog& catalog, std::string_view bytes, Presenter* presenter) {
  TextModeReader in(bytes.data(), bytes.size());
  return RunImport(catalog, in, presenter);
}

FileResult ImportDescriptionFile(Catalog& catalog, const std::string& path, Presenter* presenter) {
  InputFile file(path);
  if (!file.IsOpen()) return FileResult::Failed(file.Error());
  FileSource source(file);
  TextModeReader in(source);
  FileResult result = FileResult::Done();
  result.count = RunImport(catalog, in, presenter);
  if (file.ReadError() != 0) {
    result.status = FileResult::kFailed;
    result.error = CannotRead(path, std::strerror(file.ReadError()));
  }
  return result;
}

std::string ExportText(const Catalog& catalog) {
  std::string text;
  WriteExport(catalog, [&](std::string_view bytes) {
    text += bytes;
    return true;
  });
  return text;
}

FileResult ExportDescriptionFile(const Catalog& catalog, const std::string& path,
                                 const InPlaceQuestion& ask) {
  return ReplaceFile(
      path, [&catalog](const ByteSink& sink) { return WriteExport(catalog, sink); }, ask);
}

void ImportDescriptions(Catalog& catalog, Presenter& presenter, DocumentUi& ui) {
  const std::optional<std::string> chosen = ui.ChooseOpenFile("*", "");
  if (!chosen) return;
  presenter.ShowBusy("loading file- descriptions");
  const FileResult result = ImportDescriptionFile(catalog, *chosen, &presenter);
  presenter.HideBusy();
  if (!result) ShowInformation(presenter, result.error);
}

void ExportDescriptions(const Catalog& catalog, Presenter& presenter, DocumentUi& ui) {
  const std::optional<std::string> chosen = ui.ChooseSaveFile("*", "");
  if (!chosen) return;
  presenter.ShowBusy("saving data to file: " + *chosen);
  const FileResult written = ExportDescriptionFile(catalog, *chosen, AskInPlace(presenter));
  presenter.HideBusy();
  if (written.status == FileResult::kFailed) ShowInformation(presenter, written.error);
}

}  // namespace torvik
