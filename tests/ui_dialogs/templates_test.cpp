/*
 * Checks the dialog templates against tables written out by hand: ids, titles, dialog-unit
 * rectangles, each control's class and style, and how the built Qt dialogs place every control.
 * Dialogs() holds the expected tables, one per template, with rows in template order.
 * MatchTheirTables compares them field by field, and BuiltDialogsPlaceEveryControl converts the
 * same rows to pixels and compares them with the widgets. BuildEveryTemplate builds all ten
 * templates the way the program does, and the last test checks text fit and caption overlap on the
 * result.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui_dialogs/dialog_fixture.h"
#include "ui/dialog_template.h"
#include "ui/resources/dialog_templates.h"

namespace torvik {
namespace {

// One expected control; an id of -1 marks a static text or box that is never looked up by id.
struct Row {
  int id;
  std::string text;
  int x, y, cx, cy;
};

// One expected dialog: get returns the template under test, and the remaining fields must match it
// exactly.
struct Expected {
  const DialogTemplate& (*get)();
  int id;
  std::string title;
  int x, y, cx, cy;
  std::vector<Row> rows;  // in template order
};

// Built once on first call and shared by both table-driven tests; rows must stay in template order
// because MatchTheirTables pairs them by index.
const std::vector<Expected>& Dialogs() {
  static const std::vector<Expected> dialogs = {
      {DeleteEntryTemplate,
       2100,
       "Delete Entry",
       17,
       17,
       219,
       122,
       {{2101, "", 9, 9, 108, 97},
        {1, "OK", 143, 35, 51, 14},
        {2, "Cancel", 143, 15, 51, 14},
        {-1,
         "The selected Entrys will be deleted.\n Deselect if you want to hold them.\n Press "
         "Cancel to hold all.",
         129, 59, 82, 52},
        {-1, "Selected Entrys", 5, 6, 117, 111}}},
      {DiskFilterTemplate,
       2300,
       "Disk- Filter",
       25,
       34,
       240,
       128,
       {{2301, "", 8, 107, 64, 8},
        {2302, "", 84, 61, 67, 55},
        {2303, "", 162, 61, 67, 55},
        {2305, "more", 6, 83, 33, 10},
        {2306, "less", 43, 83, 29, 10},
        {2304, "0", 6, 70, 55, 12},
        {2308, "more", 84, 83, 33, 10},
        {2309, "less", 120, 83, 29, 10},
        {2307, "0", 84, 70, 55, 12},
        {2311, "more", 163, 83, 33, 10},
        {2312, "less", 200, 83, 29, 10},
        {2310, "0", 163, 70, 67, 12},
        {2316, "before", 6, 47, 38, 10},
        {2317, "after", 42, 47, 29, 10},
        {2318, "at", 72, 47, 22, 10},
        {2313, "0", 98, 48, 12, 12},
        {2314, "0", 116, 48, 12, 12},
        {2315, "0", 133, 48, 35, 12},
        {2320, "", 181, 24, 47, 35},
        {2319, "", 8, 25, 159, 8},
        {-1, "Volume:", 3, 103, 74, 22},
        {-1, "Type:", 81, 103, 74, 22},
        {-1, "Group:", 159, 103, 74, 22},
        {-1, "Used:", 3, 68, 74, 33},
        {-1, "Free:", 81, 68, 74, 33},
        {-1, "Files:", 160, 68, 74, 33},
        {-1, "kB", 63, 71, 12, 8},
        {-1, "kB", 141, 71, 12, 8},
        {-1, "Date:", 3, 44, 169, 22},
        {-1, ".", 111, 46, 2, 8},
        {-1, ".", 130, 46, 2, 8},
        {-1, "Floppy:", 178, 21, 56, 45},
        {-1, "Description:", 3, 21, 169, 22},
        {1, "OK", 52, 4, 51, 14},
        {2, "Cancel", 127, 4, 51, 14}}},
      {FindFilesTemplate,
       2500,
       "Find Files",
       49,
       54,
       166,
       115,
       {{-1, "Search text:", 6, 77, 155, 35},
        {2501, "", 11, 91, 145, 10},
        {2508, "case sensitive", 46, 79, 75, 10},
        {2502, "all", 13, 54, 63, 10},
        {2503, "visible", 13, 41, 63, 10},
        {2504, "selected", 13, 28, 63, 10},
        {-1, "which items:", 5, 24, 76, 50},
        {-1, "Options:", 85, 24, 76, 50},
        {2505, "Filename", 92, 54, 63, 10},
        {2506, "Directory", 92, 41, 63, 9},
        {2507, "Description", 92, 28, 63, 9},
        {1, "OK", 24, 4, 51, 14},
        {2, "Cancel", 89, 4, 51, 14}}},
      {ReadDiskTemplate,
       2450,
       "Read Disk",
       23,
       39,
       192,
       59,
       {{2, "Cancel", 68, 5, 51, 14},
        {2451, "#5013", 9, 27, 27, 20},
        {2452, "#5014", 52, 27, 27, 20},
        {2453, "", 102, 28, 78, 8},
        {2454, "AutoLabel", 93, 42, 60, 10},
        {-1, "A:", 5, 24, 35, 31},
        {-1, "B:", 48, 24, 35, 31},
        {-1, "", 93, 24, 95, 20}}},
      {VolumeExistsTemplate,
       2600,
       "TEST_DISK1",
       70,
       83,
       140,
       74,
       {{-1, "This Volume already exists !", 8, 54, 125, 15},
        {2602, "overwrite", 8, 39, 50, 10},
        {2601, "rename:", 8, 26, 50, 10},
        {1, "OK", 18, 4, 51, 14},
        {2, "Cancel", 75, 4, 51, 14},
        {2603, "", 69, 26, 62, 10}}},
      {AutoLabelTemplate,
       2650,
       "Auto- Label",
       22,
       73,
       185,
       97,
       {{1, "OK", 35, 5, 51, 14},
        {2, "Cancel", 105, 5, 51, 14},
        {2652, "Test", 51, 47, 40, 10},
        {2653, "Sample", 136, 47, 44, 12},
        {2654, "", 49, 31, 44, 12},
        {2655, "Sample", 136, 31, 44, 12},
        {2651, "TEST001", 58, 63, 73, 10},
        {-1, "please enter volume (max. 8 chars).\nAutoVolume will create:", 14, 74, 162, 18},
        {-1, "", 6, 25, 178, 74},
        {-1, "", 51, 62, 85, 12},
        {-1, "Volume:", 11, 48, 34, 8},
        {-1, "Digits:", 99, 48, 34, 8},
        {-1, "Begin:", 15, 32, 29, 8},
        {-1, "Step by:", 99, 32, 34, 8}}},
  };
  return dialogs;
}

TEST(DialogTemplates, MatchTheirTables) {
  for (const Expected& e : Dialogs()) {
    const DialogTemplate& t = e.get();
    // Makes every failure message below name the dialog id, since the loop covers six dialogs.
    SCOPED_TRACE(e.id);
    EXPECT_EQ(t.id, e.id);
    EXPECT_EQ(std::string(t.title), e.title);
    EXPECT_EQ((std::vector<int>{t.x, t.y, t.cx, t.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
    // Every template in the table has exactly the title bar and system menu style, with no other
    // bits.
    EXPECT_EQ(t.style, unsigned{kTitleBar | kSysMenu});
    // A count mismatch ends the whole test here, before the loop below could index past either
    // vector.
    ASSERT_EQ(t.controls.size(), e.rows.size());
    for (std::size_t i = 0; i < e.rows.size(); ++i) {
      const ControlTemplate& c = t.controls[i];
      const Row& r = e.rows[i];
      // Adds the row index to failure messages, so a mismatch points at its position in the
      // template.
      SCOPED_TRACE(i);
      EXPECT_EQ(c.id, r.id);
      EXPECT_EQ(std::string(c.text), r.text);
      EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{r.x, r.y, r.cx, r.cy}));
    }
  }
}

// The classes and the styles that change behaviour: default buttons, radio groups, the
// multiple-selection list, the icon buttons.
TEST(DialogTemplates, ControlClassesAndStyles) {
  // Each case needs only the listed bits to be set, so other style bits on the control are
  // allowed.
  struct Case {
    const DialogTemplate& (*get)();
    int id;
    ControlClass cls;
    unsigned mustHave;
  };
  const std::vector<Case> cases = {
      {DeleteEntryTemplate, 2101, ControlClass::kListBox, kMultipleSel},
      {DeleteEntryTemplate, 1, ControlClass::kPushButton, kDefault},
      {DiskFilterTemplate, 2302, ControlClass::kComboBox, kTabStop},
      {DiskFilterTemplate, 2305, ControlClass::kRadioButton, kGroup},
      {DiskFilterTemplate, 2316, ControlClass::kRadioButton, kGroup},
      {DiskFilterTemplate, 2315, ControlClass::kSpinButton, kAlignRight},
      {DiskFilterTemplate, 2320, ControlClass::kListBox, kTabStop},
      {FindFilesTemplate, 2502, ControlClass::kRadioButton, kGroup},
      {FindFilesTemplate, 2508, ControlClass::kCheckBox, kTabStop},
      {ReadDiskTemplate, 2451, ControlClass::kIconButton, kGroup},
      {ReadDiskTemplate, 2454, ControlClass::kCheckBox, kGroup},
      {VolumeExistsTemplate, 2602, ControlClass::kRadioButton, kGroup},
      {VolumeExistsTemplate, 1, ControlClass::kPushButton, kDefault},
      {AutoLabelTemplate, 2654, ControlClass::kSpinButton, kAlignRight},
      {AutoLabelTemplate, 2651, ControlClass::kStaticText, kAlignCenter},
  };
  for (const Case& c : cases) {
    const DialogTemplate& t = c.get();
    SCOPED_TRACE(std::to_string(t.id) + "/" + std::to_string(c.id));
    // If an id were duplicated, the last matching control would be the one checked.
    const ControlTemplate* row = nullptr;
    for (const ControlTemplate& r : t.controls) {
      if (r.id == c.id) row = &r;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->cls, c.cls);
    // Passes only if every bit of mustHave is present, e.g. kGroup on the first radio button of a
    // run.
    EXPECT_EQ(row->style & c.mustHave, c.mustHave);
  }
  // Radio buttons that belong together share one group; the next run starts another.
  for (const ControlTemplate& r : DiskFilterTemplate().controls) {
    // In Disk Filter, 2306 follows 2305 ("more"/"less"), and 2317 and 2318 follow 2316
    // ("before"/"after"/"at"), so none of them may start a new group.
    if (r.id == 2306 || r.id == 2317 || r.id == 2318) {
      EXPECT_EQ(r.style & kGroup, 0u) << r.id;
    }
  }
}

// Built dialogs carry every control under its id, in the dialog-unit places of the template (a
// control that needs more height for its text grows about its place).
TEST(DialogTemplates, BuiltDialogsPlaceEveryControl) {
  testing::EnsureApplication();
  for (const Expected& e : Dialogs()) {
    // The dialog is built from the template and gets the template id as its object name.
    TemplateDialog dialog(e.get());
    SCOPED_TRACE(e.id);
    EXPECT_EQ(dialog.objectName(), QString::number(e.id));
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(e.title.c_str()));
    // Units come from the dialog's own font, so the expected pixels follow whatever font the
    // platform gives.
    const DialogUnits units = DialogUnits::Of(&dialog);
    // Only the width is compared with cx converted; the dialog height is not checked.
    EXPECT_EQ(dialog.width(), units.Width(e.cx));
    for (const Row& r : e.rows) {
      // Rows with id -1 cannot be looked up, so only controls with an id are checked for
      // placement.
      if (r.id < 0) continue;
      auto* w = Control<QWidget>(&dialog, r.id);
      ASSERT_NE(w, nullptr) << r.id;
      // The dialog height e.cy is passed along with the control rectangle because the conversion
      // needs the whole dialog's height.
      const QRect px = units.ToPixels(e.cy, r.x, r.y, r.cx, r.cy);
      EXPECT_EQ(w->x(), px.x()) << r.id;
      EXPECT_EQ(w->width(), px.width()) << r.id;
      // A combo box's height includes its list; a list box keeps whole rows.
      if (qobject_cast<QComboBox*>(w) == nullptr && qobject_cast<QListWidget*>(w) == nullptr) {
        // Other controls may grow taller, but their vertical centre must stay within three dialog
        // units of the template's centre.
        EXPECT_LE(std::abs(w->geometry().center().y() - px.center().y()), units.Height(3)) << r.id;
      }
    }
  }
}

// Every template as the program builds it: the dialogs with their font's units, the main and
// files dialogs with the fixed units of their pixel layouts and their 8-point font.
struct Built {
  // Owns the widget that parents the built controls; BuiltControl holds widget pointers that stay
  // valid only while host lives.
  int id;
  std::unique_ptr<QWidget> host;
  std::vector<BuiltControl> controls;
};

std::vector<Built> BuildEveryTemplate() {
  std::vector<Built> all;
  // Room for the ten templates listed below, so push_back never reallocates.
  all.reserve(10);
  for (const auto get : {DeleteEntryTemplate, DiskFilterTemplate, FindFilesTemplate,
                         ReadDiskTemplate, VolumeExistsTemplate, AutoLabelTemplate, AboutTemplate,
                         BusyBoxTemplate, MainDialogTemplate, FilesDialogTemplate}) {
    const DialogTemplate& t = get();
    auto host = std::make_unique<QWidget>();
    std::optional<DialogUnits> units;
    // The ids 2000 and 2400 get an 8-point font and the fixed kPixelDialogUnits; every other
    // template passes an empty optional.
    if (t.id == 2000 || t.id == 2400) {
      QFont font = host->font();
      font.setPointSize(8);
      host->setFont(font);
      units = kPixelDialogUnits;
    }
    auto controls = BuildControls(host.get(), t, {}, {}, units);
    // Without show(), item views would report viewport heights that the list-row checks below
    // cannot use.
    host->show();  // item views lay out their viewports once shown
    all.push_back({t.id, std::move(host), std::move(controls)});
  }
  return all;
}

TEST(DialogGeometry, EveryControlFitsItsTextAndNoCaptionIsCovered) {
  testing::EnsureApplication();
  for (const Built& b : BuildEveryTemplate()) {
    SCOPED_TRACE(b.id);
    // Lets pending layout and show events run before any geometry is read.
    testing::ProcessEvents();
    // The captions: static texts and the titles of group boxes, with their template rows.
    struct Caption {
      QRect rect;
      const QWidget* owner;
      const ControlTemplate* row;
    };
    std::vector<Caption> captions;
    for (const BuiltControl& c : b.controls) {
      QWidget* w = c.widget;
      SCOPED_TRACE(std::to_string(c.row->id) + " " + c.row->text);
      // One text line in the control's own font; labels must be at least this tall, and list boxes
      // are measured in these rows.
      const int line = w->fontMetrics().height();
      if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->text().isEmpty()) {
        EXPECT_GE(w->height(), line);
        if (label->wordWrap()) {
          // A word-wrapped label must also be tall enough for all of its wrapped lines at its
          // actual width.
          EXPECT_GE(w->height(), label->heightForWidth(w->width()));
        }
        captions.push_back({w->geometry(), w, c.row});
      } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        // Only the title strip from GroupBoxCaption is kept as a caption, not the whole box.
        if (!box->title().isEmpty()) captions.push_back({GroupBoxCaption(box), w, c.row});
      } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QSpinBox*>(w) ||
                 qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w)) {
        // Edits, spin boxes, combo boxes and buttons must not be squeezed below the height Qt
        // needs to draw them.
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
      } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        // Whole rows only, and no row fewer than the template's height holds.
        const int rows = list->viewport()->height() / line;
        EXPECT_EQ(list->viewport()->height() % line, 0);
        // The row floor is about eight dialog units per row, less one: Delete Entry's list, cy 97,
        // must show at least 97 / 8 - 1 = 11 whole rows.
        EXPECT_GE(rows, c.row->cy / 8 - 1);
      }
    }
    // In dialog units: a group box's title is the line at its top.
    const auto templateRect = [](const ControlTemplate& r, bool title) {
      // The title strip sits at y + cy - 8, so y grows toward the top: the Delete Entry box, at y
      // 6 with cy 111, has its title from 109 to 117.
      return title ? QRect(r.x, r.y + r.cy - 8, r.cx, 8) : QRect(r.x, r.y, r.cx, r.cy);
    };
    for (const Caption& caption : captions) {
      const bool title = caption.row->cls == ControlClass::kGroupBox;
      for (const BuiltControl& c : b.controls) {
        const QWidget* w = c.widget;
        // Skipped are the caption's own widget, every group box and frame (they enclose captions
        // by design), and any control whose template rectangle already meets the caption's.
        if (w == caption.owner || qobject_cast<const QGroupBox*>(w) != nullptr ||
            c.row->cls == ControlClass::kFrame ||
            templateRect(*c.row, false).intersects(templateRect(*caption.row, title))) {
          continue;  // the template itself puts it there
        }
        // Any other control drawn over the caption's pixel rectangle fails, and the message names
        // both the control and the caption text.
        EXPECT_FALSE(w->geometry().intersects(caption.rect))
            << c.row->id << " covers the caption \"" << caption.row->text << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace torvik
