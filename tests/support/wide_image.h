#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvik::testing {

// Puts one directory "D" of `count` entries into the root of a freshly made FAT16 or FAT32
// image (mkfs.fat with one sector per cluster): subdirectories, each in a cluster of its own
// holding "." and "..", or empty files. Written straight into the bytes, since making tens of
// thousands of directories with mtools takes minutes. False when the image has no room.
inline bool AddWideDirectory(std::vector<std::uint8_t>& b, std::uint32_t count,
                             bool subdirectories) {
  const auto le = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
  };
  const auto put = [&](std::uint64_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      b[at + static_cast<std::uint64_t>(i)] = std::uint8_t(v >> (8 * i));
  };
  const std::uint64_t bps = le(11, 2);
  if (b[13] != 1 || bps == 0) return false;
  const std::uint64_t reserved = le(14, 2);
  const std::uint32_t fats = b[16];
  const std::uint64_t root_entries = le(17, 2);
  const bool fat32 = le(22, 2) == 0;
  const std::uint64_t fat_sectors = fat32 ? le(36, 4) : le(22, 2);
  const std::uint64_t root_region = reserved + fats * fat_sectors;
  const std::uint64_t data = (root_region + (root_entries * 32 + bps - 1) / bps) * bps;
  const auto cluster_at = [&](std::uint32_t c) { return data + std::uint64_t{c - 2} * bps; };
  const auto set_fat = [&](std::uint32_t c, std::uint32_t v) {
    for (std::uint32_t copy = 0; copy < fats; ++copy) {
      const std::uint64_t fat = (reserved + copy * fat_sectors) * bps;
      put(fat + (fat32 ? 4ull : 2ull) * c, v, fat32 ? 4 : 2);
    }
  };
  const auto entry = [&](std::uint64_t at, const char* name11, std::uint8_t attr, std::uint32_t c) {
    std::memcpy(&b[at], name11, 11);
    b[at + 11] = attr;
    put(at + 20, c >> 16, 2);
    put(at + 26, c & 0xFFFF, 2);
  };
  const std::uint32_t end = fat32 ? 0x0FFFFFFF : 0xFFFF;
  const std::uint32_t root = fat32 ? le(44, 4) : 0;
  std::uint32_t next = fat32 ? root + 1 : 2;
  const std::uint32_t d = next;
  const std::uint32_t d_clusters = static_cast<std::uint32_t>(((count + 2) * 32 + bps - 1) / bps);
  const std::uint64_t needed = cluster_at(next + d_clusters + (subdirectories ? count : 0));
  if (needed > b.size()) return false;
  for (std::uint32_t i = 0; i < d_clusters; ++i)
    set_fat(d + i, i + 1 < d_clusters ? d + i + 1 : end);
  next += d_clusters;
  entry(fat32 ? cluster_at(root) : root_region * bps, "D          ", 0x10, d);
  entry(cluster_at(d), ".          ", 0x10, d);
  entry(cluster_at(d) + 32, "..         ", 0x10, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%05u  %s", i % 100000, subdirectories ? "   " : "TXT");
    const std::uint64_t at = cluster_at(d) + 64 + 32ull * i;
    if (!subdirectories) {
      entry(at, name, 0x20, 0);
      continue;
    }
    const std::uint32_t sub = next++;
    set_fat(sub, end);
    entry(at, name, 0x10, sub);
    entry(cluster_at(sub), ".          ", 0x10, sub);
    entry(cluster_at(sub) + 32, "..         ", 0x10, d);
  }
  return true;
}

}  // namespace torvik::testing
