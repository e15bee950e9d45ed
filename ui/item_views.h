#pragma once

#include <QFont>
#include <QHash>
#include <QSplitter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>
#include <functional>
#include <vector>

class QAbstractItemModel;
class QItemSelectionModel;

namespace torvik {

// Makes the validator of an editor for a column: what the column's field can hold, refused as it
// is typed. The default takes any character the catalog can hold, up to limit(column) bytes.
using EditorValidator = std::function<QValidator*(int column, int limit, QObject* parent)>;

// Draws and edits the texts of the views. Editors take at most limit(column) bytes of what the
// field can hold; a column whose limit is 0 is not edited. An editor is at least as wide as its
// longest text needs. Icons are drawn only where the view asks for them.
class TextDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TextDelegate(std::function<int(int column)> limit, bool showIcons, QObject* parent = nullptr,
               EditorValidator validator = {});
  void SetShowIcons(bool show) { showIcons_ = show; }
  bool showsIcons() const { return showIcons_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 signals:
  // Every in-place edit ends here once, whether its text was taken, refused or dropped with Esc.
  void editEnded(const QModelIndex& index);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  // The text of a cell laid out once: the same labels, types, numbers and dates come back on every
  // paint, and laying a text out is most of what drawing a cell costs.
  const QStaticText& Prepared(const QString& text, const QFont& font) const;

  std::function<int(int)> limit_;
  bool showIcons_;
  EditorValidator validator_;
  mutable QHash<QString, QStaticText> prepared_;
  mutable QFont preparedFont_;
};

// What a column of a details view is laid out for, so that it fits its field's widest text without
// measuring every row of a long list.
struct ColumnLayout {
  enum Kind {
    kNames,     // labels, names, types: `chars` of the widest capital or digit
    kDigits,    // a number of up to `chars` digits
    kFreeText,  // a description: `chars` average characters, and the column stretches
    kDate,      // the longest date the views show
    kTime,      // a time of day as the views show it
  };
  Kind kind;
  int chars = 0;
};

// A details view split in two panes that share one model and one selection model: the columns up
// to leftLast on the left, the rest on the right, the split bar splitAt pixels from the left edge.
// Both panes scroll together, so a row stays on one line across the bar.
class SplitDetailsView : public QSplitter {
  Q_OBJECT
 public:
  // columns: the layout of each column; the left pane's last column stretches.
  SplitDetailsView(QAbstractItemModel* model, QItemSelectionModel* selection, int leftLast,
                   int splitAt, std::function<int(int)> editLimit,
                   std::vector<ColumnLayout> columns, QWidget* parent = nullptr,
                   EditorValidator validator = {});

  QTableView* left() const { return left_; }
  TextDelegate* leftDelegate() const { return leftDelegate_; }
  TextDelegate* rightDelegate() const { return rightDelegate_; }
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
  TextDelegate* leftDelegate_;
  TextDelegate* rightDelegate_;
  int leftLast_;
  std::vector<ColumnLayout> columns_;
};

}  // namespace torvik
