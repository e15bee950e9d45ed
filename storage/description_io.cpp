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
#include <vector>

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
char LowerAscii(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// A name as the matching sees it: up to 12 bytes in lowercase, zero-padded. Names never hold a NUL,
// so the padding keeps names of different lengths apart.
struct NameKey {
  char bytes[kNameLimit] = {};
  friend auto operator<=>(const NameKey& a, const NameKey& b) {
    const int c = std::memcmp(a.bytes, b.bytes, kNameLimit);
    return c <=> 0;
  }
  friend bool operator==(const NameKey& a, const NameKey& b) {
    return std::memcmp(a.bytes, b.bytes, kNameLimit) == 0;
  }
};

// The files of the tagged volumes that still have an empty description, grouped by name. Only
// they can take a description or keep the import going: a description once set never becomes
// empty again. Built once per import, so each record costs a lookup instead of a walk over every
// file of the tagged volumes.
class EmptyDescriptionIndex {
 public:
  explicit EmptyDescriptionIndex(Catalog& catalog) {
    std::vector<std::pair<NameKey, FileEntry*>> all;
    for (const auto& item : catalog.items()) {
      if (!item->tagged) continue;
      for (FileEntry& file : item->volume.fileList) {
        if (!file.description.empty()) continue;
        NameKey key;
        const std::string_view name = file.name.view();
        for (std::size_t i = 0; i < name.size(); ++i)
          key.bytes[i] = LowerAscii(static_cast<unsigned char>(name[i]));
        all.emplace_back(key, &file);
      }
    }
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    files_.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i == 0 || !(all[i].first == all[i - 1].first)) {
        groups_.push_back({all[i].first, static_cast<uint32_t>(i), static_cast<uint32_t>(i)});
      }
      files_.push_back(all[i].second);
      groups_.back().liveEnd += 1;
    }
    emptyCount_ = files_.size();
  }

  // Whether any file of the tagged volumes still has an empty description.
  bool AnyEmpty() const { return emptyCount_ > 0; }

  // Gives description to every still-empty file called name; returns how many were assigned.
  int64_t Assign(const NameKey& name, std::string_view description) {
    auto it = std::lower_bound(groups_.begin(), groups_.end(), name,
                               [](const Group& g, const NameKey& key) { return g.key < key; });
    if (it == groups_.end() || !(it->key == name)) return 0;
    int64_t assigned = 0;
    uint32_t i = it->begin;
    while (i < it->liveEnd) {
      FileEntry* file = files_[i];
      file->description.Assign(description);
      ++assigned;
      if (file->description.empty()) {
        ++i;  // still empty: it keeps counting, and a later record may fill it
      } else {
        --emptyCount_;
        std::swap(files_[i], files_[--it->liveEnd]);
      }
    }
    return assigned;
  }

 private:
  struct Group {
    NameKey key;
    uint32_t begin;
    uint32_t liveEnd;  // files_[begin, liveEnd) still have an empty description
  };
  std::vector<FileEntry*> files_;
  std::vector<Group> groups_;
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
  char digits[24];
  std::size_t d = 0;
  uint64_t value = count < 0 ? 0 : static_cast<uint64_t>(count);
  do {
    digits[d++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (d > 0) text[n++] = digits[--d];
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

    NameKey name;
    std::size_t nameSize = 0;
    while (IsNameByte(c)) {
      if (nameSize < kNameLimit) name.bytes[nameSize++] = LowerAscii(c);
      c = in.Get();
    }
    if (presenter != nullptr) ShowRecordProgress(*presenter, {name.bytes, nameSize}, count);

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
    const int64_t assigned = index.Assign(name, {description, descriptionSize});
    if (assigned > 0) {
      catalog.SetModified(true);
      count += assigned;
    }
  }
  return count;
}

class FdSource : public ChunkSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      error_ = errno;
      return 0;
    }
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

std::string Reason(std::string_view verb, std::string_view path, std::string_view why) {
  return std::string(verb) + " " + std::string(path) + ": " + std::string(why);
}

// ---------------------------------------------------------------------------------------------
// Writing the export file

// A file written beside its target and renamed over it only when every byte is on disk.
class ReplacingFile {
 public:
  ~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool Open(const std::string& path) {
    target_ = path;
    // Replace the file a symbolic link points to, not the link.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
      }
    }
    mode_t mode = 0;
    if (::stat(target_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    const std::size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    temp_ = pattern;
    if (::fchmod(fd_, mode) != 0) return Fail(errno);
    return true;
  }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool Commit() {
    if (::fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    return true;
  }

  int error() const { return error_; }

 private:
  bool Fail(int error) {
    error_ = error;
    return false;
  }

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
};

template <typename Sink>
bool WriteExport(const Catalog& catalog, Sink&& sink) {
  std::string chunk;
  chunk.reserve(1u << 17);
  for (const auto& item : catalog.items()) {
    if (!item->tagged) continue;
    for (const FileEntry& file : item->volume.fileList) {
      chunk += file.name.view();
      chunk += "\t\t";
      chunk += file.description.view();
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

ImportFileResult ImportDescriptionFile(Catalog& catalog, const std::string& path,
                                       Presenter* presenter) {
  ImportFileResult result;
  // Non-blocking so that a FIFO chosen by mistake cannot hang the program in open().
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = Reason("Cannot read", path, std::strerror(errno));
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A device such as /dev/zero would never end; only plain files are imported.
    ::close(fd);
    result.error = Reason("Cannot read", path, "not a regular file");
    return result;
  }
  FdSource source(fd);
  TextModeReader in(source);
  result.count = RunImport(catalog, in, presenter);
  ::close(fd);
  if (source.error() != 0) {
    result.error = Reason("Cannot read", path, std::strerror(source.error()));
    return result;
  }
  result.ok = true;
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

bool ExportDescriptionFile(const Catalog& catalog, const std::string& path, std::string* error) {
  ReplacingFile file;
  const bool ok = file.Open(path) &&
                  WriteExport(catalog, [&](std::string_view bytes) { return file.Write(bytes); }) &&
                  file.Commit();
  if (!ok && error != nullptr) *error = Reason("Cannot write", path, std::strerror(file.error()));
  return ok;
}

void ImportDescriptions(Catalog& catalog, Presenter& presenter, DocumentUi& ui) {
  const std::optional<std::string> chosen = ui.ChooseOpenFile("*", "");
  if (!chosen) return;
  presenter.ShowBusy("loading file- descriptions");
  const ImportFileResult result = ImportDescriptionFile(catalog, *chosen, &presenter);
  presenter.HideBusy();
  if (!result.ok) ShowInformation(presenter, result.error);
}

void ExportDescriptions(const Catalog& catalog, Presenter& presenter, DocumentUi& ui) {
  const std::optional<std::string> chosen = ui.ChooseSaveFile("*", "");
  if (!chosen) return;
  presenter.ShowBusy("saving data to file: " + *chosen);
  std::string error;
  const bool ok = ExportDescriptionFile(catalog, *chosen, &error);
  presenter.HideBusy();
  if (!ok) ShowInformation(presenter, error);
}

}  // namespace torvik
