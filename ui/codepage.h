#pragma once

#include <QString>
#include <QValidator>
#include <optional>
#include <string>
#include <string_view>

namespace torvik {

// The catalog holds texts as code-page-850 bytes; everything the user sees or types passes through
// the one table of catalog/code_page.h, which the command line shares. Every byte has a character,
// but not every character has a byte: a character without one, NUL, and the character of byte 255
// are refused.

QChar CodePageChar(unsigned char byte);
// The byte of a character, or -1 when it has none that a catalog text may hold.
int CodePageByte(QChar c);
QString FromCodePage(std::string_view bytes);
// nullopt when any character has no byte.
std::optional<std::string> ToCodePage(const QString& text);

// For entry fields: refuses a keystroke that would make the text longer than maxBytes bytes or
// bring in a character without a byte, so the field keeps its previous text.
class CodePageValidator : public QValidator {
 public:
  explicit CodePageValidator(int maxBytes, QObject* parent = nullptr);
  State validate(QString& input, int& pos) const override;
  int maxBytes() const { return maxBytes_; }

 private:
  int maxBytes_;
};

// For the editors of volume labels (in place, the rename field, the Auto-Label prefix): refuses a
// keystroke that makes a label the diskette could not hold (see IsWritableLabel), at most 11 bytes.
class LabelValidator : public QValidator {
 public:
  explicit LabelValidator(QObject* parent = nullptr) : QValidator(parent) {}
  State validate(QString& input, int& pos) const override;
};

}  // namespace torvik
