/*
 * Reads one diskette into a VolumeEntry. ScanVolume queries the label and allocation, derives used
 * and free bytes and the floppy class, and then walks the directories breadth-first through a
 * deque of paths. ListDirectory lists each path: it appends the files to the volume and queues the
 * subdirectories. The helpers turn the packed FAT date and time and the attribute bits into
 * catalog values. One busy string is reused for every directory, and the search pattern handed to
 * FindFirst is a view into it.
 */
#include "acquisition/volume_scan.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace torvik {

namespace {

constexpr std::string_view kNoFileText =
    "can't find a file on this volume\nVolume will not be cataloged";
constexpr std::string_view kTooDeepText =
    "Some directories are nested too deeply and were not read.\nTheir files are not cataloged.";

// Its length is used to cut the search pattern back out of the busy text.
constexpr std::string_view kBusyPrefix = "reading Information from ";

std::string BusyText(std::string_view what) { return std::string(kBusyPrefix) + std::string(what); }

uint32_t Saturate32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// Lists one directory into the volume and queues its subdirectories. The handle is closed
// whatever the listing gave.
// `busy` is the BusyBox text, kept from one directory to the next for its memory.
void ListDirectory(const std::string& path, VolumeEntry& volume, std::deque<std::string>& queue,
                   bool& leftOut, std::string& busy, SystemServices& services,
                   Presenter& presenter) {
  busy.assign(kBusyPrefix).append(path).append("*.*");
  const std::string_view pattern = std::string_view(busy).substr(kBusyPrefix.size());
  presenter.ShowBusy(busy);
  const std::string directoryText = DirectoryText(path);
  // FindFirst always hands out a handle, so the FindClose below runs exactly once even for an
  // empty listing.
  FindHandle handle = 0;
  FindEntry found;
  for (bool more = services.FindFirst(pattern, &handle, &found); more;
       more = services.FindNext(handle, &found)) {
    const std::string attributes = AttributeText(found.attributes);
    if ((found.attributes & kFileDirectory) != 0) {
      // Skipping "." and ".." keeps the walk from queueing the same directories forever.
      if (found.name == "." || found.name == ".." || found.name.empty()) continue;
      std::string sub = path + found.name + "/";
      // Too-long paths are not queued; a single flag makes sure the user is told only once.
      if (sub.size() > kMaxPathBytes) {
        leftOut = true;
      } else {
        queue.push_back(std::move(sub));
      }
      continue;
    }
    FileEntry& file = volume.fileList.emplace_back();
    volume.files += 1;
    file.name.Assign(found.name);
    file.size = found.size;
    file.date = DecodeFileDate(found.date);
    file.time = DecodeFileTime(found.time);
    file.attributes.Assign(attributes);
    file.directory.Assign(directoryText);
  }
  services.FindClose(handle);
}

}  // namespace

std::string AttributeText(uint32_t attributes) {
  // A letter stays lowercase when its bit is clear. For example, 0x21 (read-only and archived)
  // gives "shRA".
  std::string text = "shra";
  if ((attributes & kFileSystem) != 0) text[0] = 'S';
  if ((attributes & kFileHidden) != 0) text[1] = 'H';
  if ((attributes & kFileReadOnly) != 0) text[2] = 'R';
  if ((attributes & kFileArchived) != 0) text[3] = 'A';
  return text;
}

CatalogDate DecodeFileDate(uint16_t packed) {
  CatalogDate date;
  // The fields are not range-checked: a packed 0 decodes to day 0, month 0, year 1980.
  date.day = static_cast<uint8_t>(packed & 0x1F);
  date.month = static_cast<uint8_t>((packed >> 5) & 0x0F);
  date.year = static_cast<uint16_t>(((packed >> 9) & 0x7F) + 1980);
  return date;
}

CatalogTime DecodeFileTime(uint16_t packed) {
  CatalogTime time;
  // For 0x6B4F: hours 13, minutes 26, seconds 15 * 2 = 30.
  time.hours = static_cast<uint8_t>((packed >> 11) & 0x1F);
  time.minutes = static_cast<uint8_t>((packed >> 5) & 0x3F);
  time.seconds = static_cast<uint8_t>((packed & 0x1F) * 2);
  return time;
}

std::string DirectoryText(std::string_view path) {
  if (path.size() <= 18) return std::string(path);
  // A 19-character path becomes "~" plus its last 17 characters, 18 characters in all.
  return "~" + std::string(path.substr(path.size() - 17));
}

// For example, 2880 sectors of 512 bytes make 1474560 bytes, which is class 1.
FloppyClass FloppyClassOf(uint64_t capacity) {
  if (capacity > 2800000) return 0;
  if (capacity > 1400000) return 1;
  if (capacity > 1200000) return 2;
  if (capacity > 720000) return 3;
  return 4;
}

std::optional<VolumeEntry> ScanVolume(std::string_view rootPath, const Catalog& catalog,
                                      bool autoTypeGroup, SystemServices& services,
                                      Presenter& presenter) {
  const std::string root(rootPath);
  presenter.ShowBusy(BusyText(root));
  // An empty root or a non-letter gives drive 0, which ends the scan silently.
  const int drive = root.empty() ? 0 : DriveNumberOf(root[0]);

  VolumeEntry volume;
  std::string label;
  FsAllocation allocation;
  if (drive == 0 || !services.QueryVolumeLabel(drive, &label) ||
      !services.QueryAllocation(drive, &allocation)) {
    presenter.HideBusy();
    return std::nullopt;
  }
  volume.label.Assign(label);
  volume.driveLetter = DriveLetterOf(drive);

  const CatalogItem* current = catalog.currentItem();
  if (autoTypeGroup && current != nullptr) {
    volume.type = current->volume.type;
    volume.group = current->volume.group;
  }

  // Media larger than 4 GiB would wrap in 32 bits and land in a wrong class: the sums are
  // taken in 64 bits and the stored byte counts saturate.
  const uint64_t unitBytes = uint64_t{allocation.sectorsPerUnit} * allocation.bytesPerSector;
  const uint64_t units = allocation.totalUnits;
  // Free units are held to the total so that units - avail cannot wrap.
  const uint64_t avail = std::min<uint64_t>(allocation.freeUnits, units);
  volume.used = Saturate32((units - avail) * unitBytes);
  volume.free = Saturate32(avail * unitBytes);
  volume.floppyClass = FloppyClassOf(units * unitBytes);
  volume.date = services.Today();

  std::deque<std::string> queue;
  queue.push_back(root);
  bool leftOut = false;
  std::string busy;
  while (!queue.empty()) {
    // The front path is passed by reference and popped only after it has been listed. A push_back
    // on a deque leaves references to existing elements valid.
    ListDirectory(queue.front(), volume, queue, leftOut, busy, services, presenter);
    queue.pop_front();
  }
  presenter.HideBusy();

  // A volume holding only directories also ends up here.
  if (volume.files == 0) {
    presenter.ShowMessage(kNoFileText, volume.label.view(), MessageStyle::kInfoOk);
    return std::nullopt;
  }
  if (leftOut) presenter.ShowMessage(kTooDeepText, volume.label.view(), MessageStyle::kInfoOk);
  return volume;
}

}  // namespace torvik
