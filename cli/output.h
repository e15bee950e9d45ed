#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/records.h"

namespace torvik::cli {

// Standard output through one buffer, written in large pieces. A failed write is remembered and
// everything after it dropped, so a command reports it once at the end.
class Output {
 public:
  explicit Output(int fd = 1) : fd_(fd) { buffer_.reserve(kChunk + 4096); }
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kChunk) Flush();
    return *this;
  }
  // The buffer itself, for appending without a copy; call Spill() afterwards.
  std::string& buffer() { return buffer_; }
  void Spill() {
    if (buffer_.size() >= kChunk) Flush();
  }
  // False when a write failed; error() then holds its errno.
  bool Flush();
  int error() const { return error_; }

 private:
  static constexpr std::size_t kChunk = 1u << 16;
  int fd_;
  std::string buffer_;
  int error_ = 0;
};

// Catalog bytes (code page 850) as UTF-8.
std::string Utf8(std::string_view bytes);
// The same for a terminal: control characters become "?", so that a text from a catalog file
// can neither break a line of the table nor send the terminal a command.
void AppendPeopleText(std::string_view bytes, std::string& out);
std::string PeopleText(std::string_view bytes);

// "YYYY-MM-DD" and "HH:MM:SS", whatever the values.
std::string DateText(const CatalogDate& date);
std::string TimeText(const CatalogTime& time);
void AppendDate(const CatalogDate& date, std::string& out);
void AppendTime(const CatalogTime& time, std::string& out);
// The same at out, which has room for DateWidth / TimeWidth characters; returns the end.
char* WriteDate(const CatalogDate& date, char* out);
char* WriteTime(const CatalogTime& time, char* out);
std::size_t DateWidth(const CatalogDate& date);
std::size_t TimeWidth(const CatalogTime& time);
// How many decimal digits value has.
std::size_t NumberWidth(uint64_t value);

// A table for people: a title row, then one row per record, each column as wide as its widest
// cell (counted in characters), two blanks between columns, no trailing blanks. `cell` appends
// the UTF-8 text of one cell to out; it is called twice per cell, once to measure, once to print,
// so that no row has to be kept.
struct Column {
  std::string_view title;
  bool right = false;
};
void PrintTable(
    Output& out, std::span<const Column> columns, std::size_t rows,
    const std::function<void(std::size_t row, std::size_t column, std::string& out)>& cell);

// One CSV record (RFC 4180): fields quoted when they hold a comma, a quote, CR or LF, records
// ending with CR LF.
void AppendCsvRecord(std::span<const std::string> fields, std::string& out);

}  // namespace torvik::cli
