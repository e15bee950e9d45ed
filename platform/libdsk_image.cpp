#include "platform/libdsk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>

// libdsk's header uses size_t without including a header that declares it.
#include <libdsk.h>

namespace torvik {

namespace {

struct Signature {
  const char* bytes;
  std::size_t length;
  const char* driver;
};

// First bytes of each archival format (CFI has none).
constexpr Signature kSignatures[] = {
    {"IMD ", 4, "imd"},
    {"TD\0", 3, "tele"},
    {"td\0", 3, "tele"},
    {"CQ\x14", 3, "copyqm"},
    {"LBS\x01", 4, "ldbs"},
    {"ACT Apricot disk image\x1a\x04", 24, "apridisk"},
    {"QRST", 4, "qrst"},
    {"MV - CPC", 8, "dsk"},
    {"EXTENDED CPC DSK", 16, "edsk"},
    {"<CPM_Disk>", 10, "ydsk"},
};

// The largest image we take: far beyond any diskette, and what a catalog of diskettes needs.
constexpr uint64_t kMaxImageBytes = 256ull << 20;

constexpr char kStreamMagic[4] = {'T', 'V', 'K', 'S'};
constexpr char kStreamEnd[4] = {'D', 'O', 'N', 'E'};
enum ChildCode : int {
  kChildOk = 0,
  kChildCannotOpen = 10,
  kChildNoGeometry = 11,
  kChildBadGeometry = 12,
  kChildWriteFailed = 14,
};

void Quiet(const char*) {}
void QuietEnd() {}

// libdsk's idea of the image's geometry, held to what a disk image can be.
bool SaneGeometry(const DSK_GEOMETRY& g, uint64_t* sectors) {
  const std::size_t size = g.dg_secsize;
  if (size < 128 || size > 8192 || (size & (size - 1)) != 0) return false;
  const uint64_t count = uint64_t{g.dg_cylinders} * uint64_t{g.dg_heads} * uint64_t{g.dg_sectors};
  if (count == 0 || count * size > kMaxImageBytes) return false;
  *sectors = count;
  return true;
}

// In the worker child: every logical sector of the image open as `fd` into the shared memory,
// and an answer saying how many there are and which could be read, framed so that the parent
// notices an answer cut short.
int ReadAllSectors(std::span<const std::uint8_t> request, int fd, std::span<std::uint8_t> shared,
                   std::vector<std::uint8_t>* reply) {
  if (fd < 0) return kChildCannotOpen;
  const std::string driver(request.begin(), request.end());
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  dsk_reportfunc_set(Quiet, QuietEnd);
  DSK_PDRIVER dsk = nullptr;
  if (dsk_open(&dsk, path.c_str(), driver.c_str(), nullptr) != DSK_ERR_OK) return kChildCannotOpen;
  DSK_GEOMETRY geometry{};
  if (dsk_getgeom(dsk, &geometry) != DSK_ERR_OK) return kChildNoGeometry;
  uint64_t count = 0;
  if (!SaneGeometry(geometry, &count)) return kChildBadGeometry;
  const std::uint32_t size = static_cast<std::uint32_t>(geometry.dg_secsize);
  if (count * size > shared.size()) return kChildBadGeometry;
  dsk_set_retry(dsk, 1);
  reply->resize(16 + count + sizeof kStreamEnd);
  std::memcpy(reply->data(), kStreamMagic, 4);
  std::memcpy(reply->data() + 4, &size, 4);
  std::memcpy(reply->data() + 8, &count, 8);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t* sector = shared.data() + i * size;
    const bool read = dsk_lread(dsk, &geometry, sector, static_cast<dsk_lsect_t>(i)) == DSK_ERR_OK;
    // The memory holds the last image's sectors: an unreadable one must not show them.
    if (!read) std::memset(sector, 0, size);
    (*reply)[16 + i] = read ? 1 : 0;
  }
  std::memcpy(reply->data() + 16 + count, kStreamEnd, sizeof kStreamEnd);
  // Closing writes nothing back: nothing was changed.
  dsk_close(&dsk);
  return kChildOk;
}

// In the parent: the sectors out of the worker's answer and its shared memory; false when the
// answer is not complete.
bool ParseSectors(const std::vector<std::uint8_t>& answer, std::span<const std::uint8_t> shared,
                  SectorImage* image) {
  if (answer.size() < 16 + sizeof kStreamEnd || std::memcmp(answer.data(), kStreamMagic, 4) != 0) {
    return false;
  }
  std::uint32_t size = 0;
  std::uint64_t count = 0;
  std::memcpy(&size, answer.data() + 4, 4);
  std::memcpy(&count, answer.data() + 8, 8);
  if (size < 128 || size > 8192 || count == 0 || count > kMaxImageBytes / size ||
      count * size > shared.size() || answer.size() != 16 + count + sizeof kStreamEnd ||
      std::memcmp(answer.data() + 16 + count, kStreamEnd, sizeof kStreamEnd) != 0) {
    return false;
  }
  image->sectorSize = size;
  image->bytes.assign(shared.begin(), shared.begin() + static_cast<std::ptrdiff_t>(count * size));
  image->bad.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) image->bad[i] = answer[16 + i] == 0;
  return true;
}

// One worker child for every libdsk reading of the process, started at the first and replaced
// after any failure; a new one when a caller asks for other limits.
std::mutex& WorkerMutex() {
  static std::mutex mutex;
  return mutex;
}

ChildWorker& Worker(const ChildLimits& limits) {
  static std::unique_ptr<ChildWorker> worker;
  if (!worker || worker->Limits().time != limits.time || worker->Limits().memory != limits.memory ||
      worker->Limits().output != limits.output) {
    worker.reset();
    worker = std::make_unique<ChildWorker>(ReadAllSectors, limits, kMaxImageBytes);
  }
  return *worker;
}

// Answers larger than this give their memory back after each reading.
constexpr std::size_t kKeptSharedBytes = 4u << 20;

// In the child: writes the given sectors into the image at `path` and closes it, which is
// when most drivers write the file.
int WriteSectors(const std::string& path, const std::string& driver,
                 const std::vector<uint64_t>& numbers, const SectorImage& image) {
  dsk_reportfunc_set(Quiet, QuietEnd);
  DSK_PDRIVER dsk = nullptr;
  if (dsk_open(&dsk, path.c_str(), driver.c_str(), nullptr) != DSK_ERR_OK) return kChildCannotOpen;
  DSK_GEOMETRY geometry{};
  if (dsk_getgeom(dsk, &geometry) != DSK_ERR_OK) return kChildNoGeometry;
  uint64_t count = 0;
  if (!SaneGeometry(geometry, &count) || geometry.dg_secsize != image.sectorSize) {
    return kChildBadGeometry;
  }
  for (const uint64_t n : numbers) {
    if (n >= count || dsk_lwrite(dsk, &geometry, image.bytes.data() + n * image.sectorSize,
                                 static_cast<dsk_lsect_t>(n)) != DSK_ERR_OK) {
      return kChildWriteFailed;
    }
  }
  return dsk_close(&dsk) == DSK_ERR_OK ? kChildOk : kChildWriteFailed;
}

bool CopyFileTo(int from, int to) {
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(n))) return false;
  }
}

// The image with the sectors `numbers` of `image` written into it, or nothing changed.
bool ReplaceSectors(const std::string& path, const std::string& driver,
                    const std::vector<uint64_t>& numbers, const SectorImage& image) {
  std::error_code ec;
  // A symbolic link stays a link: the file it points at is replaced.
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return false;
  const std::string tempPattern =
      (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> temp(tempPattern.begin(), tempPattern.end());
  temp.push_back('\0');
  const int out = ::mkstemp(temp.data());
  if (out < 0) return false;
  const std::string tempPath(temp.data());
  bool ok = false;
  const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in >= 0 && ::fstat(in, &st) == 0 && CopyFileTo(in, out) &&
      ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0) {
    const ChildResult written = RunLimitedChild(
        [&](int) { return WriteSectors(tempPath, driver, numbers, image); }, ChildLimits{});
    if (written.exited && written.status == kChildOk) {
      // What the image says now must be what we wrote, every other sector unchanged.
      const LibdskRead back = ReadWithLibdsk(tempPath, driver);
      ok = back.ok && back.image.bytes == image.bytes;
    }
  }
  if (in >= 0) ::close(in);
  ::close(out);
  if (ok) {
    const int synced = ::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC);
    ok = synced >= 0 && ::fsync(synced) == 0;
    if (synced >= 0) ::close(synced);
  }
  if (ok) ok = ::rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

const char* LibdskDriverFor(const uint8_t* head, std::size_t size) {
  for (const Signature& s : kSignatures) {
    if (size >= s.length && std::memcmp(head, s.bytes, s.length) == 0) return s.driver;
  }
  return nullptr;
}

std::string LibdskFormatName(const std::string& driver) {
  if (driver == "imd") return "ImageDisk";
  if (driver == "tele") return "TeleDisk";
  if (driver == "copyqm") return "CopyQM";
  if (driver == "cfi") return "CFI";
  if (driver == "ldbs") return "LDBS";
  if (driver == "apridisk") return "APRIDISK";
  if (driver == "qrst") return "QRST";
  if (driver == "dsk" || driver == "edsk") return "CPC DSK";
  if (driver == "ydsk") return "YAZE";
  return driver;
}

LibdskRead ReadWithLibdsk(const std::string& path, const std::string& driver,
                          const ChildLimits& limits) {
  LibdskRead result;
  // The worker reads the file this process opened: it holds no files of its own, and a file in
  // memory (/proc/self/fd/N) is ours, not the worker's.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  const std::lock_guard<std::mutex> lock(WorkerMutex());
  ChildWorker& worker = Worker(limits);
  const ChildResult child =
      worker.Ask({reinterpret_cast<const std::uint8_t*>(driver.data()), driver.size()}, fd);
  ::close(fd);
  if (child.exited && (child.status == kChildNoGeometry || child.status == kChildBadGeometry)) {
    result.noGeometry = true;
    result.error = "no disk geometry in the image";
    return result;
  }
  if (child.exited && child.status == kChildCannotOpen) {
    result.error = "the image is damaged or not of its format";
    return result;
  }
  if (!child.Failure().empty()) {
    result.error = child.Failure();
    return result;
  }
  if (!ParseSectors(child.output, worker.Shared(), &result.image)) {
    result.error = "the reader gave an incomplete image";
    return result;
  }
  if (result.image.bytes.size() > kKeptSharedBytes) {
    worker.ReleaseShared(result.image.bytes.size());
  }
  result.ok = true;
  return result;
}

LibdskBlockDevice::LibdskBlockDevice(SectorImage image, std::string path, std::string driver,
                                     std::string readOnlyReason)
    : image_(std::move(image)),
      path_(std::move(path)),
      driver_(std::move(driver)),
      readOnlyReason_(std::move(readOnlyReason)) {
  if (path_.empty() && readOnlyReason_.empty()) {
    readOnlyReason_ = "images inside a compressed file are read-only";
  }
}

bool LibdskBlockDevice::DoRead(uint64_t offset, std::span<uint8_t> out) {
  if (out.empty()) return true;
  const uint64_t first = offset / image_.sectorSize;
  const uint64_t last = (offset + out.size() - 1) / image_.sectorSize;
  for (uint64_t s = first; s <= last; ++s) {
    if (image_.bad[s]) return false;
  }
  std::memcpy(out.data(), image_.bytes.data() + offset, out.size());
  return true;
}

bool LibdskBlockDevice::DoWrite(uint64_t offset, std::span<const uint8_t> data) {
  if (data.empty()) return true;
  const uint64_t first = offset / image_.sectorSize;
  const uint64_t last = (offset + data.size() - 1) / image_.sectorSize;
  std::vector<uint64_t> numbers;
  for (uint64_t s = first; s <= last; ++s) {
    if (image_.bad[s]) return false;  // the rest of an unreadable sector is unknown
    numbers.push_back(s);
  }
  SectorImage changed = image_;
  std::memcpy(changed.bytes.data() + offset, data.data(), data.size());
  if (!ReplaceSectors(path_, driver_, numbers, changed)) return false;
  image_ = std::move(changed);
  return true;
}

}  // namespace torvik
