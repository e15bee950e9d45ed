#include "ui/item_views.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>
#include <algorithm>

#include "ui/codepage.h"
#include "ui/volume_model.h"

namespace torvik {

namespace {
constexpr char kEditedIndex[] = "torvikEditedIndex";

// The widest text of `chars` characters of a field: labels, names and types are mostly capitals
// and digits, so the widest of those bounds them.
int WidestText(const QFontMetrics& metrics, int chars) {
  static const QString kSample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~_-");
  int widest = 0;
  for (const QChar c : kSample) widest = std::max(widest, metrics.horizontalAdvance(c));
  return widest * chars;
}

// No control character (a line break, a tab): a text the style lays out as one plain line.
bool OneLine(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
}

int ContentWidth(const QFontMetrics& metrics, const ColumnLayout& layout) {
  switch (layout.kind) {
    case ColumnLayout::kNames:
      return WidestText(metrics, layout.chars);
    case ColumnLayout::kDigits: {
      int widest = 0;
      for (char d = '0'; d <= '9'; ++d) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
      }
      return widest * layout.chars;
    }
    case ColumnLayout::kFreeText:
      return metrics.horizontalAdvance(QString(layout.chars, QLatin1Char('0')));
    case ColumnLayout::kDate: {
      int widest = 0;
      for (uint8_t month = 1; month <= 12; ++month) {
        widest = std::max(widest, metrics.horizontalAdvance(DateText({28, month, 2028})));
      }
      return widest;
    }
    case ColumnLayout::kTime:
      return metrics.horizontalAdvance(TimeText({23, 58, 58, 0}));
  }
  return 0;
}
}  // namespace

TextDelegate::TextDelegate(std::function<int(int)> limit, bool showIcons, QObject* parent,
                           EditorValidator validator)
    : QStyledItemDelegate(parent),
      limit_(std::move(limit)),
      showIcons_(showIcons),
      validator_(std::move(validator)) {
  connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
    const QPersistentModelIndex index =
        editor->property(kEditedIndex).value<QPersistentModelIndex>();
    if (index.isValid()) emit editEnded(index);
  });
}

QWidget* TextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                    const QModelIndex& index) const {
  const int limit = limit_ ? limit_(index.column()) : 0;
  if (limit <= 0) return nullptr;
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  QValidator* validator = validator_ ? validator_(index.column(), limit, edit) : nullptr;
  edit->setValidator(validator != nullptr ? validator : new CodePageValidator(limit, edit));
  // The end of the edit is reported with the index it was made on (closeEditor names only the
  // editor).
  edit->setProperty(kEditedIndex, QVariant::fromValue(QPersistentModelIndex(index)));
  return edit;
}

void TextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
  // A short label in the icon or name view would leave its editor a few characters wide: the
  // editor takes the width its longest text needs, as far as the view shows it.
  const int limit = limit_ ? limit_(index.column()) : 0;
  QRect r = editor->geometry();
  const int wanted = WidestText(editor->fontMetrics(), std::min(limit, 12)) + 8;
  if (r.width() < wanted) {
    r.setWidth(wanted);
    if (const QWidget* area = editor->parentWidget()) {
      if (r.right() > area->width()) r.moveRight(std::max(area->width(), wanted) - 1);
      if (r.left() < 0) r.moveLeft(0);
    }
    editor->setGeometry(r);
  }
}

void TextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // A cell of one line of text that fits its column: the style draws the cell without the text,
  // and the text is drawn from its layout kept from an earlier paint. The style lays a cell's text
  // out four times a paint (its size, the eliding, the line, the drawing); anything else (icons,
  // check boxes, wrapped or right-to-left text, a text that must be elided) it draws itself.
  constexpr auto kOwnPath = QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::HasCheckIndicator |
                            QStyleOptionViewItem::WrapText;
  if ((opt.features & kOwnPath) != 0 || opt.direction != Qt::LeftToRight || opt.text.isEmpty() ||
      (opt.state & QStyle::State_Editing) != 0 || !OneLine(opt.text)) {
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    return;
  }
  const QString text = opt.text;
  opt.text.clear();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                         .adjusted(margin, 0, -margin, 0);
  const QStaticText& prepared = Prepared(text, opt.font);
  const QSizeF size = prepared.size();
  if (size.width() > area.width()) {
    opt.text = text;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    return;
  }
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  // Placed and coloured as the style places and colours a line of text.
  QPalette::ColorGroup group =
      (opt.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && (opt.state & QStyle::State_Active) == 0) {
    group = QPalette::Inactive;
  }
  const QFontMetricsF metrics(opt.font);
  const QRect line =
      QStyle::alignedRect(opt.direction, opt.displayAlignment,
                          QSize(area.width(), qCeil(metrics.ascent() + metrics.descent())), area);
  qreal x = line.left();
  if ((opt.displayAlignment & Qt::AlignRight) != 0) {
    x += area.width() - size.width();
  } else if ((opt.displayAlignment & Qt::AlignHCenter) != 0) {
    x += (area.width() - size.width()) / 2;
  }
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) != 0
                                               ? QPalette::HighlightedText
                                               : QPalette::Text));
  painter->setClipRect(opt.rect, Qt::IntersectClip);
  painter->drawStaticText(QPointF(x, line.top()), prepared);
  painter->restore();
}

const QStaticText& TextDelegate::Prepared(const QString& text, const QFont& font) const {
  // A long list scrolled through brings ever new numbers; what is kept stays bounded. A laid-out
  // text takes about 1 KB; a screen of rows brings a few hundred distinct texts at most.
  constexpr qsizetype kKept = 1024;
  if (font != preparedFont_ || prepared_.size() >= kKept) {
    prepared_.clear();
    preparedFont_ = font;
  }
  auto found = prepared_.find(text);
  if (found == prepared_.end()) {
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    found = prepared_.insert(text, laidOut);
  }
  return *found;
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
                                   std::vector<ColumnLayout> columns, QWidget* parent,
                                   EditorValidator validator)
    : QSplitter(Qt::Horizontal, parent), leftLast_(leftLast), columns_(std::move(columns)) {
  // One delegate per pane: a delegate's editor signals reach every view it serves.
  leftDelegate_ = new TextDelegate(editLimit, false, this, validator);
  rightDelegate_ = new TextDelegate(std::move(editLimit), false, this, std::move(validator));
  left_ = MakePane(model, selection, leftDelegate_);
  right_ = MakePane(model, selection, rightDelegate_);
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
  // A header paint asks its selection model whether each column is wholly selected, which walks
  // every row once many are selected (27 ms a paint with 100,000 volumes tagged). These headers
  // show no selection, so they get one of their own that stays empty.
  view->horizontalHeader()->setSelectionModel(
      new QItemSelectionModel(model, view->horizontalHeader()));
  view->setCornerButtonEnabled(false);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab leaves the view for the next control; moving between cells would select their rows, and
  // selecting is tagging.
  view->setTabKeyNavigation(false);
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
      const ColumnLayout layout = c < static_cast<int>(columns_.size())
                                      ? columns_[static_cast<std::size_t>(c)]
                                      : ColumnLayout{ColumnLayout::kFreeText, 10};
      const QString heading = pane->model()->headerData(c, Qt::Horizontal).toString();
      const int content = ContentWidth(text, layout);
      const int width = std::max(content, title.horizontalAdvance(heading) + 8);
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
