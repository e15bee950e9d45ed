#pragma once

#include <span>

class QMenu;
class QMenuBar;
class QWidget;

namespace torvik {

// One row of a menu table. Level 0 rows open a submenu (id is the submenu's id); level 1 rows are
// the items of the submenu above them. A row without text is a separator.
struct MenuRow {
  int level;
  int id;
  const char* text;  // "~" marks the mnemonic; nullptr for a separator
};

inline constexpr int kMenuMain = 1;
inline constexpr int kMenuPopup = 1200;

// Menu 1 (the action bar of the main window) and menu 1200 (the popup of the main dialog).
std::span<const MenuRow> MainMenuTable();
std::span<const MenuRow> PopupMenuTable();

// Fills a menu bar or a popup menu from a table. Every item is a QAction whose data() is its
// command id and whose objectName is the id; submenus get their id as objectName. Separators are
// disabled and carry no command. A freshly built menu has no check marks.
void BuildMenuBar(QMenuBar* bar, std::span<const MenuRow> rows);
void BuildPopupMenu(QMenu* menu, std::span<const MenuRow> rows);

}  // namespace torvik
