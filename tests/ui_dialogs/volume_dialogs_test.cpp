/*
 * Tests the Volume exists, Auto-Label and Read Disk dialogs against the DialogTest fixture's
 * catalog, fake services and presenter. Volume exists renames through TryRenameVolume, which beeps
 * on a name in use and writes the uppercase label to the fake drive. Auto-Label edits the
 * autoLabel settings only when OK is pressed, while its preview works on a copy. Read Disk reads
 * drives A: and B: through the catalog. SetDialogExecHookForTesting stands in for the nested
 * Auto-Label and Volume exists dialogs, which run in place of a modal loop.
 */
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QValidator>

#include "tests/ui_dialogs/dialog_fixture.h"
#include "ui/dialogs/volume_dialogs.h"

namespace torvik {
namespace {

using testing::DialogTest;

// Clicking the button programmatically runs the same slots as a user click, so results and side
// effects can be checked right after.
void Click(QWidget* dialog, int id) { Control<QAbstractButton>(dialog, id)->click(); }

// ---- Volume exists ----

class VolumeExistsTest : public DialogTest {
 protected:
  // The catalog holds OTHER, and the entry being read and drive A: both carry GAMES, so both names
  // count as in use.
  VolumeExistsTest() {
    Add("OTHER");
    entry.label.Assign("GAMES");
    services.drive('A').label = "GAMES";
  }
  // The callback renames the entry with index 1 against this fixture's catalog, fake services and
  // presenter.
  VolumeExistsDialog::Rename Rename() {
    return [this](std::string_view typed) {
      return TryRenameVolume(typed, entry, 1, catalog, services, presenter);
    };
  }
  // The focus event comes first because focusing the field is what selects "rename:"; setText
  // alone would leave overwrite chosen.
  void ChooseRename(VolumeExistsDialog& dialog, const char* name) {
    auto* edit = Control<QLineEdit>(&dialog, 2603);
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &focus);
    edit->setText(QString::fromLatin1(name));
  }
  VolumeEntry entry;
};

TEST_F(VolumeExistsTest, OpensOnOverwriteWithTheLabel) {
  VolumeExistsDialog dialog(entry, Rename());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("GAMES"));
  EXPECT_EQ(Control<QLineEdit>(&dialog, 2603)->text(), QStringLiteral("GAMES"));
  // Opening must not put the focus into the name, which would choose "rename:".
  dialog.show();
  // Lets the show events run, so any focus change on opening would have flipped the radio buttons
  // before the check.
  QApplication::processEvents();
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 2602)->isChecked());
  Click(&dialog, 1);
  EXPECT_EQ(dialog.result(), kVolumeOverwrite);
  // Overwrite leaves the diskette alone: no label is written.
  EXPECT_TRUE(services.writtenLabels.empty());
}

TEST_F(VolumeExistsTest, FocusingTheNameChoosesRename) {
  VolumeExistsDialog dialog(entry, Rename());
  ChooseRename(dialog, "GAMES");
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 2601)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(&dialog, 2602)->isChecked());
}

TEST_F(VolumeExistsTest, NameInUseBeepsAndTheDialogStays) {
  // Each name matches a label in use apart from case, including the entry's own GAMES, so each
  // must be refused.
  for (const char* name : {"games", "other", "Other"}) {
    VolumeExistsDialog dialog(entry, Rename());
    ChooseRename(dialog, name);
    const int beeps = presenter.beeps;
    Click(&dialog, 1);
    EXPECT_EQ(presenter.beeps, beeps + 1) << name;
    // A result of 0 means the dialog neither accepted nor rejected.
    EXPECT_EQ(dialog.result(), 0) << name;  // still open
  }
  EXPECT_TRUE(services.writtenLabels.empty());
}

TEST_F(VolumeExistsTest, RenameWritesTheUppercaseLabel) {
  VolumeExistsDialog dialog(entry, Rename());
  ChooseRename(dialog, "games two longer");
  Click(&dialog, 1);
  EXPECT_EQ(dialog.result(), kVolumeRenamed);
  // The name is uppercased and cut to 11 characters: "games two longer" becomes "GAMES TWO L".
  EXPECT_EQ(services.writtenLabels, std::vector<std::string>{"GAMES TWO L"});
  EXPECT_EQ(entry.label.str(), "GAMES TWO L");
}

TEST_F(VolumeExistsTest, RefusedWriteEndsAsCancelAndEscCancels) {
  // With drive A: write-protected, the label write fails, and the dialog must end as Cancel, keep
  // the old label and show no message.
  services.drive('A').writeProtected = true;
  VolumeExistsDialog dialog(entry, Rename());
  ChooseRename(dialog, "NEWNAME");
  Click(&dialog, 1);
  EXPECT_EQ(dialog.result(), kVolumeCancel);
  EXPECT_EQ(entry.label.str(), "GAMES");
  EXPECT_TRUE(presenter.messages.empty());

  VolumeExistsDialog esc(entry, Rename());
  // Esc goes through reject(), which must give kVolumeCancel, not a plain 0.
  esc.reject();
  EXPECT_EQ(esc.result(), kVolumeCancel);
}
// The rename field and the Auto-Label prefix take, as typed, only what a diskette label holds.
TEST_F(VolumeExistsTest, LabelFieldsRefuseWhatTheDisketteCannotHold) {
  VolumeExistsDialog exists(entry, Rename());
  AutoLabelDialog autoLabelDialog(autoLabel, catalog);
  struct Case {
    const char* utf8;
    bool taken;
  };
  // An empty field and lowercase letters are taken as typed; a leading blank, a colon, a non-ASCII
  // letter and 12 characters (one over 11) are not.
  const Case cases[] = {{"games 2", true},     {"", true},
                        {" LEAD", false},      {"A:B", false},
                        {"\u00c4RGER", false}, {"ABCDEFGHIJKL", false}};
  for (QLineEdit* edit :
       {Control<QLineEdit>(&exists, 2603), Control<QLineEdit>(&autoLabelDialog, 2652)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.utf8);
      QString text = QString::fromUtf8(c.utf8);
      int pos = 0;
      // Only Acceptable counts as taken, so an Intermediate result also counts as a refusal here.
      EXPECT_EQ(edit->validator()->validate(text, pos) == QValidator::Acceptable, c.taken);
    }
  }
}

// ---- Auto-Label ----

QString Preview(AutoLabelDialog& dialog) { return dialog.PreviewText(); }

TEST_F(DialogTest, AutoLabelShowsSettingsLimitsAndPreview) {
  Add("VELKOR000");
  AutoLabelDialog dialog(autoLabel, catalog);
  EXPECT_EQ(Control<QLineEdit>(&dialog, 2652)->text(), QStringLiteral("VELKOR"));
  struct Spin {
    int id, lower, upper, value;
  };
  // Digits run from 3 to 11 and step from 1 to 99; begin's upper bound follows the digits, so 3
  // digits give 999.
  for (const Spin& s : {Spin{2653, 3, 11, 3}, Spin{2654, 0, 999, 0}, Spin{2655, 1, 99, 1}}) {
    auto* spin = Control<QSpinBox>(&dialog, s.id);
    EXPECT_EQ(spin->minimum(), s.lower) << s.id;
    EXPECT_EQ(spin->maximum(), s.upper) << s.id;
    EXPECT_EQ(spin->value(), s.value) << s.id;
  }
  // The preview steps past the label in use on a copy: the begin spin keeps 0.
  EXPECT_EQ(Preview(dialog), QStringLiteral("VELKOR001"));
  EXPECT_EQ(Control<QSpinBox>(&dialog, 2654)->value(), 0);
  EXPECT_EQ(autoLabel.begin, 0);
}

TEST_F(DialogTest, AutoLabelPreviewOverflowsWhenDigitsDropAndComesBack) {
  autoLabel.digits = 4;
  autoLabel.begin = 5000;
  AutoLabelDialog dialog(autoLabel, catalog);
  EXPECT_EQ(Preview(dialog), QStringLiteral("VELKOR5000"));
  auto* digits = Control<QSpinBox>(&dialog, 2653);
  digits->setValue(3);
  // 5000 no longer fits in three digits, so the preview shows kOverflowPreview instead of a label.
  EXPECT_EQ(Preview(dialog), QString::fromLatin1(kOverflowPreview));
  // The limits stay those of the digits the dialog opened with.
  EXPECT_EQ(Control<QSpinBox>(&dialog, 2654)->maximum(), 9999);
  digits->setValue(4);
  EXPECT_EQ(Preview(dialog), QStringLiteral("VELKOR5000"));
}

TEST_F(DialogTest, AutoLabelStoresOnOkInUppercaseAndKeepsOnCancel) {
  {
    AutoLabelDialog dialog(autoLabel, catalog);
    Control<QLineEdit>(&dialog, 2652)->setText(QStringLiteral("disk"));
    EXPECT_EQ(Preview(dialog), QStringLiteral("DISK000"));
    Control<QSpinBox>(&dialog, 2655)->setValue(5);
    // Cancel closes with result 2, and neither the typed prefix nor the step of 5 reaches
    // autoLabel.
    Click(&dialog, 2);
    EXPECT_EQ(dialog.result(), 2);
  }
  EXPECT_EQ(autoLabel.prefix.str(), "VELKOR");
  EXPECT_EQ(autoLabel.step, 1);

  AutoLabelDialog dialog(autoLabel, catalog);
  Control<QLineEdit>(&dialog, 2652)->setText(QStringLiteral("diskette-archive"));
  Control<QSpinBox>(&dialog, 2653)->setValue(5);
  Control<QSpinBox>(&dialog, 2654)->setValue(42);
  Control<QSpinBox>(&dialog, 2655)->setValue(5);
  Click(&dialog, 1);
  EXPECT_EQ(dialog.result(), 1);
  // On OK the prefix is uppercased and cut to 11 characters: "diskette-archive" becomes
  // "DISKETTE-AR".
  EXPECT_EQ(autoLabel.prefix.str(), "DISKETTE-AR");
  EXPECT_EQ(autoLabel.digits, 5);
  EXPECT_EQ(autoLabel.begin, 42);
  EXPECT_EQ(autoLabel.step, 5);
}

// ---- Read Disk ----

class ReadDiskTest : public DialogTest {
 protected:
  // Gives drive A: a label and exactly one file in its root, so reading it has something to
  // catalog.
  void Diskette(const char* label) {
    testing::FakeServices::Drive& a = services.drive('A');
    a.label = label;
    a.dirs["A:/"].clear();
    services.AddFile("A:/", "FILE.TXT", 100);
  }
};

TEST_F(ReadDiskTest, EnabledAutoLabelPreviewsTheNextFreeLabelAndAdvancesTheCounter) {
  Add("VELKOR000");
  autoLabel.enabled = true;
  ReadDiskDialog dialog(context);
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 2454)->isChecked());
  EXPECT_EQ(dialog.PreviewText(), QStringLiteral("VELKOR001"));
  // Unlike the Auto-Label dialog, Read Disk moves autoLabel.begin past the label in use, from 0 to
  // 1.
  EXPECT_EQ(autoLabel.begin, 1);
}

TEST_F(ReadDiskTest, DisabledAutoLabelLeavesBoxAndPreviewEmpty) {
  ReadDiskDialog dialog(context);
  EXPECT_FALSE(Control<QCheckBox>(&dialog, 2454)->isChecked());
  EXPECT_TRUE(dialog.PreviewText().isEmpty());
}

TEST_F(ReadDiskTest, CheckBoxOpensAutoLabelAndSwitchesEvenOnCancel) {
  int autoLabelShown = 0;
  // Runs in place of the nested Auto-Label dialog's modal loop: it types a prefix and presses
  // Cancel, and the test checks that only the switch-on takes effect.
  SetDialogExecHookForTesting([&](TemplateDialog& dialog) {
    EXPECT_EQ(dialog.templateId(), 2650);
    ++autoLabelShown;
    Control<QLineEdit>(&dialog, 2652)->setText(QStringLiteral("IGNORED"));
    Click(&dialog, 2);
    return dialog.result();
  });
  ReadDiskDialog dialog(context);
  Click(&dialog, 2454);
  EXPECT_EQ(autoLabelShown, 1);
  EXPECT_TRUE(autoLabel.enabled);
  EXPECT_EQ(autoLabel.prefix.str(), "VELKOR");
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 2454)->isChecked());
  EXPECT_EQ(dialog.PreviewText(), QStringLiteral("VELKOR000"));

  // Switching off clears the setting and the preview directly; the hook count stays at 1.
  Click(&dialog, 2454);  // off again, without a dialog
  EXPECT_EQ(autoLabelShown, 1);
  EXPECT_FALSE(autoLabel.enabled);
  EXPECT_FALSE(Control<QCheckBox>(&dialog, 2454)->isChecked());
  EXPECT_TRUE(dialog.PreviewText().isEmpty());
}

TEST_F(ReadDiskTest, DriveButtonsReadThroughAddVolumeAndTheDialogStays) {
  int released = 0;
  // readingDone must be called once for each drive read.
  context.readingDone = [&] { ++released; };
  autoLabel.enabled = true;
  Diskette("OLD");
  ReadDiskDialog dialog(context);
  EXPECT_EQ(dialog.PreviewText(), QStringLiteral("VELKOR000"));
  Click(&dialog, 2451);
  EXPECT_EQ(Labels(), std::vector<std::string>{"VELKOR000"});
  EXPECT_EQ(released, 1);
  // A drive read does not close the dialog; the preview steps to the next free label.
  EXPECT_EQ(dialog.result(), 0);  // still open for the next diskette
  EXPECT_EQ(dialog.PreviewText(), QStringLiteral("VELKOR001"));
  EXPECT_TRUE(catalog.IsModified());

  // B: holds nothing: nothing added, and the dialog goes on.
  services.drive('B').present = false;
  Click(&dialog, 2452);
  EXPECT_EQ(catalog.size(), 1u);
  // Cancel ends Read Disk with result 1.
  Click(&dialog, 2);
  EXPECT_EQ(dialog.result(), 1);
}

TEST_F(ReadDiskTest, DuplicateLabelAsksThroughVolumeExists) {
  Add("GAMES");
  Diskette("GAMES");
  // The catalog and drive A: both hold GAMES, so the read asks through Volume exists; the hook
  // chooses rename and types games2.
  SetDialogExecHookForTesting([&](TemplateDialog& dialog) {
    EXPECT_EQ(dialog.templateId(), 2600);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("GAMES"));
    auto* edit = Control<QLineEdit>(&dialog, 2603);
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &focus);
    edit->setText(QStringLiteral("games2"));
    Click(&dialog, 1);
    return dialog.result();
  });
  ReadDiskDialog dialog(context);
  Click(&dialog, 2451);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"GAMES", "GAMES2"}));
  // The rename reaches both the catalog row and the diskette label, in uppercase.
  EXPECT_EQ(services.drive('A').label, "GAMES2");
}

}  // namespace
}  // namespace torvik
