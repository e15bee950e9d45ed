#pragma once

#include <QString>
#include <string>
#include <string_view>

class QLineEdit;
class QComboBox;

namespace torvik {

// The catalog's bytes of a text shown in a control. A character without a byte cannot be typed
// (see RefuseForeignCharacters) and is left out should one arrive another way.
std::string ControlBytes(const QString& text);
// The first maxBytes bytes of the text at most; the rest is dropped.
std::string ControlBytes(const QString& text, std::size_t maxBytes);

// Entry fields take any length, but only characters that the catalog can hold.
void RefuseForeignCharacters(QLineEdit* edit);
void RefuseForeignCharacters(QComboBox* combo);

}  // namespace torvik
