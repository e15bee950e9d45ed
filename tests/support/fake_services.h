#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acquisition/system_services.h"

namespace torvik::testing {

// Scripted drives for the acquisition logic: a diskette or none, write protection, a label,
// an allocation, a directory tree; counts every call and keeps track of find handles so a
// test can hold the caller to closing each one exactly once.
class FakeServices : public SystemServices {
 public:
  struct Drive {
    bool present = true;  // false: no diskette, every query fails
    bool writeProtected = false;
    bool inUse = false;  // mounted elsewhere: read, never written
    bool allocationFails = false;
    int failWrites = 0;  // so many writes fail before one succeeds
    std::string label;
    FsAllocation allocation{1, 2847, 2000, 512};
    // "A:/", "A:/SUB/": entries in the order the listing returns them.
    std::map<std::string, std::vector<FindEntry>, std::less<>> dirs;
  };

  // The drive of `letter`, created present and empty on first use.
  Drive& drive(char letter) {
    Drive& d = drives_[letter];
    const std::string root = std::string(1, letter) + ":/";
    if (d.dirs.find(root) == d.dirs.end()) d.dirs[root] = {};
    return d;
  }

  void AddFile(std::string_view dir, std::string name, uint32_t size = 0,
               uint32_t attributes = kFileArchived, uint16_t date = 0, uint16_t time = 0) {
    DirOf(dir).push_back({std::move(name), size, attributes, date, time});
  }
  // Adds the subdirectory `name` to `parent` and gives it its "." and ".." entries.
  void AddDirectory(std::string_view parent, const std::string& name) {
    DirOf(parent).push_back({name, 0, kFileDirectory, 0, 0});
    auto& sub = DirOf(std::string(parent) + name + "/");
    sub.push_back({".", 0, kFileDirectory, 0, 0});
    sub.push_back({"..", 0, kFileDirectory, 0, 0});
  }

  bool QueryVolumeLabel(int driveNumber, std::string* label) override {
    ++labelQueries;
    Drive* d = Find(driveNumber);
    if (d == nullptr || !d->present) return false;
    *label = d->label;
    return true;
  }
  bool QueryAllocation(int driveNumber, FsAllocation* allocation) override {
    ++allocationQueries;
    Drive* d = Find(driveNumber);
    if (d == nullptr || !d->present || d->allocationFails) return false;
    *allocation = d->allocation;
    return true;
  }
  bool SetVolumeLabel(int driveNumber, std::string_view label) override {
    ++labelWrites;
    Drive* d = Find(driveNumber);
    if (d == nullptr || !d->present || d->writeProtected || d->inUse) return false;
    if (d->failWrites > 0) {
      --d->failWrites;
      return false;
    }
    d->label.assign(label);
    writtenLabels.emplace_back(label);
    return true;
  }
  bool DriveInUse(int driveNumber) override {
    Drive* d = Find(driveNumber);
    return d != nullptr && d->present && d->inUse;
  }
  bool FindFirst(std::string_view pattern, FindHandle* handle, FindEntry* entry) override {
    ++findFirsts;
    patterns.emplace_back(pattern);
    *handle = nextHandle_++;
    open_.insert(*handle);
    Listing& listing = listings_[*handle];
    if (pattern.size() < 5 || pattern.substr(pattern.size() - 3) != "*.*") return false;
    Drive* d = Find(DriveNumberOf(pattern[0]));
    if (d == nullptr || !d->present) return false;
    const auto dir = d->dirs.find(pattern.substr(0, pattern.size() - 3));
    if (dir == d->dirs.end()) return false;
    listing.entries = &dir->second;
    return Next(listing, entry);
  }
  bool FindNext(FindHandle handle, FindEntry* entry) override {
    ++findNexts;
    if (open_.count(handle) == 0) {
      ++misuses;
      return false;
    }
    return Next(listings_[handle], entry);
  }
  void FindClose(FindHandle handle) override {
    ++findCloses;
    if (open_.erase(handle) == 0) ++misuses;
    listings_.erase(handle);
  }
  CatalogDate Today() override { return today; }

  // Handles handed out and not closed yet.
  std::size_t OpenHandles() const { return open_.size(); }

  CatalogDate today{5, 3, 1994};
  int labelQueries = 0, allocationQueries = 0, labelWrites = 0;
  int findFirsts = 0, findNexts = 0, findCloses = 0;
  int misuses = 0;  // FindNext or FindClose on a handle that is not open
  std::vector<std::string> writtenLabels;
  std::vector<std::string> patterns;

 private:
  struct Listing {
    const std::vector<FindEntry>* entries = nullptr;
    std::size_t next = 0;
  };

  Drive* Find(int driveNumber) {
    const auto it = drives_.find(DriveLetterOf(driveNumber));
    return it == drives_.end() ? nullptr : &it->second;
  }
  std::vector<FindEntry>& DirOf(std::string_view dir) {
    return drive(dir.at(0)).dirs[std::string(dir)];
  }
  static bool Next(Listing& listing, FindEntry* entry) {
    if (listing.entries == nullptr || listing.next >= listing.entries->size()) return false;
    *entry = (*listing.entries)[listing.next++];
    return true;
  }

  std::map<char, Drive> drives_;
  std::map<FindHandle, Listing> listings_;
  std::set<FindHandle> open_;
  FindHandle nextHandle_ = 1;
};

}  // namespace torvik::testing
