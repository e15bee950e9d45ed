#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace torvik {

// The catalog holds its texts as code-page-850 bytes, the Western default of the diskettes' era.
// This one table serves every front end: the window shows and takes texts through it, the command
// line prints them as UTF-8 and takes its arguments back through it. Every byte has a character,
// but not every character has a byte.

// The character of a byte.
char16_t CodePageToUnicode(unsigned char byte);

// The byte of a character, or -1 when it has none that a catalog text may hold: NUL ends a text
// and byte 255 is the catalog file's end mark, so neither can be entered.
int CodePageByteOf(char32_t character);

// The bytes as UTF-8, one character per byte.
std::string CodePageToUtf8(std::string_view bytes);
// The most UTF-8 bytes one byte becomes.
inline constexpr std::size_t kMaxUtf8PerByte = 3;

// Writes the UTF-8 of the bytes at out, which has room for kMaxUtf8PerByte bytes per byte;
// returns the end of what was written. controlsAsQuestionMarks as below.
char* WriteCodePageAsUtf8(std::string_view bytes, char* out, bool controlsAsQuestionMarks = false);

// Appends the UTF-8 of the bytes to out; allocates only to grow out. With
// controlsAsQuestionMarks, control characters (bytes below 32 and 127) come out as "?".
void AppendCodePageAsUtf8(std::string_view bytes, std::string& out,
                          bool controlsAsQuestionMarks = false);

// UTF-8 text back to bytes; nullopt when the text is not UTF-8 or holds a character without a
// byte (NUL and the character of byte 255 included).
std::optional<std::string> Utf8ToCodePage(std::string_view text);

// Whether text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace torvik
