/*
 * Drives the delete, disk-filter and find-files dialogs against the fixture's catalog and fakes,
 * checking what each dialog shows when it opens and what it writes back on OK or cancel. The
 * delete tests never enter a modal loop: an exec hook acts for the user by inspecting the list,
 * deselecting rows and clicking a button, while RunDeleteDialog runs the command around it. The
 * filter and find tests build their dialogs directly, set controls by numeric id, then click a
 * button or read the result through TakeCriteria or ReadOptions. PressArrow sends real mouse
 * clicks so the date spin master's routing of year arrows can be observed.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include "tests/ui_dialogs/dialog_fixture.h"
#include "ui/dialogs/catalog_dialogs.h"
#include "ui/dialogs/spin_master.h"

namespace torvik {
namespace {

using testing::DialogTest;

// Finds any button by its control id and clicks it; in these tests id 1 confirms and id 2 leaves
// the stored state unchanged.
void Click(QWidget* dialog, int id) { Control<QAbstractButton>(dialog, id)->click(); }

// ---- Delete Entry ----

class DeleteDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    Add("ONE");
    Add("TWIN");
    Add("KEEP");
    Add("TWIN");
    // Rows 0, 1 and 3 are ONE and both TWIN volumes, so only KEEP stays untagged.
    for (std::size_t row : {0u, 1u, 3u}) catalog.SetTagged(catalog.item(row), true);
    // Drops whatever status fields were written while building the catalog, so the later size
    // checks count only what the dialog run writes.
    panel.ids.clear();
  }
  // Runs the dialog through the command, deselecting the list rows given before OK.
  void RunWithDeselected(std::vector<int> rows, int button = TemplateDialog::kDidOk) {
    // rows and button are copied into the hook, but the fixture itself is captured by reference;
    // that holds because the fixture destructor clears the hook.
    SetDialogExecHookForTesting([&, rows, button](TemplateDialog& dialog) {
      ++shown;
      auto* list = Control<QListView>(&dialog, 2101);
      for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex entry = list->model()->index(i, 0);
        listed.push_back(entry.data().toString().toStdString());
        // Every tagged label must start out selected, so confirming without changes deletes all of
        // them.
        EXPECT_TRUE(list->selectionModel()->isSelected(entry));
      }
      for (int r : rows) {
        list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Deselect);
      }
      Click(&dialog, button);
      // Clicking the button ends the dialog, and its result is handed back as a modal run would
      // return it.
      return dialog.result();
    });
    RunDeleteDialog(context);
  }
  int shown = 0;
  std::vector<std::string> listed;
};

TEST_F(DeleteDialogTest, ListsTaggedLabelsAllSelectedAndDeletesThem) {
  RunWithDeselected({});
  // Tagged labels are listed in catalog order, and the duplicate TWIN appears twice rather than
  // being merged.
  EXPECT_EQ(listed, (std::vector<std::string>{"ONE", "TWIN", "TWIN"}));
  EXPECT_EQ(Labels(), std::vector<std::string>{"KEEP"});
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{"busy:Delete is in progress.", "hide-busy"}));
  EXPECT_EQ(panel.ids.size(), 12u);  // the whole status panel after the deletion
  EXPECT_EQ(catalog.stats().disksAll, 1);
  EXPECT_EQ(catalog.stats().disksTagged, 0);
  EXPECT_TRUE(catalog.IsModified());
}

TEST_F(DeleteDialogTest, EntriesMatchByText) {
  // One of the two TWIN entries deselected: the other still names both volumes.
  RunWithDeselected({1});
  // Deselecting one TWIN row still removes both TWIN volumes, because the remaining selected TWIN
  // entry matches both.
  EXPECT_EQ(Labels(), std::vector<std::string>{"KEEP"});
}

TEST_F(DeleteDialogTest, DeselectedEntriesAreKeptAndTheViewStillRefreshes) {
  // With rows 0, 1 and 2 deselected, nothing is left to delete, yet the status panel is still
  // rewritten and the catalog stays unmodified.
  RunWithDeselected({0, 1, 2});
  EXPECT_EQ(Labels(), (std::vector<std::string>{"ONE", "TWIN", "KEEP", "TWIN"}));
  EXPECT_EQ(panel.ids.size(), 12u);
  EXPECT_FALSE(catalog.IsModified());
}

TEST_F(DeleteDialogTest, CancelDeletesNothing) {
  RunWithDeselected({}, TemplateDialog::kDidCancel);
  EXPECT_EQ(catalog.size(), 4u);
  // Cancelling also skips the busy message, so the presenter records no events at all.
  EXPECT_TRUE(presenter.events.empty());
}

TEST_F(DeleteDialogTest, NoDialogWithoutTaggedVolumes) {
  // With nothing tagged the command returns before the hook runs, so shown stays 0.
  catalog.UntagAll();
  RunWithDeselected({});
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(catalog.size(), 4u);
}

// ---- Disk-Filter ----

class DiskFilterTest : public DialogTest {
 protected:
  DiskFilterTest() {
    catalog.AddTypeName("Spiele");
    catalog.AddTypeName("Texte");
    catalog.AddGroupName("Privat");
    // This date becomes the default of the date spins checked below: day 5, month 3, year 1994.
    services.today = CatalogDate{5, 3, 1994};
  }
};

TEST_F(DiskFilterTest, OpensWithDefaultsListsAndToday) {
  criteria.SetVolumeText("OLD");  // an earlier confirmation is not shown again
  DiskFilterDialog dialog(catalog, criteria, services.Today());
  auto* type = Control<QComboBox>(&dialog, 2302);
  // The type combo holds the two type names added in the constructor, and the group combo holds
  // the single group name.
  ASSERT_EQ(type->count(), 2);
  EXPECT_EQ(type->itemText(1), QStringLiteral("Texte"));
  EXPECT_EQ(Control<QComboBox>(&dialog, 2303)->count(), 1);
  EXPECT_TRUE(type->currentText().isEmpty());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, 2301)->text().isEmpty());
  auto* floppy = Control<QListWidget>(&dialog, 2320);
  // Five floppy formats, none selected; TakeCriteria reports that as floppy -1.
  ASSERT_EQ(floppy->count(), 5);
  EXPECT_EQ(floppy->item(3)->text(), QStringLiteral("720k"));
  EXPECT_TRUE(floppy->selectedItems().isEmpty());
  // One radio button in each group is checked by default, which TakeCriteria turns into usedMore,
  // freeMore, filesMore and before.
  for (int id : {2305, 2308, 2311, 2316}) {
    EXPECT_TRUE(Control<QRadioButton>(&dialog, id)->isChecked()) << id;
  }
  struct Spin {
    int id, lower, upper, value;
  };
  // The three size spins run from 0 to 20000000, while the day, month and year spins have calendar
  // ranges and start at the fixture's today.
  for (const Spin& s :
       {Spin{2304, 0, 20000000, 0}, Spin{2307, 0, 20000000, 0}, Spin{2310, 0, 20000000, 0},
        Spin{2313, 1, 31, 5}, Spin{2314, 1, 12, 3}, Spin{2315, 1980, 2100, 1994}}) {
    auto* spin = Control<QSpinBox>(&dialog, s.id);
    EXPECT_EQ(spin->minimum(), s.lower) << s.id;
    EXPECT_EQ(spin->maximum(), s.upper) << s.id;
    EXPECT_EQ(spin->value(), s.value) << s.id;
  }
  const FilterCriteria c = dialog.TakeCriteria();
  EXPECT_TRUE(c.usedMore && c.freeMore && c.filesMore && c.before && !c.after);
  EXPECT_EQ(c.floppy, -1);
  EXPECT_EQ(c.date, (CatalogDate{5, 3, 1994}));
  EXPECT_TRUE(c.volume.empty());
}

TEST_F(DiskFilterTest, TakesTheCriteriaFromTheControls) {
  DiskFilterDialog dialog(catalog, criteria, services.Today());
  // The 14 letters come back as the first 11, uppercased; the 60-character description is cut to
  // 50 and the 14-character type to 8.
  Control<QLineEdit>(&dialog, 2301)->setText(QStringLiteral("abcdefghijklmn"));
  Control<QLineEdit>(&dialog, 2319)->setText(QString(60, QLatin1Char('d')));
  Control<QComboBox>(&dialog, 2302)->setEditText(QStringLiteral("Spielesammlung"));
  Control<QComboBox>(&dialog, 2303)->setCurrentIndex(0);
  // 20000000 × 1024 = 20,480,000,000, more than the 4,294,967,296 values of 32 bits, so the
  // threshold must be computed in 64 bits.
  Control<QSpinBox>(&dialog, 2304)->setValue(20000000);
  Control<QRadioButton>(&dialog, 2306)->setChecked(true);
  Control<QSpinBox>(&dialog, 2307)->setValue(100);
  Control<QSpinBox>(&dialog, 2310)->setValue(7);
  // 2306 and 2312 flip usedMore and filesMore to false, while 2318 selects the date option that is
  // neither before nor after.
  Control<QRadioButton>(&dialog, 2312)->setChecked(true);
  Control<QRadioButton>(&dialog, 2318)->setChecked(true);
  Control<QListWidget>(&dialog, 2320)->item(3)->setSelected(true);

  const FilterCriteria c = dialog.TakeCriteria();
  EXPECT_EQ(c.volume.str(), "ABCDEFGHIJK");
  EXPECT_EQ(c.description.size(), 50u);
  EXPECT_EQ(c.type.str(), "Spielesa");
  EXPECT_EQ(c.group.str(), "Privat");
  EXPECT_EQ(c.usedThreshold, 20000000ull * 1024u);  // beyond 32 bits, not wrapped
  EXPECT_FALSE(c.usedMore);
  EXPECT_EQ(c.freeThreshold, 100u * 1024u);
  EXPECT_TRUE(c.freeMore);
  EXPECT_EQ(c.filesThreshold, 7u);
  EXPECT_FALSE(c.filesMore);
  EXPECT_FALSE(c.before);
  EXPECT_FALSE(c.after);  // "at" is neither
  EXPECT_EQ(c.floppy, 3);
}

TEST_F(DiskFilterTest, OkAppliesTheFilterAndCancelChangesNothing) {
  CatalogItem& early = Add("EARLY");
  early.volume.date = CatalogDate{1, 1, 1990};
  CatalogItem& late = Add("LATE");
  late.volume.date = CatalogDate{1, 1, 1999};
  catalog.SetTagged(early, true);

  {
    DiskFilterDialog dialog(catalog, criteria, services.Today());
    // Cancelling this first dialog inside its own block destroys it before the second is built,
    // and the early volume stays tagged.
    Click(&dialog, 2);
  }
  EXPECT_TRUE(early.tagged);
  EXPECT_FALSE(late.hidden);

  DiskFilterDialog dialog(catalog, criteria, services.Today());
  // "ear" is stored uppercased; only EARLY matches, so applying the filter hides LATE, clears
  // EARLY's tag and leaves one visible disk.
  Control<QLineEdit>(&dialog, 2301)->setText(QStringLiteral("ear"));
  Click(&dialog, 1);
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(criteria.volume.str(), "EAR");
  EXPECT_FALSE(early.hidden);
  EXPECT_FALSE(early.tagged);
  EXPECT_TRUE(late.hidden);
  EXPECT_EQ(catalog.stats().disksVisible, 1);
}

// Presses the up or down arrow of a spin button with the mouse.
void PressArrow(QSpinBox* spin, bool up) {
  // Fills a spin-box style option from the widget so the style reports the rectangle where it
  // draws the requested arrow.
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.rect = spin->rect();
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                       QStyle::SC_SpinBoxEditField;
  option.buttonSymbols = spin->buttonSymbols();
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option.frame = spin->hasFrame();
  const QRect arrow = spin->style()->subControlRect(
      QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin);
  // A press followed by a release at the arrow's centre makes one full click, so each call steps
  // the target once.
  const QPointF at = arrow.center();
  QMouseEvent press(QEvent::MouseButtonPress, at, spin->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(spin, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, spin->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(spin, &release);
}

TEST_F(DiskFilterTest, YearArrowsSpinDayAndMonthWhenTheyHaveTheFocus) {
  DiskFilterDialog dialog(catalog, criteria, services.Today());
  // The dialog is shown so that setFocus can move keyboard focus between the spin boxes.
  dialog.show();
  auto* day = Control<QSpinBox>(&dialog, 2313);
  auto* month = Control<QSpinBox>(&dialog, 2314);
  auto* year = Control<QSpinBox>(&dialog, 2315);
  // Day and month have no arrows of their own; only the year box carries them.
  EXPECT_EQ(day->buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_EQ(month->buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_NE(year->buttonSymbols(), QAbstractSpinBox::NoButtons);

  day->setFocus();
  ASSERT_EQ(dialog.dateSpinMaster()->SpinTarget(), day);
  // With day focused, two up presses on the year arrows raise day from 5 to 7 and leave year at
  // 1994.
  PressArrow(year, true);
  PressArrow(year, true);
  EXPECT_EQ(day->value(), 7);
  EXPECT_EQ(year->value(), 1994);

  month->setFocus();
  // Focus on month routes the down arrow there: 3 becomes 2.
  PressArrow(year, false);
  EXPECT_EQ(month->value(), 2);
  EXPECT_EQ(year->value(), 1994);

  year->setFocus();
  // Once the year box itself has focus, its arrows step the year and day keeps its value.
  PressArrow(year, true);
  EXPECT_EQ(year->value(), 1995);
  EXPECT_EQ(day->value(), 7);
}

// ---- Find Files ----

TEST_F(DialogTest, FindFilesShowsStoredOptionsStoresThemAndSearches) {
  // Only README contains "read" when case is ignored, which gives the single hit later.
  Add("V1", {"README", "OTHER"});
  FindFilesDialog first(catalog, findOptions, presenter, results);
  EXPECT_TRUE(Control<QLineEdit>(&first, 2501)->text().isEmpty());
  EXPECT_TRUE(Control<QRadioButton>(&first, 2502)->isChecked());
  // By default radio 2502 and check box 2505 are set, and every other option is clear.
  EXPECT_TRUE(Control<QCheckBox>(&first, 2505)->isChecked());
  for (int id : {2503, 2504, 2506, 2507, 2508}) {
    EXPECT_FALSE(Control<QAbstractButton>(&first, id)->isChecked()) << id;
  }
  Control<QLineEdit>(&first, 2501)->setText(QStringLiteral("Read"));
  // Per the assertions that follow, 2504 limits the search to selected volumes and 2507 sets
  // description.
  Control<QRadioButton>(&first, 2504)->setChecked(true);
  Control<QCheckBox>(&first, 2507)->setChecked(true);
  Click(&first, 1);
  // Nothing is tagged, so "selected" searches nothing.
  EXPECT_TRUE(findOptions.selected && !findOptions.all && findOptions.description);
  EXPECT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "no files found");

  FindFilesDialog second(catalog, findOptions, presenter, results);
  EXPECT_EQ(Control<QLineEdit>(&second, 2501)->text(), QStringLiteral("Read"));
  EXPECT_TRUE(Control<QRadioButton>(&second, 2504)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(&second, 2502)->isChecked());
  // Switching back to 2502 drops the selected-only limit, so README in V1 is found.
  Control<QRadioButton>(&second, 2502)->setChecked(true);
  Click(&second, 1);
  EXPECT_EQ(results.hits, 1u);
  EXPECT_EQ(results.events.back(), "show:1");
  // A search that ignores case keeps its text in lowercase, and the dialog shows it so.
  FindFilesDialog third(catalog, findOptions, presenter, results);
  EXPECT_EQ(Control<QLineEdit>(&third, 2501)->text(), QStringLiteral("read"));
  Control<QLineEdit>(&third, 2501)->setText(QStringLiteral("zzz"));
  // Cancelling with new text leaves the stored text at "read".
  Click(&third, 2);
  EXPECT_EQ(findOptions.text.str(), "read");
}

TEST_F(DialogTest, FindFilesTextIsCutToFiftyBytes) {
  FindFilesDialog dialog(catalog, findOptions, presenter, results);
  Control<QLineEdit>(&dialog, 2501)->setText(QString(70, QLatin1Char('x')));
  // ReadOptions reads the controls without confirming, cutting the 70 characters to 50.
  EXPECT_EQ(dialog.ReadOptions().text.size(), 50u);
}

}  // namespace
}  // namespace torvik
