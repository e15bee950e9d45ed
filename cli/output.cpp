/*
 * Output collects text in one string and hands it to the file descriptor once it reaches kChunk
 * bytes, on Flush or on destruction; after the first failed write every later Flush drops its text
 * unwritten and keeps reporting that errno. The other helpers feed that buffer: catalog text goes
 * from code page 850 to UTF-8, dates and times are measured first so that Append can resize once
 * and Write can fill the new tail in place, PrintTable sizes its columns before printing, and
 * AppendCsvRecord quotes only the fields that need it.
 */
#include "cli/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include "catalog/code_page.h"

namespace torvik::cli {

namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t Characters(std::string_view utf8) {
  // A byte counts unless its top two bits are 10, so ASCII and lead bytes count and continuation
  // bytes do not: "é" (C3 A9) counts as one.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

bool Output::Flush() {
  std::string_view rest = buffer_;
  // Once error_ is set the loop does not run, yet the buffer is still cleared below, which is how
  // text after a failure is dropped.
  while (error_ == 0 && !rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    // A short write leaves the rest in view for the next pass.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
  return error_ == 0;
}

std::string Utf8(std::string_view bytes) { return CodePageToUtf8(bytes); }

void AppendPeopleText(std::string_view bytes, std::string& out) {
  AppendCodePageAsUtf8(bytes, out, true);
}

std::string PeopleText(std::string_view bytes) {
  std::string out;
  AppendPeopleText(bytes, out);
  return out;
}

// Zero still has one digit; 2024 gives 4.
std::size_t NumberWidth(uint64_t value) {
  std::size_t n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

namespace {

// value zero-padded to at least `digits` digits (a value read from a file may need more).
char* WriteDigits(unsigned value, std::size_t digits, char* out) {
  // Month 7 with 2 digits becomes "07"; a year of 12345 with 4 digits keeps all 5, which DateWidth
  // also counts.
  digits = std::max(digits, NumberWidth(value));
  for (std::size_t i = digits; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

}  // namespace

char* WriteDate(const CatalogDate& date, char* out) {
  out = WriteDigits(date.year, 4, out);
  *out++ = '-';
  out = WriteDigits(date.month, 2, out);
  *out++ = '-';
  return WriteDigits(date.day, 2, out);
}

char* WriteTime(const CatalogTime& time, char* out) {
  out = WriteDigits(time.hours, 2, out);
  *out++ = ':';
  out = WriteDigits(time.minutes, 2, out);
  *out++ = ':';
  return WriteDigits(time.seconds, 2, out);
}

// The same maxima as WriteDigits plus two separators, e.g. 2024-07-05 is 4+2+2+2 = 10; AppendDate
// relies on the two agreeing exactly.
std::size_t DateWidth(const CatalogDate& d) {
  return std::max<std::size_t>(4, NumberWidth(d.year)) +
         std::max<std::size_t>(2, NumberWidth(d.month)) +
         std::max<std::size_t>(2, NumberWidth(d.day)) + 2;
}

std::size_t TimeWidth(const CatalogTime& t) {
  return std::max<std::size_t>(2, NumberWidth(t.hours)) +
         std::max<std::size_t>(2, NumberWidth(t.minutes)) +
         std::max<std::size_t>(2, NumberWidth(t.seconds)) + 2;
}

void AppendDate(const CatalogDate& date, std::string& out) {
  const std::size_t at = out.size();
  // The string grows to its final length first, then WriteDate fills the new bytes.
  out.resize(at + DateWidth(date));
  WriteDate(date, out.data() + at);
}

void AppendTime(const CatalogTime& time, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + TimeWidth(time));
  WriteTime(time, out.data() + at);
}

std::string DateText(const CatalogDate& date) {
  std::string text;
  AppendDate(date, text);
  return text;
}

std::string TimeText(const CatalogTime& time) {
  std::string text;
  AppendTime(time, text);
  return text;
}

void PrintTable(Output& out, std::span<const Column> columns, std::size_t rows,
                const std::function<void(std::size_t, std::size_t, std::string&)>& cell) {
  // Widths start at the titles, so a column is never narrower than its heading.
  std::vector<std::size_t> widths(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) widths[c] = Characters(columns[c].title);
  std::string text;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      text.clear();
      cell(r, c, text);
      widths[c] = std::max(widths[c], Characters(text));
    }
  }
  auto put = [&](std::size_t c, std::string_view value, std::string& line) {
    // Cannot go below zero as long as cell gives the same text on both calls, since widths holds
    // the maximum of the first pass.
    const std::size_t pad = widths[c] - Characters(value);
    if (c > 0) line += "  ";
    if (columns[c].right) line.append(pad, ' ');
    line += value;
    // The last column gets no padding when left-aligned; finish strips whatever trailing blanks
    // remain, such as those before an empty right-aligned cell.
    if (!columns[c].right && c + 1 < columns.size()) line.append(pad, ' ');
  };
  auto finish = [&](std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
  };
  std::string& buffer = out.buffer();
  std::string line;
  for (std::size_t c = 0; c < columns.size(); ++c) put(c, columns[c].title, line);
  finish(line);
  buffer += line;
  for (std::size_t r = 0; r < rows; ++r) {
    line.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      text.clear();
      cell(r, c, text);
      put(c, text, line);
    }
    finish(line);
    buffer += line;
    // A spill after each row keeps the buffer near kChunk however many rows there are.
    out.Spill();
  }
}

void AppendCsvRecord(std::span<const std::string> fields, std::string& out) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    // A field without those characters, the empty one included, goes out as it is.
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      // A quote inside is doubled: a"b becomes "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace torvik::cli
