#pragma once

#include <QDialog>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class QFontMetricsF;
class QGroupBox;

class QListView;

namespace torvik {

// What kind of window a template row makes.
enum class ControlClass {
  kStaticText,   // QLabel; alignment and word wrap from the style
  kPushButton,   // QPushButton; clicking it issues its id as a command
  kIconButton,   // QPushButton showing the icon named by the text "#5001"; issues its id
  kEntryField,   // QLineEdit
  kCheckBox,     // QCheckBox
  kRadioButton,  // QRadioButton; a run of radio buttons is one exclusive group (kGroup starts one)
  kGroupBox,     // QGroupBox drawn behind its siblings (it is not their parent)
  kComboBox,     // QComboBox; kDropDownList makes it non-editable. Its cy includes the list
  kListBox,      // QListWidget
  kSpinButton,   // QSpinBox
  kContainer,    // a placeholder QFrame unless a factory makes the real view
  kFrame,        // a framed empty box (a foreground frame)
  kBitmap,       // QLabel showing the picture named by the text "#5050"
  kIcon,         // QLabel showing the icon named by the text "#1"
};

// Style flags of a template row; combine with |.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kAlignLeft = 1u << 0,
  kAlignRight = 1u << 1,
  kAlignCenter = 1u << 2,   // horizontally
  kAlignVCenter = 1u << 3,  // vertically
  kWordBreak = 1u << 4,
  kDefault = 1u << 5,  // the default push button (Enter)
  kTabStop = 1u << 6,
  kGroup = 1u << 7,
  kHidden = 1u << 8,  // not visible in the template; the owner shows it later
  kReadOnly = 1u << 9,
  kDropDownList = 1u << 10,  // combo box without an entry field
  kMultipleSel = 1u << 11,   // list box with several selectable rows
  kExtendedSel = 1u << 12,   // list box / container with the extended-selection rules
  kAutoSize = 1u << 13,      // unused by the builder; kept for templates that name it
  kDisabled = 1u << 14,
};

// Window style of a whole dialog.
enum DialogStyle : unsigned {
  kDialogBorderOnly = 0,  // no frame controls: a child dialog like 2000 and 2400
  kTitleBar = 1u << 0,
  kSysMenu = 1u << 1,
};

// One control: positions and sizes in dialog units, origin at the dialog's lower left corner.
struct ControlTemplate {
  int id;  // -1 for captions nobody addresses
  ControlClass cls;
  const char* text;  // UTF-8; "~" marks the mnemonic
  unsigned style;
  int x, y, cx, cy;
};

struct DialogTemplate {
  int id;
  const char* title;  // UTF-8
  unsigned style;     // DialogStyle
  int x, y, cx, cy;
  std::span<const ControlTemplate> controls;
};

// Dialog units of a font: x unit = average letter width / 4, y unit = character height / 8.
struct DialogUnits {
  double x = 1.0;
  double y = 1.0;
  static DialogUnits Of(const QFontMetricsF& metrics);
  static DialogUnits Of(const QWidget* widget);
  int Width(int cx) const;
  int Height(int cy) const;
  // The pixel rectangle (top-left origin) of a control in a dialog dialogCy units high.
  QRect ToPixels(int dialogCy, int x, int y, int cx, int cy) const;
};

// The main and files dialogs place their controls by pixel formulas that were made for a font of
// these units; their templates are converted with them so both fit together whatever the font.
inline constexpr DialogUnits kPixelDialogUnits{1.5, 1.75};

// "~File" becomes "&File"; a literal "&" is doubled so it is not taken for a mnemonic.
QString MnemonicText(std::string_view text);

// The picture of an icon or bitmap resource id, from the program's resources (":/icons/<id>.svg").
// A missing picture gives an empty icon, which draws nothing.
QIcon ResourceIcon(int id);
// The resource id in a template text like "#5001"; 0 when there is none.
int ResourceIdOfText(const char* text);

// Gives a list view the behaviour of the template's list box row: its selection style, one line
// of its font per row. The default list box is a QListWidget set up so; a factory that shows a
// model of its own instead makes a QListView and sets it up the same way.
void SetUpListBox(QListView* list, const ControlTemplate& row);

// Makes a control instead of the default one; return nullptr to take the default. The builder
// sets objectName, geometry and visibility of what it returns.
using ControlFactory = std::function<QWidget*(const ControlTemplate&, QWidget* parent)>;
// Receives the id of a push button that was clicked (WM_COMMAND).
using CommandSink = std::function<void(int id)>;

// The one builder: creates every control of the template as a child of host, each with its
// decimal id as objectName, at its place converted with host's font (or with fixed units, for the
// dialogs whose layout is given in pixels), and sizes host to the template. Push buttons report
// their id to onCommand. Where the font needs more room than the template gives, a control grows
// evenly about its place to the height its text needs, a control that reaches into a group box's
// title moves below it, and a list box shrinks to whole rows.
struct BuiltControl {
  QWidget* widget;
  const ControlTemplate* row;
};
std::vector<BuiltControl> BuildControls(QWidget* host, const DialogTemplate& dialog,
                                        const CommandSink& onCommand,
                                        const ControlFactory& factory = {},
                                        std::optional<DialogUnits> units = std::nullopt);

// Where a group box draws its title, in its parent's coordinates; empty without a title.
QRect GroupBoxCaption(const QGroupBox* box);

// A built control's template place in pixels, from the lower left corner of its dialog: what a
// layout that moves some controls and keeps the others needs to know.
struct PixelAnchor {
  QWidget* widget;
  int x, y, cx, cy;
};
std::vector<PixelAnchor> PixelAnchors(const std::vector<BuiltControl>& built,
                                      const DialogUnits& units);

// A dialog made from a template. A push button (and Esc, as id 2 = DID_CANCEL) issues its id to
// OnCommand, whose default dismisses the dialog with that id as result. Derived dialogs override
// OnCommand to handle their own buttons.
class TemplateDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDidOk = 1;
  static constexpr int kDidCancel = 2;

  explicit TemplateDialog(const DialogTemplate& dialog, QWidget* parent = nullptr,
                          const ControlFactory& factory = {});
  int templateId() const { return templateId_; }

  void reject() override;  // Esc and the close button: DID_CANCEL

 signals:
  void commandIssued(int id);

 protected:
  virtual void OnCommand(int id);

 private:
  int templateId_;
};

// A control of a built dialog by its id; nullptr when there is none of that type.
template <class W>
W* Control(QWidget* dialog, int id) {
  if (dialog == nullptr) return nullptr;
  return dialog->findChild<W*>(QString::number(id));
}

}  // namespace torvik
