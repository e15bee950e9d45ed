/*
 * Tells gzip and zip files apart by their first bytes and unpacks them through libarchive into an
 * Unpacked, whose ok, bytes and error report the outcome. Every reader is held in an ArchivePtr,
 * so it is freed on each return path. Unpacking appends the entry in 64 KiB pieces and stops at
 * kMaxUnpackedImage; on any failure the bytes are cleared and only the error remains. Walking a
 * zip's headers stops after kMaxMembers entries.
 */
#include "platform/archive_file.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <memory>

namespace torvik {

namespace {

// Bounds the header loops; ListZipMembers reports running into it, UnpackZipMember reports the
// member as absent.
constexpr std::size_t kMaxMembers = 100000;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  // A missing or empty libarchive message is replaced by a generic one.
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("damaged archive");
}

ArchivePtr OpenZip(const std::string& path, std::string* error) {
  ArchivePtr a(archive_read_new());
  archive_read_support_filter_none(a.get());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK) {
    *error = ErrorOf(a.get());
    return nullptr;
  }
  return a;
}

// The data of the current entry, bounded whatever the headers claim.
bool ReadEntry(archive* a, Unpacked* out) {
  uint8_t buffer[65536];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    // Zero marks the end of the entry's data.
    if (n == 0) return true;
    if (n < 0) {
      out->error = ErrorOf(a);
      return false;
    }
    // Checked before appending, so bytes never grows past the limit.
    if (out->bytes.size() + static_cast<std::size_t>(n) > kMaxUnpackedImage) {
      out->error = "more than 64 MiB unpacked";
      return false;
    }
    out->bytes.insert(out->bytes.end(), buffer, buffer + n);
  }
}

}  // namespace

Container ContainerOf(const uint8_t* head, std::size_t size) {
  // 1F 8B is the gzip signature and 08 its deflate method.
  if (size >= 3 && head[0] == 0x1F && head[1] == 0x8B && head[2] == 0x08) return Container::kGzip;
  // PK 03 04 opens a local file header; PK 05 06 is the end record an empty zip starts with.
  if (size >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))) {
    return Container::kZip;
  }
  return Container::kNone;
}

Unpacked UnpackGzip(const std::string& path) {
  Unpacked out;
  ArchivePtr a(archive_read_new());
  archive_read_support_filter_gzip(a.get());
  // The raw format presents the decompressed stream as one entry.
  archive_read_support_format_raw(a.get());
  archive_entry* entry = nullptr;
  if (archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK ||
      archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) {
    out.error = ErrorOf(a.get());
    return out;
  }
  // libarchive passes what its gzip reader does not take as plain bytes.
  if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
    out.error = "a damaged gzip file";
    return out;
  }
  out.ok = ReadEntry(a.get(), &out);
  if (!out.ok) out.bytes.clear();
  return out;
}

Unpacked UnpackZipMember(const std::string& path, const std::string& name) {
  Unpacked out;
  ArchivePtr a = OpenZip(path, &out.error);
  if (!a) return out;
  archive_entry* entry = nullptr;
  for (std::size_t i = 0; i < kMaxMembers; ++i) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings are tolerated; only worse statuses end the search.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      out.error = ErrorOf(a.get());
      return out;
    }
    const char* member = archive_entry_pathname(entry);
    // The first regular file whose path equals name exactly, case included, is the one read.
    if (member != nullptr && name == member && archive_entry_filetype(entry) == AE_IFREG) {
      out.ok = ReadEntry(a.get(), &out);
      if (!out.ok) out.bytes.clear();
      return out;
    }
  }
  // Also reached when kMaxMembers headers pass without a match.
  out.error = "no member " + name + " in the archive";
  return out;
}

bool ListZipMembers(const std::string& path, std::vector<std::string>* names, std::string* error) {
  // After a failure part way, names still holds the members found before it.
  names->clear();
  ArchivePtr a = OpenZip(path, error);
  if (!a) return false;
  archive_entry* entry = nullptr;
  for (std::size_t i = 0; i < kMaxMembers; ++i) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      *error = ErrorOf(a.get());
      return false;
    }
    const char* member = archive_entry_pathname(entry);
    if (member != nullptr && archive_entry_filetype(entry) == AE_IFREG) names->emplace_back(member);
  }
  *error = "more than 100,000 members";
  return false;
}

}  // namespace torvik
