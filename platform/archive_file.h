#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvik {

// Compressed containers of disk images, read through libarchive: a gzip file holds one image,
// a zip file one image per member. Read-only.

enum class Container { kNone, kGzip, kZip };

// What the first bytes say.
Container ContainerOf(const uint8_t* head, std::size_t size);

// The largest image we unpack; more is no diskette.
inline constexpr uint64_t kMaxUnpackedImage = 64ull << 20;

struct Unpacked {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;  // libarchive's words, or "more than 64 MiB unpacked"
};

// The whole content of a gzip file.
Unpacked UnpackGzip(const std::string& path);
// The member `name` of a zip file.
Unpacked UnpackZipMember(const std::string& path, const std::string& name);

// The names of the regular files inside a zip file, in the archive's order; false with the
// reason when the archive cannot be read. Bounded: at most 100,000 members.
bool ListZipMembers(const std::string& path, std::vector<std::string>* names, std::string* error);

}  // namespace torvik
