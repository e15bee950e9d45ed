/*
 * Tests the main window as the fixture builds it: the menu bar and popup menu, what each command
 * id dispatches to, the toolbar, closing and New with unsaved changes, the status panel fields and
 * the layout, plus standalone checks of the dialog template builder, the message box styles and
 * the media diagnostic log. Commands go through Application::DispatchCommand; modal dialogs are
 * recorded by template id and cancelled by the fixture's hook unless a test installs its own, and
 * message boxes are answered from the answers queue.
 */
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "platform/diagnostics.h"
#include "tests/ui/ui_fixture.h"
#include "ui/commands.h"
#include "ui/dialog_template.h"
#include "ui/files_window.h"
#include "ui/item_views.h"
#include "ui/print/print_preview.h"
#include "ui/resources/dialog_templates.h"
#include "ui/resources/menus.h"

namespace torvik::testing {
namespace {

// Flattens a menu bar into one string per entry: each top action as its submenu's object name and
// text, then each item as its data id, text and a trailing [x] when checked; separators show as a
// dash, or as separator(enabled) so an enabled one fails the comparison.
std::vector<std::string> Describe(const QList<QAction*>& top) {
  std::vector<std::string> out;
  for (QAction* a : top) {
    QMenu* sub = a->menu();
    out.push_back(sub->objectName().toStdString() + " " + a->text().toStdString());
    for (QAction* item : sub->actions()) {
      if (item->isSeparator()) {
        out.push_back(item->isEnabled() ? "separator(enabled)" : "-");
      } else {
        out.push_back(std::to_string(item->data().toInt()) + " " + item->text().toStdString() +
                      (item->isChecked() ? " [x]" : ""));
      }
    }
  }
  return out;
}

TEST_F(ShellTest, MainMenuHasEveryItemInOrder) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Torvik"));
  const std::vector<std::string> expected = {"1101 &File",
                                             "2002 &New",
                                             "2003 &Open",
                                             "-",
                                             "2004 &Save",
                                             "2014 Save &as",
                                             "-",
                                             "1102 &Import Description",
                                             "1103 Export &Textfile",
                                             "-",
                                             "2005 &Print",
                                             "2006 &Exit",
                                             "200 &Edit",
                                             "2007 &New Disk",
                                             "2016 Read &Images...",
                                             "2008 &Delete",
                                             "-",
                                             "2010 &Files",
                                             "2011 F&ind",
                                             "-",
                                             "2012 &Tag all",
                                             "2013 &Untag all",
                                             "1300 &Options",
                                             "1301 auto &Type/ Group",
                                             "300 &Help",
                                             "1900 Help &index",
                                             "1901 &General help",
                                             "1902 &Using help",
                                             "1903 &Keys help",
                                             "-",
                                             "1904 &Product information"};
  EXPECT_EQ(Describe(window->menuBar()->actions()), expected);
}

TEST_F(ShellTest, PopupMenuIsLoadedFreshWithTheReverseCheckMark) {
  const std::vector<std::string> expected = {
      "1210 &View",        "1211 &Icon",   "1212 &Name", "1213 &Text",   "1214 &Detail",
      "1220 &Sort by",     "1221 &Volume", "1223 &Type", "1222 &Group",  "1224 &Used",
      "1225 &Free",        "1226 &Files",  "1227 &Date", "1228 &Floppy", "-",
      "1407 &Reverse Sort"};
  // LoadPopupMenu builds a new menu on each call, so the check mark reflects the reverse state at
  // the time it is loaded.
  EXPECT_EQ(Describe(dialog().LoadPopupMenu()->actions()), expected);
  // 1407 toggles the reverse order: on here, off again below.
  Dispatch(1407);
  auto checked = Describe(dialog().LoadPopupMenu()->actions());
  EXPECT_EQ(checked.back(), "1407 &Reverse Sort [x]");
  Dispatch(1407);
  EXPECT_EQ(Describe(dialog().LoadPopupMenu()->actions()).back(), "1407 &Reverse Sort");
}

// Every command id and what it must (or must not) do.
TEST_F(ShellTest, DispatchTable) {
  QString aboutTitle;
  // Replaces the fixture's hook to also keep the title of the About dialog, template 2150, while
  // still recording and cancelling every dialog.
  SetDialogExecHookForTesting([&](TemplateDialog& d) {
    dialogs.push_back(d.templateId());
    if (d.templateId() == 2150) aboutTitle = d.windowTitle();
    return int{TemplateDialog::kDidCancel};
  });
  CatalogItem& a = Add("ALPHA");
  Add("BETA");

  struct Case {
    int id;
    std::function<void()> check;
  };
  // The cases run in order against the same catalog, so later ones see earlier effects: Delete
  // opens nothing while no volume is tagged, but opens its dialog once Tag all has tagged both.
  const std::vector<Case> cases = {
      {1900, [&] { EXPECT_TRUE(shown.empty() && dialogs.empty()); }},
      {1901, [&] { EXPECT_TRUE(shown.empty() && dialogs.empty()); }},
      {1902, [&] { EXPECT_TRUE(shown.empty() && dialogs.empty()); }},
      {1903, [&] { EXPECT_TRUE(shown.empty() && dialogs.empty()); }},
      {4711, [&] { EXPECT_TRUE(shown.empty() && dialogs.empty()); }},
      {1904,
       [&] {
         EXPECT_EQ(dialogs, std::vector<int>{2150});
         EXPECT_EQ(aboutTitle, QStringLiteral("About VELKOR"));
       }},
      {2007, [&] { EXPECT_EQ(dialogs, std::vector<int>{2450}); }},
      {2009, [&] { EXPECT_EQ(dialogs, std::vector<int>{2300}); }},
      {2011, [&] { EXPECT_EQ(dialogs, std::vector<int>{2500}); }},
      // Delete only when a volume is tagged.
      {2008, [&] { EXPECT_TRUE(dialogs.empty()); }},
      {1211, [&] { EXPECT_EQ(container().view(), 1211); }},
      {1212, [&] { EXPECT_EQ(container().view(), 1212); }},
      {1213, [&] { EXPECT_EQ(container().view(), 1213); }},
      {1214, [&] { EXPECT_EQ(container().view(), 1214); }},
      {1223, [&] { EXPECT_EQ(catalog().order().key, kSortType); }},
      {1222, [&] { EXPECT_EQ(catalog().order().key, kSortGroup); }},
      {1228, [&] { EXPECT_EQ(catalog().order().key, kSortFloppy); }},
      {1221,
       [&] {
         // ALPHA sorts first by volume; the reverse case after it puts BETA first.
         EXPECT_EQ(catalog().order().key, kSortVolume);
         EXPECT_EQ(catalog().item(0).volume.label.view(), "ALPHA");
       }},
      {1407,
       [&] {
         EXPECT_TRUE(catalog().order().reverse);
         EXPECT_EQ(catalog().item(0).volume.label.view(), "BETA");
       }},
      {2010, [&] { EXPECT_EQ(FilesWindow::Of(a), nullptr); }},  // no current item: nothing
      {2012,
       [&] {
         // Tag all tags both volumes, shows its text in the busy box and takes the box down before
         // Dispatch returns.
         EXPECT_EQ(catalog().stats().disksTagged, 2);
         EXPECT_EQ(window->presenter().busyLog().back(), QStringLiteral("selecting all entrys"));
         EXPECT_EQ(window->presenter().busyBox(), nullptr);
       }},
      {2008, [&] { EXPECT_EQ(dialogs, std::vector<int>{2100}); }},
      {2013,
       [&] {
         EXPECT_EQ(catalog().stats().disksTagged, 0);
         EXPECT_EQ(window->presenter().busyLog().back(), QStringLiteral("deselecting all entrys"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    shown.clear();
    dialogs.clear();
    Dispatch(c.id);
    c.check();
  }
  // None of the commands above, sorts and tagging included and with every dialog cancelled, marks
  // the catalog modified.
  EXPECT_FALSE(catalog().IsModified());
}

// Each sort item id maps to its key; 1220, the submenu's own id, 1229, past the last item, and
// 1407, the reverse toggle, map to no key.
TEST(SortCommands, IdsSelectKeys) {
  const struct {
    int id;
    int16_t key;
  } cases[] = {{1221, kSortVolume}, {1222, kSortGroup}, {1223, kSortType}, {1224, kSortUsed},
               {1225, kSortFree},   {1226, kSortFiles}, {1227, kSortDate}, {1228, kSortFloppy},
               {1220, kSortNone},   {1229, kSortNone},  {1407, kSortNone}};
  for (const auto& c : cases) EXPECT_EQ(SortKeyOfCommand(c.id), c.key) << c.id;
}

TEST_F(ShellTest, AutoTypeGroupToggleFollowsItsCheckMark) {
  // Menu actions are found by an object name equal to their command id.
  QAction* item = window->menuBar()->findChild<QAction*>(QStringLiteral("1301"));
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isChecked());
  Dispatch(1301);
  // The flag in the application state and the menu check mark change together on each dispatch.
  EXPECT_TRUE(state().autoTypeGroup);
  EXPECT_TRUE(item->isChecked());
  Dispatch(1301);
  EXPECT_FALSE(state().autoTypeGroup);
  EXPECT_FALSE(item->isChecked());
}

TEST_F(ShellTest, ToolbarButtonsDispatchAndTheDialogIsNeverDismissed) {
  // Ids 2002 to 2013 are the twelve toolbar buttons, each with an icon.
  for (int id = 2002; id <= 2013; ++id) {
    auto* button = Control<QPushButton>(&dialog(), id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_FALSE(button->icon().isNull()) << id;
  }
  int printed = 0;
  // The hook catches the print preview instead of showing it, and is cleared right after the click
  // so it does not outlive it.
  SetPrintPreviewHookForTesting([&](PrintPreview&) { ++printed; });
  Control<QPushButton>(&dialog(), 2005)->click();
  SetPrintPreviewHookForTesting({});
  EXPECT_EQ(printed, 1);

  // Esc and Return would end an ordinary dialog; the main dialog stays shown after both.
  for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&dialog(), &press);
  }
  ProcessEvents();
  EXPECT_TRUE(dialog().isVisible());
}

TEST_F(ShellTest, ClosingTheWindowRunsExit) {
  Add("DISK1");
  catalog().SetModified(true);
  // Cancel on the unsaved-changes question keeps the window open and posts no quit.
  answers = {kMbidCancel};
  window->close();
  ProcessEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(app->quitPosted());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].style, MessageStyle::kQueryYesNoCancel);

  // No discards the changes and posts the quit during the close itself, with no events run; the
  // count shows one more question, not two.
  answers = {kMbidNo};
  window->close();
  EXPECT_TRUE(app->quitPosted());
  EXPECT_EQ(shown.size(), 2u);  // asked once more, and only once
}

TEST_F(ShellTest, NewAsksAboutUnsavedChanges) {
  Add("DISK1");
  catalog().SetModified(true);
  // Cancel keeps the catalog; No empties it without saving, and the proxy follows with zero rows.
  answers = {kMbidCancel};
  Dispatch(2002);
  EXPECT_EQ(catalog().size(), 1u);
  answers = {kMbidNo};
  Dispatch(2002);
  EXPECT_EQ(catalog().size(), 0u);
  EXPECT_EQ(dialog().container()->proxy()->rowCount(), 0);
}

TEST_F(ShellTest, StatusPanelRefreshesFullOrTagColumn) {
  // FieldWrites counts the writes to one status field, so the test can tell a full refresh from a
  // tag-column refresh.
  const int full = dialog().FieldWrites(2020);
  const int tag = dialog().FieldWrites(2022);
  EXPECT_GE(full, 1);  // the first refresh when the dialog was made
  Add("A", 5, 1457664, 737280);
  Add("B", 2, 100, 0);
  // Worked totals: 1457664 + 100 used bytes over 1048576 is 1.39M, and 737280 + 0 free bytes over
  // 1024 is 720.00k.
  catalog().RefreshStatus(false);
  EXPECT_EQ(Control<QLabel>(&dialog(), 2020)->text(), QStringLiteral("2"));
  EXPECT_EQ(Control<QLabel>(&dialog(), 2029)->text(), QStringLiteral("   1.39M"));
  EXPECT_EQ(Control<QLabel>(&dialog(), 2023)->text(), QStringLiteral(" 720.00k"));

  const int fullBefore = dialog().FieldWrites(2020);
  const int tagBefore = dialog().FieldWrites(2022);
  // Tag all rewrites only the tag column: the count field keeps its writes and the tagged field
  // gets one more; 5 + 2 tagged files show as 7.
  Dispatch(2012);
  EXPECT_EQ(dialog().FieldWrites(2020), fullBefore);
  EXPECT_EQ(dialog().FieldWrites(2022), tagBefore + 1);
  EXPECT_EQ(Control<QLabel>(&dialog(), 2022)->text(), QStringLiteral("2"));
  EXPECT_EQ(Control<QLabel>(&dialog(), 2028)->text(), QStringLiteral("7"));
  Dispatch(2013);
  EXPECT_EQ(dialog().FieldWrites(2022), tagBefore + 2);
  EXPECT_EQ(Control<QLabel>(&dialog(), 2022)->text(), QStringLiteral("0"));
  (void)full;
  (void)tag;
}

// The totals of a very large catalog are longer than the fields were drawn for: they still show
// whole, growing away from their aligned edge.
TEST_F(ShellTest, StatusValuesShowWhole) {
  // Forty volumes at the largest 32-bit sizes: 40 × 4294967295 bytes over 1048576 is 163839.99...,
  // shown as 163840.00M.
  for (int i = 0; i < 40; ++i) Add("BIG" + std::to_string(i), 100000, 4294967295u, 4294967295u);
  Dispatch(2012);
  catalog().RefreshStatus(false);
  for (int id = 2020; id <= 2031; ++id) {
    auto* value = Control<QLabel>(&dialog(), id);
    SCOPED_TRACE(value->text().toStdString());
    // sizeHint is the width the label's text needs, so no value may be cut.
    EXPECT_GE(value->width(), value->sizeHint().width());
  }
  EXPECT_EQ(Control<QLabel>(&dialog(), 2029)->text(), QStringLiteral("163840.00M"));
}

// Positions in the dialog's own coordinates, origin at its lower left corner.
QRect PmRect(const QWidget* w) {
  // The y is the parent's height minus the widget's bottom edge: in a 610 pixel high parent a
  // widget at y 58 and 486 high gets y 66.
  const int h = w->parentWidget()->height();
  return {w->x(), h - w->y() - w->height(), w->width(), w->height()};
}

TEST_F(ShellTest, LayoutFollowsTheClientSize) {
  for (const QSize size : {QSize(800, 600), QSize(640, 300), QSize(1200, 500)}) {
    SCOPED_TRACE(size.width());
    window->client()->resize(size);
    const int cx = size.width();
    const int cy = size.height();
    // The dialog overlaps the client by 5 pixels on every side.
    EXPECT_EQ(dialog().geometry(), QRect(-5, -5, cx + 10, cy + 10));
    // At 800 × 600 the container is 486 high at y 66 from below; in the 610 high dialog its top is
    // 610 − 66 − 486 = 58, and the dialog starts 5 above the client, giving 53.
    EXPECT_EQ(PmRect(&container()), QRect(10, 66, cx - 13, cy - 114));
    // 53 pixels below the client's upper edge.
    EXPECT_EQ(container().mapTo(window->client(), QPoint(0, 0)).y(), 53);
    EXPECT_EQ(PmRect(Control<QWidget>(&dialog(), 2017)), QRect(7, 63, cx - 7, cy - 100));
    EXPECT_EQ(PmRect(Control<QWidget>(&dialog(), 2016)), QRect(7, cy - 42, 518, 52));
    // The toolbar buttons step by 40 pixels, with 10 more before 2005, 2007 and 2012.
    const int xs[] = {12, 52, 92, 142, 182, 232, 272, 312, 352, 392, 442, 482};
    for (int id = 2002; id <= 2013; ++id) {
      const QRect r = PmRect(Control<QWidget>(&dialog(), id));
      EXPECT_EQ(r.topLeft(), QPoint(xs[id - 2002], cy - 38)) << id;
    }
    EXPECT_EQ(PmRect(Control<QWidget>(&dialog(), 2018)).topLeft(), QPoint(7, 8));
    EXPECT_EQ(PmRect(Control<QWidget>(&dialog(), 2019)).topLeft(), QPoint(273, 8));
    // The status values keep their place above the bottom edge.
    EXPECT_EQ(PmRect(Control<QWidget>(&dialog(), 2023)).y(), kPixelDialogUnits.Height(3));
  }
}

// The program routes the FAT layer's refusals of corrupt media into "torvik.media" when that
// category's debug output is on, and builds no messages when it is off.
TEST(MediaLog, RefusalsReachTheLogOnlyWhenItsDebugOutputIsOn) {
  EnsureApplication();
  // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture and
  // collects into a static vector.
  static std::vector<std::string> logged;
  logged.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category != nullptr && std::string(context.category) == "torvik.media") {
          logged.push_back(text.toStdString());
        }
      });
  FakeServices services;
  {
    // The filter rule is set before each Application is built; Diagnosing() follows the rule that
    // held then.
    QLoggingCategory::setFilterRules(QStringLiteral("torvik.media.debug=false"));
    Application app(&services);
    EXPECT_FALSE(Diagnosing());
  }
  {
    QLoggingCategory::setFilterRules(QStringLiteral("torvik.media.debug=true"));
    Application app(&services);
    ASSERT_TRUE(Diagnosing());
    // Only this text, sent while debug output is on, may reach the handler; the first Application,
    // with it off, left nothing.
    Diagnose("/SUB/: the directory at cluster 7 was listed before");
  }
  // Filter rules, handler and sink are put back so other tests log as before.
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(previous);
  SetDiagnosticSink({});
  EXPECT_EQ(logged,
            std::vector<std::string>{"/SUB/: the directory at cluster 7 was listed before"});
}

TEST(DialogTemplateTest, BuilderConvertsUnitsFlipsYAndNamesControls) {
  EnsureApplication();
  const ControlTemplate rows[] = {
      {10, ControlClass::kPushButton, "~Cancel", kStyleNone, 4, 2, 40, 10},
      {11, ControlClass::kStaticText, "R&D", kAlignRight, 4, 30, 40, 8},
  };
  const DialogTemplate tpl{99, "Test", kTitleBar, 0, 0, 100, 50, rows};
  TemplateDialog d(tpl, nullptr);
  // Dialog units of 2 by 3 pixels: the 100 × 50 template becomes 200 × 150.
  const DialogUnits u{2.0, 3.0};
  QWidget host;
  BuildControls(&host, tpl, {}, {}, u);
  EXPECT_EQ(host.size(), QSize(200, 150));
  auto* button = Control<QPushButton>(&host, 10);
  ASSERT_NE(button, nullptr);
  // The button at (4, 2) sized 40 × 10 becomes x 8, 80 × 30; its bottom is 2 × 3 = 6 above the
  // lower edge, so its top is 150 − 6 − 30 = 114.
  EXPECT_EQ(button->geometry(), QRect(8, 150 - 36, 80, 30));
  // A tilde in the template marks the mnemonic; a literal ampersand is doubled below so it shows
  // as itself.
  EXPECT_EQ(button->text(), QStringLiteral("&Cancel"));
  EXPECT_EQ(Control<QLabel>(&host, 11)->text(), QStringLiteral("R&&D"));
  // The label at y 30 and 8 high: 150 − 90 − 24 = 36.
  EXPECT_EQ(Control<QLabel>(&host, 11)->geometry().top(), 150 - 114);

  // A button ends the dialog with its id; Esc with DID_CANCEL.
  Control<QPushButton>(&d, 10)->click();
  EXPECT_EQ(d.result(), 10);
  d.reject();
  EXPECT_EQ(d.result(), 2);
}

TEST(DialogTemplateTest, ShellTemplatesCarryTheirTexts) {
  EnsureApplication();
  TemplateDialog about(AboutTemplate());
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About VELKOR"));
  auto labels = about.findChildren<QLabel*>();
  bool found = false;
  for (QLabel* l : labels) found |= l->text() == QString::fromUtf8("Torvik, Version: 0.90ß");
  EXPECT_TRUE(found);
  // Button 1 is the About dialog's default, so Return takes it.
  EXPECT_TRUE(Control<QPushButton>(&about, 1)->isDefault());
  TemplateDialog busy(BusyBoxTemplate());
  EXPECT_EQ(busy.windowTitle(), QStringLiteral("Please wait..."));
  EXPECT_EQ(Control<QLabel>(&busy, 2201)->text(), QStringLiteral("Delete is in progress."));
}

TEST(PresenterTest, FourStylesAndTheirAnswers) {
  EnsureApplication();
  struct Case {
    MessageStyle style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {MessageStyle::kInfoOk, QMessageBox::Ok, QMessageBox::Information},
      {MessageStyle::kQueryYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Question},
      {MessageStyle::kQueryYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question},
      {MessageStyle::kInfoOkCancel, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Information},
  };
  for (const Case& c : cases) {
    // The box is built without a parent and owned here.
    std::unique_ptr<QMessageBox> box(QtPresenter::BuildMessageBox(
        {QStringLiteral("text"), QStringLiteral("Attention"), c.style}, nullptr));
    EXPECT_EQ(box->standardButtons(), c.buttons);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Attention"));
  }
  // Each standard button maps to its kMbid answer, the same values the fixture's answerer returns.
  EXPECT_EQ(QtPresenter::AnswerOf(QMessageBox::Ok), kMbidOk);
  EXPECT_EQ(QtPresenter::AnswerOf(QMessageBox::Cancel), kMbidCancel);
  EXPECT_EQ(QtPresenter::AnswerOf(QMessageBox::Yes), kMbidYes);
  EXPECT_EQ(QtPresenter::AnswerOf(QMessageBox::No), kMbidNo);
}

}  // namespace
}  // namespace torvik::testing
