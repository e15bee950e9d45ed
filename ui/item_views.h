#pragma once

#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <vector>

class QAbstractItemModel;
class QItemSelectionModel;

namespace torvik {

// Draws and edits the texts of the views. Editors take only characters the catalog can hold and
// at most limit(column) of them; a column whose limit is 0 is not edited. Icons are drawn only
// where the view asks for them.
class TextDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TextDelegate(std::function<int(int column)> limit, bool showIcons, QObject* parent = nullptr);
  void SetShowIcons(bool show) { showIcons_ = show; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  std::function<int(int)> limit_;
  bool showIcons_;
};

// A details view split in two panes that share one model and one selection model: the columns up
// to leftLast on the left, the rest on the right, the split bar splitAt pixels from the left edge.
// Both panes scroll together, so a row stays on one line across the bar.
class SplitDetailsView : public QSplitter {
  Q_OBJECT
 public:
  // columnChars: how many characters each column is laid out for (its field's width), so the
  // columns fit their contents without measuring every row of a long list.
  SplitDetailsView(QAbstractItemModel* model, QItemSelectionModel* selection, int leftLast,
                   int splitAt, std::function<int(int)> editLimit, std::vector<int> columnChars,
                   QWidget* parent = nullptr);

  QTableView* left() const { return left_; }
  QTableView* right() const { return right_; }
  // Lays out the columns anew (after the view was switched to, or filled).
  void InvalidateColumns();
  // Lays both panes out now rather than on their timers, which run after the next paint: after
  // a reset that paint then already has its scroll bars, and the rows are painted once.
  void LayOutNow();

 signals:
  void activated(const QModelIndex& index);

 private:
  QTableView* MakePane(QAbstractItemModel* model, QItemSelectionModel* selection,
                       TextDelegate* delegate);

  QTableView* left_;
  QTableView* right_;
  int leftLast_;
  std::vector<int> columnChars_;
};

}  // namespace torvik
