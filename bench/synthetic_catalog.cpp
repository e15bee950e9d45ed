/*
 * Builds the benchmarks' catalog from a splitmix64 generator and fixed word lists, picking labels,
 * 8.3 file names, directories, types, groups, sizes and dates. The caller's single state word is
 * passed by reference through every draw. BuildSyntheticCatalog seeds it once and appends one
 * MakeSyntheticVolume per index, so each volume depends on every draw before it. The same options
 * therefore reproduce the same catalog.
 */
#include "bench/synthetic_catalog.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace torvik::bench {

namespace {

// splitmix64: portable, so a seed means the same catalog everywhere.
uint64_t Next(uint64_t& state) {
  // Each call moves state on by a fixed step and mixes the result, so the state word alone decides
  // every later value.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A value in [0, n); n must not be zero. Each call uses one draw, so adding or reordering any call
// here changes every volume made after it.
uint32_t Below(uint64_t& state, uint32_t n) { return static_cast<uint32_t>(Next(state) % n); }

template <std::size_t N>
std::string_view Pick(uint64_t& state, const std::array<std::string_view, N>& list) {
  // An entry listed more than once, like "A:/" three times in kDirectories or "shrA" twice in
  // kAttributes, comes up that much more often.
  return list[Below(state, static_cast<uint32_t>(N))];
}

constexpr std::array<std::string_view, 24> kStems = {
    "DOOM", "SETUP", "README",  "INSTALL",  "NC",     "PKZIP", "ARJ",    "WIN",
    "GAME", "EDIT",  "CONFIG",  "AUTOEXEC", "SOUND",  "VGA",   "DATA",   "LEVEL",
    "MAIN", "HELP",  "FILE_ID", "ORDER",    "TETRIS", "QEDIT", "BACKUP", "LETTER"};
constexpr std::array<std::string_view, 16> kExtensions = {"EXE", "COM", "TXT", "DOC", "DAT", "ZIP",
                                                          "ARJ", "BAT", "SYS", "INI", "BMP", "GIF",
                                                          "PCX", "WAV", "DIZ", ""};
constexpr std::array<std::string_view, 12> kDirectories = {
    "A:/",          "A:/",      "A:/",           "A:/GAMES/",   "A:/GAMES/DOOM/", "A:/UTILS/",
    "A:/UTILS/NC/", "A:/TEXT/", "A:/TEXT/1994/", "A:/DRIVERS/", "A:/MUSIC/MOD/",  "A:/DOS/"};
constexpr std::array<std::string_view, 8> kTypes = {"Game",   "Utility", "Text",      "Music",
                                                    "Backup", "Driver",  "Shareware", ""};
constexpr std::array<std::string_view, 6> kGroups = {"Home",     "Work",    "Archive",
                                                     "Magazine", "Friends", ""};
constexpr std::array<std::string_view, 6> kDescriptions = {
    "Installation disk 1 of 3",   "Shareware collection",   "Backup of letters",
    "Drivers for the sound card", "Levels and saved games", "Copied from a friend"};
constexpr std::array<std::string_view, 4> kAttributes = {"shrA", "shrA", "shRA", "Shra"};

}  // namespace

VolumeEntry MakeSyntheticVolume(uint64_t& state, int index, int files) {
  VolumeEntry v;
  char label[16];
  // At most five letters of the stem, then the index modulo 100000 as five digits: stem "AUTOEXEC"
  // with index 123456 gives "AUTOE23456".
  std::snprintf(label, sizeof label, "%.5s%05d", Pick(state, kStems).data(), index % 100000);
  v.label.Assign(label);
  // The test draw is always taken, and the description draw only on a hit, so about one volume in
  // four gets a description.
  if (Below(state, 4) == 0) v.description.Assign(Pick(state, kDescriptions));
  v.type.Assign(Pick(state, kTypes));
  v.group.Assign(Pick(state, kGroups));
  // The class, 0 to 4, indexes capacities directly, so that list follows the order of
  // FloppyClass's values.
  const FloppyClass floppy = static_cast<FloppyClass>(Below(state, 5));
  const uint32_t capacities[] = {2949120, 1474560, 1228800, 737280, 368640};
  // used is below the class's capacity and free takes the rest, so used + free always equals the
  // capacity.
  v.used = Below(state, capacities[floppy]);
  v.free = capacities[floppy] - v.used;
  // Days stop at 28 so every month gives a valid date; volume years run 1990 to 1996, file years
  // 1988 to 1995.
  v.date = {static_cast<uint8_t>(1 + Below(state, 28)), static_cast<uint8_t>(1 + Below(state, 12)),
            static_cast<uint16_t>(1990 + Below(state, 7))};
  v.floppyClass = floppy;
  v.fileList.resize(static_cast<std::size_t>(files));
  for (FileEntry& f : v.fileList) {
    char name[16];
    const std::string_view stem = Pick(state, kStems);
    const std::string_view ext = Pick(state, kExtensions);
    // Up to eight letters of the stem, plus a dot only when there is an extension: "AUTOEXEC" and
    // "BAT" give "AUTOEXEC.BAT", while "FILE_ID" and "" give "FILE_ID".
    std::snprintf(name, sizeof name, "%.*s%s%.*s",
                  static_cast<int>(std::min<std::size_t>(stem.size(), 8)), stem.data(),
                  ext.empty() ? "" : ".", static_cast<int>(ext.size()), ext.data());
    f.name.Assign(name);
    if (Below(state, 10) == 0) f.description.Assign(Pick(state, kDescriptions));
    f.size = Below(state, 200000);
    f.date = {static_cast<uint8_t>(1 + Below(state, 28)),
              static_cast<uint8_t>(1 + Below(state, 12)),
              static_cast<uint16_t>(1988 + Below(state, 8))};
    // Seconds are even, 0 to 58.
    f.time = {static_cast<uint8_t>(Below(state, 24)), static_cast<uint8_t>(Below(state, 60)),
              static_cast<uint8_t>(2 * Below(state, 30)), 0};
    f.attributes.Assign(Pick(state, kAttributes));
    f.directory.Assign(Pick(state, kDirectories));
  }
  // Kept equal to the file list's length, since the catalog's counters add this field rather than
  // the list's size.
  v.files = static_cast<uint32_t>(files);
  return v;
}

void BuildSyntheticCatalog(Catalog& catalog, const SyntheticOptions& options) {
  // One state for the whole run: volume i depends on the draws of every volume before it.
  uint64_t state = options.seed;
  for (int i = 0; i < options.volumes; ++i) {
    VolumeEntry v = MakeSyntheticVolume(state, i, options.filesPerVolume);
    // AppendItem counts the volume and indexes it; nothing here sorts the catalog.
    catalog.AppendItem(std::move(v));
  }
}

}  // namespace torvik::bench
