#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "catalog/stats.h"
#include "ui/dialog_template.h"

class QMenu;

namespace torvik {

class Catalog;
class Presenter;
class SystemServices;
class VolumeContainer;

// The twelve toolbar buttons have the ids 2002..2013, in the order they stand on the screen.
inline constexpr int kFirstToolbarButton = 2002;
inline constexpr int kLastToolbarButton = 2013;

// The place of a caption or value at its template rectangle (pixels, from the top left): a text
// that needs more room grows, to the right when it is left-aligned, to the left when it is
// right-aligned, so the whole text shows.
QRect FittingRect(const QWidget* w, const QRect& place);

// Dialog 2000, the whole surface of the main window: toolbar, volume container and status panel.
// It is never dismissed (it is no dialog window at all: Esc, Enter and Close have nothing to end).
class MainDialog : public QWidget, public StatusPanel {
  Q_OBJECT
 public:
  MainDialog(Catalog& catalog, Presenter& presenter, SystemServices* services,
             QWidget* parent = nullptr);
  ~MainDialog() override;

  VolumeContainer* container() const { return container_; }

  // Places the controls for a client area of cx by cy pixels; the dialog itself covers
  // (-5, -5, cx + 10, cy + 10) of the client.
  void LayoutMainDialog(int cx, int cy);
  // The smallest client area in which the layout keeps the toolbar, a few rows of the volume
  // view and the status panel apart.
  QSize MinimumClientSize() const;

  // Menu 1200 loaded anew, "~Reverse Sort" checked when the order is reversed.
  std::unique_ptr<QMenu> LoadPopupMenu() const;
  void OpenPopupMenu(const QPoint& globalPos);

  // StatusPanel.
  void SetStatusField(int id, std::string_view text) override;
  // How often a field was written, for tests and benchmarks.
  int FieldWrites(int id) const;

 signals:
  // A toolbar button (2002..2014) or a popup-menu choice: the shell's DispatchCommand.
  void commandIssued(int id);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnCommand(int id);
  void NameToolbarButtons();
  // Puts a status field or caption at its template place, grown to its text.
  void PlaceAtTemplate(const PixelAnchor& anchor);

  Catalog& catalog_;
  VolumeContainer* container_ = nullptr;
  std::map<int, int> fieldWrites_;
  std::vector<PixelAnchor> anchors_;
};

}  // namespace torvik
