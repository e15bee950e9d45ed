/*
 * Converts between code page 850 bytes and UTF-8. A 256-entry table gives each byte's character.
 * From it come a reverse map built on first use for encoding, and two compile-time tables of each
 * byte's UTF-8 bytes, one showing control characters as question marks. Decoding copies table
 * entries without a branch per byte. Encoding walks the text with a strict UTF-8 decoder and
 * refuses the whole text at the first malformed sequence or at a character the code page lacks.
 */
#include "catalog/code_page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace torvik {
namespace {

// Code page 850: the Western European OEM code page that diskettes and old catalog files carry.
constexpr std::array<char16_t, 256> kToUnicode = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The reverse of kToUnicode, built once on the first call; C++ static initialisation makes the
// first concurrent call safe. The map is never destroyed, so it stays usable during static
// destruction. Should two bytes carry the same character, emplace keeps the lower byte.
const std::unordered_map<char32_t, unsigned char>& FromUnicode() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, unsigned char>();
    for (std::size_t b = 0; b < kToUnicode.size(); ++b) {
      m->emplace(kToUnicode[b], static_cast<unsigned char>(b));
    }
    return m;
  }();
  return *map;
}

// The UTF-8 of every byte's character, at most three bytes each, computed once.
struct Utf8Table {
  // Each entry's UTF-8 bytes, with unused trailing ones left zero; size gives how many count, 1 to
  // 3.
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<uint8_t, 256> size{};
};

constexpr Utf8Table MakeUtf8Table(bool controlsAsQuestionMarks) {
  Utf8Table t{};
  for (std::size_t b = 0; b < 256; ++b) {
    // With the flag set, bytes below 0x20 and 0x7F become '?', so text printed for display carries
    // no control characters.
    const char32_t c = controlsAsQuestionMarks && (b < 0x20 || b == 0x7F) ? U'?' : kToUnicode[b];
    if (c < 0x80) {
      t.bytes[b][0] = static_cast<char>(c);
      t.size[b] = 1;
    } else if (c < 0x800) {
      // Two bytes for characters below 0x800: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      // Every character in the table is below 0x10000, so three bytes are the most any entry
      // needs.
      t.bytes[b][0] = static_cast<char>(0xC0 | (c >> 6));
      t.bytes[b][1] = static_cast<char>(0x80 | (c & 0x3F));
      t.size[b] = 2;
    } else {
      t.bytes[b][0] = static_cast<char>(0xE0 | (c >> 12));
      t.bytes[b][1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      t.bytes[b][2] = static_cast<char>(0x80 | (c & 0x3F));
      t.size[b] = 3;
    }
  }
  return t;
}

// Built at compile time, so decoding never checks whether the tables are ready.
constexpr Utf8Table kUtf8 = MakeUtf8Table(false);
constexpr Utf8Table kUtf8Shown = MakeUtf8Table(true);

// The next character of UTF-8 text at i, advancing i; nullopt on a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& i) {
  // Requires i < text.size(); callers loop while that holds.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  // The lead byte gives the count of continuation bytes and the smallest value that length may
  // encode.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1Fu;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0Fu;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07u;
    least = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above cannot start a character.
    return std::nullopt;
  }
  // The last continuation byte sits at i + extra, which must lie inside the text.
  if (i + extra >= text.size()) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3Fu);
  }
  // least rejects overlong forms: C0 80 decodes to 0, below 0x80, and is refused. On failure i is
  // left where it was.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += extra + 1;
  return c;
}

}  // namespace

char16_t CodePageToUnicode(unsigned char byte) { return kToUnicode[byte]; }

int CodePageByteOf(char32_t character) {
  const auto& map = FromUnicode();
  const auto it = map.find(character);
  if (it == map.end()) return -1;
  // Bytes 0 and 255 are never produced, so a character that maps to either is treated as absent
  // from the code page.
  if (it->second == 0 || it->second == 255) return -1;
  return it->second;
}

char* WriteCodePageAsUtf8(std::string_view bytes, char* out, bool controlsAsQuestionMarks) {
  // Each character's bytes copied from the table, three at a time whatever its length: no branch
  // per byte, which matters when a command prints a million texts.
  const Utf8Table& table = controlsAsQuestionMarks ? kUtf8Shown : kUtf8;
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    // Always three bytes, so out needs room for three at each position written, even after the
    // last character; only size advances out.
    std::memcpy(out, table.bytes[u].data(), 3);
    out += table.size[u];
  }
  return out;
}

void AppendCodePageAsUtf8(std::string_view bytes, std::string& out, bool controlsAsQuestionMarks) {
  const std::size_t at = out.size();
  // Grown to the worst case first, then cut back to where writing ended; empty input leaves out
  // unchanged.
  out.resize(at + kMaxUtf8PerByte * bytes.size());
  char* end = WriteCodePageAsUtf8(bytes, out.data() + at, controlsAsQuestionMarks);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string CodePageToUtf8(std::string_view bytes) {
  std::string out;
  // Enough for text that is all ASCII; AppendCodePageAsUtf8 grows it further when needed.
  out.reserve(bytes.size());
  AppendCodePageAsUtf8(bytes, out);
  return out;
}

// Empty text is valid.
bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!NextUtf8(text, i)) return false;
  }
  return true;
}

// Empty text gives an empty string rather than nullopt; a single bad sequence or unmappable
// character makes the whole result nullopt.
std::optional<std::string> Utf8ToCodePage(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> c = NextUtf8(text, i);
    if (!c) return std::nullopt;
    const int b = CodePageByteOf(*c);
    if (b < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

}  // namespace torvik
