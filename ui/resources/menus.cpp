/*
 * Menus are described as flat tables of rows and built into Qt menus. Build walks a table in
 * order: each level 0 row opens a new submenu, and the level 1 rows after it are appended to that
 * submenu until the next level 0 row. BuildMenuBar and BuildPopupMenu share Build and differ only
 * in the callable that creates each submenu, on a menu bar or inside a popup. Each created action
 * and submenu is tagged with its row id so it can be found later.
 */
#include "ui/resources/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/dialog_template.h"

namespace torvik {
namespace {

// Rows must stay in order: each level 0 row is followed by its own items, and a nullptr text
// anywhere among them becomes a separator.
constexpr MenuRow kMainMenu[] = {
    {0, 1101, "~File"},
    {1, 2002, "~New"},
    {1, 2003, "~Open"},
    {1, 0, nullptr},
    {1, 2004, "~Save"},
    {1, 2014, "Save ~as"},
    {1, 0, nullptr},
    {1, 1102, "~Import Description"},
    {1, 1103, "Export ~Textfile"},
    {1, 0, nullptr},
    {1, 2005, "~Print"},
    {1, 2006, "~Exit"},
    {0, 200, "~Edit"},
    {1, 2007, "~New Disk"},
    {1, 2016, "Read ~Images..."},
    {1, 2008, "~Delete"},
    {1, 0, nullptr},
    {1, 2010, "~Files"},
    {1, 2011, "F~ind"},
    {1, 0, nullptr},
    {1, 2012, "~Tag all"},
    {1, 2013, "~Untag all"},
    {0, 1300, "~Options"},
    {1, 1301, "auto ~Type/ Group"},
    {0, 300, "~Help"},
    {1, 1900, "Help ~index"},
    {1, 1901, "~General help"},
    {1, 1902, "~Using help"},
    {1, 1903, "~Keys help"},
    {1, 0, nullptr},
    {1, 1904, "~Product information"},
};

// The same layout as the main menu, laid out four rows per line: two submenus, View with four
// items and Sort by with the rest.
constexpr MenuRow kPopupMenu[] = {
    {0, 1210, "~View"},   {1, 1211, "~Icon"},    {1, 1212, "~Name"},   {1, 1213, "~Text"},
    {1, 1214, "~Detail"}, {0, 1220, "~Sort by"}, {1, 1221, "~Volume"}, {1, 1223, "~Type"},
    {1, 1222, "~Group"},  {1, 1224, "~Used"},    {1, 1225, "~Free"},   {1, 1226, "~Files"},
    {1, 1227, "~Date"},   {1, 1228, "~Floppy"},  {1, 0, nullptr},      {1, 1407, "~Reverse Sort"},
};

// A row with no text becomes a disabled separator with no id attached; any other row becomes an
// action whose text goes through MnemonicText and whose id is stored both as data and as
// objectName.
void AddItem(QMenu* menu, const MenuRow& row) {
  if (row.text == nullptr) {
    menu->addSeparator()->setEnabled(false);
    return;
  }
  QAction* action = menu->addAction(MnemonicText(row.text));
  action->setData(row.id);
  action->setObjectName(QString::number(row.id));
}

// addSubmenu must return the QMenu* it created. Level 1 rows that come before any level 0 row are
// dropped, because current is still null.
template <typename AddSubmenu>
void Build(std::span<const MenuRow> rows, AddSubmenu addSubmenu) {
  QMenu* current = nullptr;
  for (const MenuRow& row : rows) {
    if (row.level == 0) {
      current = addSubmenu(MnemonicText(row.text));
      current->setObjectName(QString::number(row.id));
      current->menuAction()->setObjectName(QString::number(row.id));
    } else if (current != nullptr) {
      AddItem(current, row);
    }
  }
}

}  // namespace

// Both spans view the static tables, so they stay valid for the whole run of the program.
std::span<const MenuRow> MainMenuTable() { return kMainMenu; }
std::span<const MenuRow> PopupMenuTable() { return kPopupMenu; }

void BuildMenuBar(QMenuBar* bar, std::span<const MenuRow> rows) {
  Build(rows, [bar](const QString& title) { return bar->addMenu(title); });
}

void BuildPopupMenu(QMenu* menu, std::span<const MenuRow> rows) {
  Build(rows, [menu](const QString& title) { return menu->addMenu(title); });
}

}  // namespace torvik
