#include "acquisition/fat_services.h"

#include <ctime>

#include "platform/drive_table.h"

namespace torvik {

namespace {

void CopyEntry(const FatDirEntry& from, FindEntry* to) {
  to->achName = from.name;
  to->cbFile = from.size;
  to->attrFile = from.attributes;
  to->fdateLastWrite = from.fdate;
  to->ftimeLastWrite = from.ftime;
}

}  // namespace

FatServices::FatServices() = default;
FatServices::~FatServices() = default;

FatVolume* FatServices::VolumeOf(int drive) {
  const char letter = DriveLetterOf(drive);
  if (letter == '\0') return nullptr;
  auto& volume = volumes_[drive];
  if (!volume) volume = DriveTable::Open(letter);
  return volume.get();
}

void FatServices::ReleaseDrives() { volumes_.clear(); }

bool FatServices::QueryVolumeLabel(int drive, std::string* label) {
  // The diskette may have changed since the last reading.
  volumes_.erase(drive);
  FatVolume* volume = VolumeOf(drive);
  return volume != nullptr && volume->ReadLabel(label);
}

bool FatServices::QueryAllocation(int drive, FsAllocation* allocation) {
  FatVolume* volume = VolumeOf(drive);
  FatAllocation fat;
  if (volume == nullptr || !volume->QueryAllocation(&fat)) return false;
  allocation->cSectorUnit = fat.sectors_per_unit;
  allocation->cUnit = fat.total_units;
  allocation->cUnitAvail = fat.free_units;
  allocation->cbSector = fat.bytes_per_sector;
  return true;
}

bool FatServices::SetVolumeLabel(int drive, std::string_view label) {
  // A write goes to what is in the drive now, never to a volume remembered from before.
  volumes_.erase(drive);
  FatVolume* volume = VolumeOf(drive);
  const bool written = volume != nullptr && volume->WriteLabel(label);
  volumes_.erase(drive);
  return written;
}

bool FatServices::FindFirst(std::string_view pattern, FindHandle* handle, FindEntry* entry) {
  *handle = nextHandle_++;
  Search& search = searches_[*handle];
  // "X:" + directory path + "*.*": the only pattern the program asks for lists everything.
  constexpr std::string_view kAll = "*.*";
  if (pattern.size() < 3 + kAll.size() || pattern[1] != ':' ||
      pattern.substr(pattern.size() - kAll.size()) != kAll) {
    return false;
  }
  FatVolume* volume = VolumeOf(DriveNumberOf(pattern[0]));
  const std::string_view dir = pattern.substr(2, pattern.size() - 2 - kAll.size());
  if (volume == nullptr || !volume->ListDirectory(dir, &search.entries)) {
    search.entries.clear();
    return false;
  }
  return FindNext(*handle, entry);
}

bool FatServices::FindNext(FindHandle handle, FindEntry* entry) {
  const auto it = searches_.find(handle);
  if (it == searches_.end() || it->second.next >= it->second.entries.size()) return false;
  CopyEntry(it->second.entries[it->second.next++], entry);
  return true;
}

void FatServices::FindClose(FindHandle handle) { searches_.erase(handle); }

CatalogDate FatServices::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CatalogDate date;
  date.day = static_cast<uint8_t>(local.tm_mday);
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  return date;
}

}  // namespace torvik
