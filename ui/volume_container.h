#pragma once

#include <QWidget>

#include "catalog/catalog.h"

class QItemSelection;
class QItemSelectionModel;
class QListView;
class QStackedWidget;

namespace torvik {

class HiddenFilter;
class Presenter;
class SplitDetailsView;
class SystemServices;
class TextDelegate;
class VolumeModel;

inline constexpr int kCmdViewIcon = 1211;
inline constexpr int kCmdViewName = 1212;
inline constexpr int kCmdViewText = 1213;
inline constexpr int kCmdViewDetail = 1214;

// Container 2015: the volumes in an icon, name, text or split details view, all over one model and
// one selection model. The catalog's tagged flags are the truth: a selection the user makes is
// reported to Catalog::SelectionChanged once per real change, and when the catalog tags or untags
// (Tag all, the filter) the selection follows without being reported back.
class VolumeContainer : public QWidget {
  Q_OBJECT
 public:
  VolumeContainer(Catalog& catalog, Presenter& presenter, SystemServices* services,
                  QWidget* parent = nullptr);
  ~VolumeContainer() override;

  VolumeModel* model() const { return model_; }
  HiddenFilter* proxy() const { return proxy_; }
  QItemSelectionModel* selectionModel() const { return selection_; }
  SplitDetailsView* detailsView() const { return details_; }
  QListView* listView() const { return list_; }

  // View commands 1211..1214; others are ignored. The items, selection and cursor stay.
  void SetView(int command);
  int view() const { return view_; }
  // The view's index (in the shown rows) of an item; invalid for a hidden or unknown item.
  QModelIndex IndexOf(const CatalogItem* item) const;

  // Puts the views into the Tab chain right after `previous`: the two panes of the details view,
  // then the list view (only the shown view takes the focus).
  void SetTabOrderAfter(QWidget* previous);

  // Makes the selection match the tagged flags now, if the catalog changed them.
  void FlushSelection();

 signals:
  // Enter or a double click on a record.
  void volumeEntered(CatalogItem& item);

 private:
  void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void OnCurrentChanged(const QModelIndex& current);
  void OnActivated(const QModelIndex& index);
  void ScheduleFlush();

  Catalog& catalog_;
  VolumeModel* model_;
  HiddenFilter* proxy_;
  QItemSelectionModel* selection_;
  QStackedWidget* stack_;
  SplitDetailsView* details_;
  QListView* list_;
  TextDelegate* listDelegate_;
  int view_ = kCmdViewDetail;
  int syncing_ = 0;  // > 0 while the selection changes for reasons other than the user
  bool selectionStale_ = false;
  bool flushScheduled_ = false;
};

}  // namespace torvik
