#include "ui/dialog_template.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <cmath>
#include <cstdlib>

namespace torvik {

DialogUnits DialogUnits::Of(const QFontMetricsF& metrics) {
  // A dialog unit is a quarter of the average width of the alphabet's letters and an eighth of the
  // line height; the font's own average width is too narrow for real text in many fonts.
  static const QString kLetters =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const double average = metrics.horizontalAdvance(kLetters) / 52.0;
  return {std::max(average, metrics.averageCharWidth()) / 4.0, metrics.height() / 8.0};
}

DialogUnits DialogUnits::Of(const QWidget* widget) { return Of(QFontMetricsF(widget->font())); }

int DialogUnits::Width(int cx) const { return static_cast<int>(std::lround(cx * x)); }

int DialogUnits::Height(int cy) const { return static_cast<int>(std::lround(cy * y)); }

QRect DialogUnits::ToPixels(int dialogCy, int cx0, int cy0, int cx, int cy) const {
  // Template rows count y upwards from the bottom edge; widgets count from the top.
  const int left = Width(cx0);
  const int top = Height(dialogCy - cy0 - cy);
  return {left, top, Width(cx0 + cx) - left, Height(dialogCy - cy0) - top};
}

QString MnemonicText(std::string_view text) {
  QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  out.replace(QLatin1Char('~'), QLatin1Char('&'));
  return out;
}

QIcon ResourceIcon(int id) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(id)); }

int ResourceIdOfText(const char* text) {
  if (text == nullptr || text[0] != '#') return 0;
  return std::atoi(text + 1);
}

namespace {

Qt::Alignment AlignmentOf(unsigned style) {
  Qt::Alignment a = Qt::AlignLeft;
  if (style & kAlignRight) a = Qt::AlignRight;
  if (style & kAlignCenter) a = Qt::AlignHCenter;
  a |= (style & kAlignVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
  return a;
}

// A list box row is one line of its font, as the list boxes the templates were drawn for had it;
// the style's padding would leave room for fewer rows than the template shows.
class LineRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(option.fontMetrics.height());
    return size;
  }
};

QLabel* PictureLabel(const ControlTemplate& row, QWidget* parent, const DialogUnits& units) {
  auto* label = new QLabel(parent);
  const QSize size(units.Width(row.cx), units.Height(row.cy));
  const QIcon icon = ResourceIcon(ResourceIdOfText(row.text));
  if (!icon.isNull()) label->setPixmap(icon.pixmap(size));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

void SetUpListBox(QListView* list, const ControlTemplate& row) {
  if (row.style & kMultipleSel) list->setSelectionMode(QAbstractItemView::MultiSelection);
  if (row.style & kExtendedSel) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setItemDelegate(new LineRowDelegate(list));
  list->setUniformItemSizes(true);
}

namespace {

QWidget* DefaultControl(const ControlTemplate& row, QWidget* parent, const DialogUnits& units,
                        const CommandSink& onCommand, QButtonGroup*& radioGroup) {
  const QString text = MnemonicText(row.text != nullptr ? row.text : "");
  if (row.cls != ControlClass::kRadioButton) radioGroup = nullptr;
  switch (row.cls) {
    case ControlClass::kStaticText: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(AlignmentOf(row.style));
      label->setWordWrap((row.style & kWordBreak) != 0);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case ControlClass::kPushButton:
    case ControlClass::kIconButton: {
      auto* button = new QPushButton(parent);
      if (row.cls == ControlClass::kIconButton) {
        button->setIcon(ResourceIcon(ResourceIdOfText(row.text)));
        const int side = std::min(units.Width(row.cx), units.Height(row.cy)) - 6;
        button->setIconSize(QSize(side, side));
      } else {
        button->setText(text);
      }
      button->setAutoDefault(false);
      button->setDefault((row.style & kDefault) != 0);
      const int id = row.id;
      if (onCommand) {
        QObject::connect(button, &QPushButton::clicked, button, [onCommand, id] { onCommand(id); });
      }
      return button;
    }
    case ControlClass::kEntryField: {
      auto* edit = new QLineEdit(parent);
      edit->setText(text);
      edit->setReadOnly((row.style & kReadOnly) != 0);
      return edit;
    }
    case ControlClass::kCheckBox:
      return new QCheckBox(text, parent);
    case ControlClass::kRadioButton: {
      auto* radio = new QRadioButton(text, parent);
      // Exclusive groups follow the template's runs, not the widget parent.
      if (radioGroup == nullptr || (row.style & kGroup) != 0) {
        radioGroup = new QButtonGroup(parent);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(radio, row.id);
      return radio;
    }
    case ControlClass::kGroupBox:
      return new QGroupBox(text, parent);
    case ControlClass::kComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable((row.style & kDropDownList) == 0);
      return combo;
    }
    case ControlClass::kListBox: {
      auto* list = new QListWidget(parent);
      SetUpListBox(list, row);
      return list;
    }
    case ControlClass::kSpinButton:
      return new QSpinBox(parent);
    case ControlClass::kContainer: {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(QFrame::StyledPanel);
      return frame;
    }
    case ControlClass::kFrame: {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(QFrame::Box);
      return frame;
    }
    case ControlClass::kBitmap:
    case ControlClass::kIcon:
      return PictureLabel(row, parent, units);
  }
  return new QWidget(parent);
}

// The height a control needs for its font: a line of text, with the frame and margins of an
// entry field, spin button, combo box or button. 0 for controls without text of their own.
int NeededHeight(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QSpinBox*>(w) != nullptr ||
      qobject_cast<const QComboBox*>(w) != nullptr ||
      qobject_cast<const QAbstractButton*>(w) != nullptr) {
    return w->minimumSizeHint().height();
  }
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return 0;
    if (label->wordWrap()) return label->heightForWidth(label->width());
    return label->fontMetrics().height() *
           static_cast<int>(label->text().count(QLatin1Char('\n')) + 1);
  }
  return 0;
}

}  // namespace

QRect GroupBoxCaption(const QGroupBox* box) {
  if (box->title().isEmpty()) return {};
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  option.textAlignment = box->alignment();
  const QRect label =
      box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  return label.translated(box->pos());
}

void FitControlsToTheirText(const std::vector<BuiltControl>& built) {
  // 1. Every control at least as tall as its text needs, grown evenly about its template place:
  //    an entry field's frame and margin lie outside the text area the template gives.
  for (const BuiltControl& c : built) {
    QWidget* w = c.widget;
    const int needed = NeededHeight(w);
    QRect r = w->geometry();
    if (needed > r.height()) {
      r.adjust(0, -(needed - r.height()) / 2, 0, 0);
      r.setHeight(needed);
      w->setGeometry(r);
    }
  }
  // 2. No control covers the caption of a group box: one that reaches into it moves down, and
  //    with it the controls of its row in that box, so a row of radio buttons stays a row.
  std::vector<int> shift(built.size(), 0);
  std::vector<const ControlTemplate*> box(built.size(), nullptr);
  for (const BuiltControl& b : built) {
    const auto* group = qobject_cast<const QGroupBox*>(b.widget);
    if (group == nullptr) continue;
    const QRect caption = GroupBoxCaption(group);
    if (caption.isEmpty()) continue;
    const ControlTemplate& g = *b.row;
    for (std::size_t i = 0; i < built.size(); ++i) {
      const ControlTemplate& r = *built[i].row;
      if (r.cls == ControlClass::kGroupBox || r.cls == ControlClass::kFrame) continue;
      const bool inside =
          r.x >= g.x && r.x + r.cx <= g.x + g.cx && r.y >= g.y && r.y + r.cy <= g.y + g.cy;
      if (inside) box[i] = &g;
      const QRect at = built[i].widget->geometry();
      if (at.intersects(caption)) shift[i] = std::max(shift[i], caption.bottom() + 1 - at.top());
    }
  }
  for (std::size_t i = 0; i < built.size(); ++i) {
    for (std::size_t j = 0; j < built.size(); ++j) {
      if (box[i] != nullptr && box[i] == box[j] && built[i].row->y == built[j].row->y) {
        shift[i] = std::max(shift[i], shift[j]);
      }
    }
  }
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (shift[i] > 0) built[i].widget->move(built[i].widget->x(), built[i].widget->y() + shift[i]);
  }
  // 3. A list box shows whole rows only, as many as fit its template height.
  for (const BuiltControl& c : built) {
    auto* list = qobject_cast<QListView*>(c.widget);
    if (list == nullptr || c.row->cls != ControlClass::kListBox) continue;
    const int row = list->fontMetrics().height();
    const int frame = 2 * list->frameWidth();
    const int rows = std::max(1, (list->height() - frame) / row);
    list->resize(list->width(), rows * row + frame);
  }
}

std::vector<BuiltControl> BuildControls(QWidget* host, const DialogTemplate& dialog,
                                        const CommandSink& onCommand, const ControlFactory& factory,
                                        std::optional<DialogUnits> fixedUnits) {
  const DialogUnits units = fixedUnits ? *fixedUnits : DialogUnits::Of(host);
  host->resize(units.Width(dialog.cx), units.Height(dialog.cy));
  QButtonGroup* radioGroup = nullptr;
  QList<QWidget*> groupBoxes;
  std::vector<BuiltControl> built;
  built.reserve(dialog.controls.size());
  for (const ControlTemplate& row : dialog.controls) {
    QWidget* w = factory ? factory(row, host) : nullptr;
    if (w == nullptr) {
      w = DefaultControl(row, host, units, onCommand, radioGroup);
    } else {
      radioGroup = nullptr;
      if (w->parentWidget() != host) w->setParent(host);
    }
    w->setObjectName(QString::number(row.id));
    QRect r = units.ToPixels(dialog.cy, row.x, row.y, row.cx, row.cy);
    if (row.cls == ControlClass::kComboBox) {
      // The template height includes the drop-down list; the closed box keeps its own height
      // and stays at the top of its rectangle.
      r.setHeight(std::min(r.height(), w->sizeHint().height()));
    }
    w->setGeometry(r);
    if (row.style & kTabStop) w->setFocusPolicy(Qt::StrongFocus);
    if (row.style & kDisabled) w->setEnabled(false);
    w->setVisible((row.style & kHidden) == 0);
    if (row.cls == ControlClass::kGroupBox || row.cls == ControlClass::kFrame) groupBoxes << w;
    built.push_back({w, &row});
  }
  // Frames are siblings of what they surround; keep them underneath.
  for (QWidget* box : groupBoxes) box->lower();
  FitControlsToTheirText(built);
  return built;
}

TemplateDialog::TemplateDialog(const DialogTemplate& dialog, QWidget* parent,
                               const ControlFactory& factory)
    : QDialog(parent), templateId_(dialog.id) {
  setObjectName(QString::number(dialog.id));
  setWindowTitle(QString::fromUtf8(dialog.title != nullptr ? dialog.title : ""));
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (dialog.style & kTitleBar) flags |= Qt::WindowTitleHint;
  if (dialog.style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  BuildControls(
      this, dialog, [this](int id) { OnCommand(id); }, factory);
  setFixedSize(size());
}

void TemplateDialog::reject() { OnCommand(kDidCancel); }

void TemplateDialog::OnCommand(int id) {
  emit commandIssued(id);
  done(id);
}

std::vector<PixelAnchor> PixelAnchors(const std::vector<BuiltControl>& built,
                                      const DialogUnits& u) {
  std::vector<PixelAnchor> anchors;
  anchors.reserve(built.size());
  for (const BuiltControl& c : built) {
    const ControlTemplate& row = *c.row;
    anchors.push_back({c.widget, u.Width(row.x), u.Height(row.y),
                       u.Width(row.x + row.cx) - u.Width(row.x),
                       u.Height(row.y + row.cy) - u.Height(row.y)});
  }
  return anchors;
}

}  // namespace torvik
