/*
 * Converts control text to the catalog's code page bytes and keeps entry fields to characters that
 * code page holds. Reading drops characters without a byte and can cut the result to a byte count,
 * while typing is checked by a CodePageValidator whose length limit is never reached.
 */
#include "ui/dialogs/control_text.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/codepage.h"

namespace torvik {

namespace {
// Far beyond any field; the fields are cut when read, not while typed.
constexpr int kUnlimited = 1 << 20;
}  // namespace

std::string ControlBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const int byte = CodePageByte(c);
    // Only positive results are kept, so a character without a byte is left out.
    if (byte > 0) bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string ControlBytes(const QString& text, std::size_t maxBytes) {
  std::string bytes = ControlBytes(text);
  // The cut counts bytes: 14 bytes with maxBytes 11 keep the first 11.
  if (bytes.size() > maxBytes) bytes.resize(maxBytes);
  return bytes;
}

void RefuseForeignCharacters(QLineEdit* edit) {
  // The validator is parented to the edit, which owns it.
  if (edit != nullptr) edit->setValidator(new CodePageValidator(kUnlimited, edit));
}

void RefuseForeignCharacters(QComboBox* combo) {
  if (combo != nullptr && combo->lineEdit() != nullptr) RefuseForeignCharacters(combo->lineEdit());
}

}  // namespace torvik
