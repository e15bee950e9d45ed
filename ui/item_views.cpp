#include "ui/item_views.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>

#include "ui/codepage.h"

namespace torvik {

TextDelegate::TextDelegate(std::function<int(int)> limit, bool showIcons, QObject* parent)
    : QStyledItemDelegate(parent), limit_(std::move(limit)), showIcons_(showIcons) {}

QWidget* TextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                    const QModelIndex& index) const {
  const int limit = limit_ ? limit_(index.column()) : 0;
  if (limit <= 0) return nullptr;
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  edit->setValidator(new CodePageValidator(limit, edit));
  return edit;
}

void TextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (!showIcons_) {
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
  }
}

SplitDetailsView::SplitDetailsView(QAbstractItemModel* model, QItemSelectionModel* selection,
                                   int leftLast, int splitAt, std::function<int(int)> editLimit,
                                   std::vector<int> columnChars, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), leftLast_(leftLast), columnChars_(std::move(columnChars)) {
  // One delegate per pane: a delegate's editor signals reach every view it serves.
  left_ = MakePane(model, selection, new TextDelegate(editLimit, false, this));
  right_ = MakePane(model, selection, new TextDelegate(std::move(editLimit), false, this));
  left_->setObjectName(QStringLiteral("leftPane"));
  right_->setObjectName(QStringLiteral("rightPane"));
  addWidget(left_);
  addWidget(right_);
  setChildrenCollapsible(false);
  setSizes({splitAt, std::max(1, width() - splitAt)});
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  // One vertical scroll bar, on the right pane, drives both.
  left_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  left_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  right_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, right_->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(right_->verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(),
          &QScrollBar::setValue);
  InvalidateColumns();
}

QTableView* SplitDetailsView::MakePane(QAbstractItemModel* model, QItemSelectionModel* selection,
                                       TextDelegate* delegate) {
  auto* view = new QTableView(this);
  view->setModel(model);
  QItemSelectionModel* own = view->selectionModel();
  view->setSelectionModel(selection);
  delete own;
  view->setItemDelegate(delegate);
  // A flat list of one-line rows: no grid, no row header, every row the same height, so a long
  // list costs nothing to lay out.
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
  view->horizontalHeader()->setHighlightSections(false);
  view->setCornerButtonEnabled(false);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  view->horizontalHeader()->setStretchLastSection(false);
  view->horizontalHeader()->setSectionsMovable(false);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  connect(view, &QTableView::activated, this, &SplitDetailsView::activated);
  return view;
}

void SplitDetailsView::InvalidateColumns() {
  const int columns = left_->model() != nullptr ? left_->model()->columnCount() : 0;
  for (int c = 0; c < columns; ++c) {
    left_->setColumnHidden(c, c > leftLast_);
    right_->setColumnHidden(c, c <= leftLast_);
  }
  // Widths from the field sizes and the titles, not from every row of a long list.
  const QFontMetrics text(font());
  for (QTableView* pane : {left_, right_}) {
    const QFontMetrics title(pane->horizontalHeader()->font());
    pane->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < columns; ++c) {
      if (pane->isColumnHidden(c)) continue;
      const int chars = c < static_cast<int>(columnChars_.size())
                            ? columnChars_[static_cast<std::size_t>(c)]
                            : 10;
      const QString heading = pane->model()->headerData(c, Qt::Horizontal).toString();
      const int width = std::max(text.horizontalAdvance(QString(chars, QLatin1Char('0'))),
                                 title.horizontalAdvance(heading) + 8);
      pane->setColumnWidth(c, width + 12);
    }
  }
  left_->horizontalHeader()->setStretchLastSection(true);
}

void SplitDetailsView::LayOutNow() {
  left_->doItemsLayout();
  right_->doItemsLayout();
}

}  // namespace torvik
