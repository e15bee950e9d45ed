#include "ui/main_dialog.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include "catalog/catalog.h"
#include "ui/codepage.h"
#include "ui/commands.h"
#include "ui/dialog_template.h"
#include "ui/resources/dialog_templates.h"
#include "ui/resources/menus.h"
#include "ui/volume_container.h"

namespace torvik {

QRect FittingRect(const QWidget* w, const QRect& place) {
  // Where the font is wider than the template's, or a value longer than the template foresaw
  // (the totals of a very large catalog), the text still shows whole.
  const auto* label = qobject_cast<const QLabel*>(w);
  if (label == nullptr) return place;
  const int needed = label->sizeHint().width();
  if (needed <= place.width()) return place;
  if (label->alignment() & Qt::AlignRight) {
    return {place.right() + 1 - needed, place.y(), needed, place.height()};
  }
  if (label->alignment() & Qt::AlignLeft) return {place.x(), place.y(), needed, place.height()};
  return place;
}

MainDialog::MainDialog(Catalog& catalog, Presenter& presenter, SystemServices* services,
                       QWidget* parent)
    : QWidget(parent), catalog_(catalog) {
  const DialogTemplate& tpl = MainDialogTemplate();
  setObjectName(QString::number(tpl.id));
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  const auto built = BuildControls(
      this, tpl, [this](int id) { OnCommand(id); },
      [&](const ControlTemplate& row, QWidget* host) -> QWidget* {
        if (row.id != kIdVolumeContainer) return nullptr;
        container_ = new VolumeContainer(catalog, presenter, services, host);
        return container_;
      },
      kPixelDialogUnits);
  anchors_ = PixelAnchors(built, kPixelDialogUnits);
  // The container is not a place for the popup menu: its own context requests go nowhere.
  container_->setContextMenuPolicy(Qt::PreventContextMenu);
  NameToolbarButtons();
  catalog_.SetStatusPanel(this);
  catalog_.RefreshStatus(false);
}

MainDialog::~MainDialog() { catalog_.SetStatusPanel(nullptr); }

void MainDialog::NameToolbarButtons() {
  // Each picture is named by its command, as the menu names it; the filter has no menu item.
  std::map<int, QString> names;
  for (const MenuRow& row : MainMenuTable()) {
    if (row.level == 1 && row.text != nullptr) {
      names[row.id] = QString::fromUtf8(row.text).remove(QLatin1Char('~'));
    }
  }
  names[kCmdFilter] = QStringLiteral("Disk-Filter");
  // Tab goes along the toolbar as it is seen, left to right, and on into the volume view.
  QWidget* previous = nullptr;
  for (int id = kFirstToolbarButton; id <= kLastToolbarButton; ++id) {
    auto* button = Control<QWidget>(this, id);
    button->setToolTip(names[id]);
    button->setAccessibleName(names[id]);
    if (previous != nullptr) setTabOrder(previous, button);
    previous = button;
  }
  container_->SetTabOrderAfter(previous);
}

void MainDialog::OnCommand(int id) {
  // Only the commands of the toolbar; DID_OK, DID_CANCEL and the rest never end this dialog.
  if (id >= 2002 && id <= 2014) emit commandIssued(id);
}

void MainDialog::LayoutMainDialog(int cx, int cy) {
  // Pixel positions with the origin at the lower left corner of this dialog, which is 5 pixels
  // below and left of the client area.
  const int h = height();
  auto place = [h](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, h - y - std::max(0, height), std::max(0, width), std::max(0, height));
    w->show();
  };
  const int y = static_cast<int16_t>(cy - 38);
  std::map<int, const PixelAnchor*> byId;
  for (const PixelAnchor& a : anchors_) byId.emplace(a.widget->objectName().toInt(), &a);

  const PixelAnchor* frame = byId.at(kIdToolbarFrame);
  place(frame->widget, 7, y - 4, 518, 52);
  int x = 12;
  for (int id = kFirstToolbarButton; id <= kLastToolbarButton; ++id) {
    const PixelAnchor* b = byId.at(id);
    place(b->widget, x, y, b->cx, b->cy);
    const int n = id - 2002 + 1;
    x += 40 + ((n == 3 || n == 5 || n == 10) ? 10 : 0);
  }
  place(byId.at(kIdContainerFrame)->widget, 7, 63, cx - 7, cy - 100);
  place(container_, 10, 66, cx - 13, cy - 114);
  const PixelAnchor* left = byId.at(kIdStatusBoxLeft);
  place(left->widget, 7, 8, left->cx, left->cy);
  const PixelAnchor* right = byId.at(kIdStatusBoxRight);
  place(right->widget, 273, 8, right->cx, right->cy);
  // The captions and values stay at their template places, counted from the bottom edge.
  for (const PixelAnchor& a : anchors_) {
    const int id = a.widget->objectName().toInt();
    if (id == -1 || (id >= 2020 && id <= 2031)) PlaceAtTemplate(a);
  }
}

void MainDialog::PlaceAtTemplate(const PixelAnchor& a) {
  a.widget->setGeometry(FittingRect(a.widget, QRect(a.x, height() - a.y - a.cy, a.cx, a.cy)));
}

QSize MainDialog::MinimumClientSize() const {
  int right = 7 + 518;  // the toolbar frame keeps its width
  for (const PixelAnchor& a : anchors_) {
    if (a.widget->objectName().toInt() == kIdStatusBoxRight) right = std::max(right, 273 + a.cx);
  }
  // The dialog begins 5 pixels left of the client; keep as much room on the right.
  const int rows = 4 * (fontMetrics().height() + 4);
  return {right, 114 + rows};
}

std::unique_ptr<QMenu> MainDialog::LoadPopupMenu() const {
  auto menu = std::make_unique<QMenu>();
  menu->setObjectName(QString::number(kMenuPopup));
  BuildPopupMenu(menu.get(), PopupMenuTable());
  if (catalog_.order().reverse) {
    if (auto* reverse = menu->findChild<QAction*>(QString::number(kCmdReverseSort))) {
      reverse->setCheckable(true);
      reverse->setChecked(true);
    }
  }
  return menu;
}

void MainDialog::OpenPopupMenu(const QPoint& globalPos) {
  std::unique_ptr<QMenu> menu = LoadPopupMenu();
  QAction* view = menu->findChild<QMenu*>(QStringLiteral("1210"))->menuAction();
  QAction* chosen = menu->exec(globalPos, view);
  if (chosen != nullptr && chosen->data().isValid()) emit commandIssued(chosen->data().toInt());
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  OpenPopupMenu(event->globalPos());
  event->accept();
}

void MainDialog::SetStatusField(int id, std::string_view text) {
  ++fieldWrites_[id];
  if (auto* label = Control<QLabel>(this, id)) {
    label->setText(FromCodePage(text));
    for (const PixelAnchor& a : anchors_) {
      if (a.widget == label) PlaceAtTemplate(a);
    }
  }
  // The panel is refreshed at the end of every tagging run: the selection catches up here.
  if (container_ != nullptr) container_->FlushSelection();
}

int MainDialog::FieldWrites(int id) const {
  const auto it = fieldWrites_.find(id);
  return it == fieldWrites_.end() ? 0 : it->second;
}

}  // namespace torvik
