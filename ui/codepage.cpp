/*
 * Converts between the catalog's code-page bytes and Qt text, one byte per character in both
 * directions, and builds the entry-field validators on that conversion.
 */
#include "ui/codepage.h"

#include "acquisition/volume_label.h"
#include "catalog/code_page.h"

namespace torvik {

QChar CodePageChar(unsigned char byte) { return QChar(CodePageToUnicode(byte)); }

int CodePageByte(QChar c) { return CodePageByteOf(c.unicode()); }

QString FromCodePage(std::string_view bytes) {
  // Left uninitialized because every byte yields exactly one character, so the loop below fills
  // each slot.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (char b : bytes) *out++ = QChar(CodePageToUnicode(static_cast<unsigned char>(b)));
  return text;
}

std::optional<std::string> ToCodePage(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    const int b = CodePageByte(c);
    // A single character without a byte fails the whole text.
    if (b < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

CodePageValidator::CodePageValidator(int maxBytes, QObject* parent)
    : QValidator(parent), maxBytes_(maxBytes) {}

QValidator::State CodePageValidator::validate(QString& input, int& /*pos*/) const {
  // Character count equals byte count here, since each character converts to one byte.
  if (input.size() > maxBytes_) return Invalid;
  return ToCodePage(input) ? Acceptable : Invalid;
}

QValidator::State LabelValidator::validate(QString& input, int& /*pos*/) const {
  const std::optional<std::string> bytes = ToCodePage(input);
  // Refused unless it converts and IsWritableLabel accepts the resulting bytes.
  return bytes && IsWritableLabel(*bytes) ? Acceptable : Invalid;
}

}  // namespace torvik
