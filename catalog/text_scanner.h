#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "catalog/search_index.h"

namespace torvik {

// Which texts of a file a search reads, joined in this order without separator, and whether
// letter case counts.
struct SearchFields {
  bool filename = true;
  bool directory = false;
  bool description = false;
  bool caseSensitive = false;
};

// Finds one needle in the joined texts of files: one file at a time, or every file of the
// catalog's packed SearchStreams at once. Owns the processor-specific code of the search; the
// portable code gives the same answers.
class TextScanner {
 public:
  // needle must already be in lowercase when the search is not case sensitive; its first 64
  // bytes are used (a catalog text is never longer than 50).
  TextScanner(const SearchFields& fields, std::string_view needle);
  ~TextScanner();
  TextScanner(const TextScanner&) = delete;
  TextScanner& operator=(const TextScanner&) = delete;

  // How the needle is searched: every file is a hit for the empty needle, none for a needle
  // holding a NUL (no joined text does).
  enum class Kind { kEmpty, kNever, kOneByte, kLonger };
  Kind kind() const;

  bool Matches(const FileEntry& file);

  // Appends the positions of the hits among the files of streams to found, in ascending order,
  // reading the streams of the searched fields only. For kOneByte and kLonger needles.
  void Search(const SearchStreams& streams, std::vector<uint32_t>& found);

 private:
  class Matcher;
  std::unique_ptr<Matcher> matcher_;
};

}  // namespace torvik
