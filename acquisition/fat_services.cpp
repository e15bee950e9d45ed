/*
 * Provides SystemServices over FatVolume objects keyed by drive number. VolumeOf opens a drive
 * lazily and caches the volume, preferring an inserted medium opener over the default opener.
 * Label queries and label writes drop the cache first, while allocation queries and listings reuse
 * the cached volume. Directory searches are emulated: FindFirst lists a whole directory into a
 * Search under a new handle, FindNext walks it, and FindClose drops it, keeping its vector's
 * memory in spare_. inUse_ and refusals_ record what the last opening and the last label write of
 * each drive found.
 */
#include "acquisition/fat_services.h"

#include <ctime>

#include "platform/drive_table.h"

namespace torvik {

namespace {

void CopyEntry(const FatDirEntry& from, FindEntry* to) {
  to->name = from.name;
  to->size = from.size;
  to->attributes = from.attributes;
  to->date = from.date;
  to->time = from.time;
}

}  // namespace

FatServices::FatServices(Opener open) : open_(std::move(open)) {
  // An empty opener falls back to the drive table.
  if (!open_) open_ = [](char letter) { return DriveTable::Open(letter); };
}
FatServices::~FatServices() = default;

FatVolume* FatServices::VolumeOf(int drive) {
  const char letter = DriveLetterOf(drive);
  // A drive number without a letter behaves like an empty drive.
  if (letter == '\0') return nullptr;
  // operator[] creates an empty slot. A failed open leaves it null, so the next call tries to open
  // again.
  auto& volume = volumes_[drive];
  if (!volume) {
    const auto medium = media_.find(drive);
    volume = medium != media_.end() ? medium->second() : open_(letter);
    // Rewritten at every opening; a failed opening records false.
    inUse_[drive] = volume != nullptr && volume->IsInUse();
  }
  return volume.get();
}

bool FatServices::DriveInUse(int drive) {
  const auto it = inUse_.find(drive);
  // A drive never opened reports that it is not in use.
  return it != inUse_.end() && it->second;
}

std::string FatServices::WriteRefusal(int drive) {
  const auto it = refusals_.find(drive);
  return it != refusals_.end() ? it->second : std::string();
}

// Only the open volumes are dropped; inserted media and the recorded results stay.
void FatServices::ReleaseDrives() { volumes_.clear(); }

void FatServices::InsertMedium(int drive, MediumOpener open) {
  // The cached volume is dropped so that the next VolumeOf asks the new opener.
  volumes_.erase(drive);
  if (open) {
    media_[drive] = std::move(open);
  } else {
    media_.erase(drive);
  }
}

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
  allocation->sectorsPerUnit = fat.sectorsPerUnit;
  allocation->totalUnits = fat.totalUnits;
  allocation->freeUnits = fat.freeUnits;
  allocation->bytesPerSector = fat.bytesPerSector;
  return true;
}

bool FatServices::SetVolumeLabel(int drive, std::string_view label) {
  // A write goes to what is in the drive now, never to a volume remembered from before.
  volumes_.erase(drive);
  FatVolume* volume = VolumeOf(drive);
  const bool written = volume != nullptr && volume->WriteLabel(label);
  // A reason is recorded only when the volume opened and reports itself read-only. Any other
  // outcome, including success, clears an earlier reason.
  refusals_[drive] = !written && volume != nullptr && volume->IsReadOnly()
                         ? volume->Device().ReadOnlyReason()
                         : std::string();
  // The volume written through is dropped, so no later call reads a state cached during the write.
  volumes_.erase(drive);
  return written;
}

FatServices::Search* FatServices::SearchOf(FindHandle handle) {
  // Searching from the back finds the most recent search first, which is the one a scan normally
  // uses.
  for (auto it = searches_.rbegin(); it != searches_.rend(); ++it) {
    if (it->handle == handle) return &*it;
  }
  return nullptr;
}

bool FatServices::FindFirst(std::string_view pattern, FindHandle* handle, FindEntry* entry) {
  *handle = nextHandle_++;
  Search& search = searches_.emplace_back();
  search.handle = *handle;
  // The entries of the last closed search lend their capacity to this listing.
  search.entries = std::move(spare_);
  spare_.clear();
  // "X:" + directory path + "*.*": the only pattern the program asks for lists everything.
  constexpr std::string_view kAll = "*.*";
  if (pattern.size() < 3 + kAll.size() || pattern[1] != ':' ||
      pattern.substr(pattern.size() - kAll.size()) != kAll) {
    search.entries.clear();
    return false;
  }
  FatVolume* volume = VolumeOf(DriveNumberOf(pattern[0]));
  const std::string_view dir = pattern.substr(2, pattern.size() - 2 - kAll.size());
  if (volume == nullptr || !volume->ListDirectory(dir, &search.entries)) {
    search.entries.clear();
    return false;
  }
  // An empty directory makes FindFirst return false even though a handle was handed out.
  return FindNext(*handle, entry);
}

bool FatServices::FindNext(FindHandle handle, FindEntry* entry) {
  Search* search = SearchOf(handle);
  if (search == nullptr || search->next >= search->entries.size()) return false;
  CopyEntry(search->entries[search->next++], entry);
  return true;
}

void FatServices::FindClose(FindHandle handle) {
  Search* search = SearchOf(handle);
  if (search == nullptr) return;
  spare_ = std::move(search->entries);
  // clear keeps the vector's capacity, so the memory survives for the next FindFirst.
  spare_.clear();
  // The pointer difference turns the Search back into its index for erase.
  searches_.erase(searches_.begin() + (search - searches_.data()));
}

CatalogDate FatServices::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CatalogDate date;
  date.day = static_cast<uint8_t>(local.tm_mday);
  // tm_mon counts from 0 and tm_year from 1900, hence the corrections.
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  return date;
}

}  // namespace torvik
