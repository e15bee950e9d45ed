#include "cli/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "catalog/code_page.h"

namespace torvik::cli {

namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t Characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

bool Output::Flush() {
  std::string_view rest = buffer_;
  while (error_ == 0 && !rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
  return error_ == 0;
}

std::string Utf8(std::string_view bytes) { return CodePageToUtf8(bytes); }

void AppendPeopleText(std::string_view bytes, std::string& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    const auto c = end ? 0 : static_cast<unsigned char>(bytes[i]);
    if (end || c < 0x20 || c == 0x7F) {
      AppendCodePageAsUtf8(bytes.substr(start, i - start), out);
      if (!end) out += '?';
      start = i + 1;
    }
  }
}

std::string PeopleText(std::string_view bytes) {
  std::string out;
  AppendPeopleText(bytes, out);
  return out;
}

std::string DateText(const CatalogDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date.year}, unsigned{date.month},
                unsigned{date.day});
  return text;
}

std::string TimeText(const CatalogTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{time.hours}, unsigned{time.minutes},
                unsigned{time.seconds});
  return text;
}

void PrintTable(Output& out, std::span<const Column> columns, std::size_t rows,
                const std::function<void(std::size_t, std::size_t, std::string&)>& cell) {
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
    const std::size_t pad = widths[c] - Characters(value);
    if (c > 0) line += "  ";
    if (columns[c].right) line.append(pad, ' ');
    line += value;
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
    out.Spill();
  }
}

void AppendCsvRecord(std::span<const std::string> fields, std::string& out) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

}  // namespace torvik::cli
