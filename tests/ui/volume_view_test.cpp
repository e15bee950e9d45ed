/*
 * Tests the volume views of the main window: the container's source model, its proxy that leaves
 * hidden volumes out, and the details, list and icon views that share one selection model. Edits
 * go through the proxy, where each column has a limit from VolumeEditLimit and texts must fit the
 * catalog's code page; a label edit is also written to the diskette after a message box. Selection
 * and tagging mirror each other: selecting a row tags its volume and refreshes the tag column once
 * per real change, while tagging in the catalog moves the selection without reporting back.
 * TextDelegate is checked against the style's own painting.
 */
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "tests/ui/ui_fixture.h"
#include "ui/codepage.h"
#include "ui/dialog_template.h"
#include "ui/files_window.h"
#include "ui/item_views.h"

namespace torvik::testing {
namespace {

class VolumeViewTest : public ShellTest {
 protected:
  // Maps an item to its proxy row through the container, then to the wanted column of that row; a
  // hidden item has no valid index.
  QModelIndex Index(const CatalogItem& item, int column) {
    return container().IndexOf(&item).siblingAtColumn(column);
  }
  // Edits through the proxy, as a view's editor would, so the model's limits apply.
  bool Edit(CatalogItem& item, int column, const QString& text) {
    return container().proxy()->setData(Index(item, column), text, Qt::EditRole);
  }
  // Rows is added so a selection covers whole rows, as the views select.
  void Select(const CatalogItem& item, QItemSelectionModel::SelectionFlags how) {
    container().selectionModel()->select(Index(item, 0), how | QItemSelectionModel::Rows);
  }
};

TEST_F(VolumeViewTest, EditLimitsPerColumn) {
  struct Case {
    int column;
    QString text;
    bool accepted;
  };
  // 49 characters are the description limit; one more is refused.
  const QString c49(49, QLatin1Char('d'));
  const std::vector<Case> cases = {
      {kColDescription, c49, true},
      {kColDescription, c49 + QLatin1Char('d'), false},
      {kColDescription, QString::fromUtf8("Gr\u00fc\u00dfe"), true},  // both in code page 850
      {kColDescription, QString::fromUtf8("5 \u20ac"), false},        // no byte for the euro
      {kColDescription, QString(QChar(0x00A0)), false},               // byte 255
      {kColType, QStringLiteral("1234567"), true},
      {kColType, QStringLiteral("12345678"), false},
      {kColGroup, QStringLiteral("GGGGGGG"), true},
      {kColGroup, QStringLiteral("GGGGGGGG"), false},
      {kColVolume, QStringLiteral("ABCDEFGHIJKL"), false},
      {kColUsed, QStringLiteral("1"), false},
      {kColFree, QStringLiteral("1"), false},
      {kColFiles, QStringLiteral("1"), false},
      {kColDate, QStringLiteral("1.1.1990"), false},
      {kColFloppy, QStringLiteral("1.4M"), false},
  };
  // Each case gets a fresh volume and removes it, so no case sees an earlier edit or modified
  // flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " in column " + std::to_string(c.column));
    CatalogItem& item = Add("VOL");
    catalog().SetModified(false);
    const QString before = Index(item, c.column).data().toString();
    EXPECT_EQ(Edit(item, c.column, c.text), c.accepted);
    EXPECT_EQ(catalog().IsModified(), c.accepted);
    EXPECT_EQ(Index(item, c.column).data().toString(), c.accepted ? c.text : before);
    // A column is marked editable exactly when VolumeEditLimit gives it a limit above zero, which
    // keeps the flag and the setData checks in step.
    EXPECT_EQ(container().proxy()->flags(Index(item, c.column)).testFlag(Qt::ItemIsEditable),
              VolumeEditLimit(c.column) > 0);
    catalog().RemoveItem(item);
  }
}

TEST_F(VolumeViewTest, EditorsRefuseWhatCannotBeStored) {
  TextDelegate delegate(VolumeEditLimit, false);
  QWidget parent;
  // An editor for the type column with no volume in the catalog; it is replaced below by one on a
  // real row.
  std::unique_ptr<QWidget> editor(
      delegate.createEditor(&parent, {}, container().model()->index(0, kColType)));
  // No row needed for the editor's rules; column only.
  CatalogItem& item = Add("VOL");
  editor.reset(delegate.createEditor(&parent, {}, Index(item, kColType)));
  auto* edit = qobject_cast<QLineEdit*>(editor.get());
  ASSERT_NE(edit, nullptr);
  QString text = QStringLiteral("12345678");
  int pos = 0;
  // Eight characters pass the type limit of seven, and the euro has no byte in the code page; both
  // are refused while typing.
  EXPECT_EQ(edit->validator()->validate(text, pos), QValidator::Invalid);
  text = QString::fromUtf8("\u20ac");
  EXPECT_EQ(edit->validator()->validate(text, pos), QValidator::Invalid);
  text = QStringLiteral("1234567");
  EXPECT_EQ(edit->validator()->validate(text, pos), QValidator::Acceptable);
  // Columns without a limit get no editor at all.
  EXPECT_EQ(delegate.createEditor(&parent, {}, Index(item, kColUsed)), nullptr);
}

TEST_F(VolumeViewTest, LabelEditWrittenToTheDiskette) {
  // The diskette in drive A has the label the volume was read with, so one prompt is enough.
  services.drive('A').label = "OLD";
  CatalogItem& item = Add("OLD", 3);
  FilesWindow* files = FilesWindow::OpenFilesWindow(catalog(), &item);
  catalog().SetModified(false);
  answers = {kMbidOk};
  // The setData call accepts at once, before any prompt has been shown.
  EXPECT_TRUE(Edit(item, kColVolume, QStringLiteral("new")));
  ProcessEvents();  // the end of the edit runs once the editor has closed
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Insert 'OLD' in drive A: to save changed Volume label");
  EXPECT_EQ(shown[0].style, MessageStyle::kInfoOkCancel);
  // The label is stored in upper case, in the catalog and on the diskette.
  EXPECT_EQ(item.volume.label.view(), "NEW");
  EXPECT_EQ(services.drive('A').label, "NEW");
  EXPECT_TRUE(catalog().IsModified());
  EXPECT_EQ(Index(item, kColVolume).data().toString(), QStringLiteral("NEW"));
  // The open files window's title and volume column follow the new label.
  EXPECT_EQ(files->windowTitle(), QStringLiteral("Volume: NEW"));
  EXPECT_EQ(files->model()->index(0, kFileColVolume).data().toString(), QStringLiteral("NEW"));
}

TEST_F(VolumeViewTest, LabelEditCancelledRestoresTheLabel) {
  services.drive('A').label = "SOMETHING";  // another diskette: asked again, then cancelled
  CatalogItem& item = Add("OLD");
  catalog().SetModified(false);
  // OK to the first prompt; the diskette still differs, so a second prompt comes and is cancelled.
  answers = {kMbidOk, kMbidCancel};
  EXPECT_TRUE(Edit(item, kColVolume, QStringLiteral("NEW")));
  EXPECT_FALSE(Edit(item, kColVolume, QStringLiteral("OTHER")));  // one label change at a time
  ProcessEvents();
  // Two prompts in all; every trace of the change is undone, including the modified flag.
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(item.volume.label.view(), "OLD");
  EXPECT_EQ(services.drive('A').label, "SOMETHING");
  EXPECT_FALSE(catalog().IsModified());
  EXPECT_EQ(Index(item, kColVolume).data().toString(), QStringLiteral("OLD"));
}

TEST_F(VolumeViewTest, SelectionTagsOncePerRealChange) {
  CatalogItem& a = Add("A", 2, 100, 10);
  CatalogItem& b = Add("B", 3, 200, 20);
  const int tagWrites = dialog().FieldWrites(2022);
  // Selecting a row tags it: A's 2 files are counted, and the tag field is written once.
  Select(a, QItemSelectionModel::Select);
  EXPECT_TRUE(a.tagged);
  EXPECT_EQ(catalog().stats().filesTagged, 2);
  EXPECT_EQ(dialog().FieldWrites(2022), tagWrites + 1);
  Select(a, QItemSelectionModel::Select);  // no change, nothing reported
  EXPECT_EQ(dialog().FieldWrites(2022), tagWrites + 1);
  // Both rows at once: one refresh.
  container().selectionModel()->select(QItemSelection(Index(a, 0), Index(b, kColFloppy)),
                                       QItemSelectionModel::ClearAndSelect);
  EXPECT_TRUE(b.tagged);
  EXPECT_EQ(catalog().stats().disksTagged, 2);
  // A was already selected and B is new; the field is written once for the whole change.
  EXPECT_EQ(dialog().FieldWrites(2022), tagWrites + 2);
  Select(a, QItemSelectionModel::Deselect);
  EXPECT_FALSE(a.tagged);
  // Deselecting A leaves only B's 3 files tagged.
  EXPECT_EQ(catalog().stats().filesTagged, 3);
  // The cursor makes the current item; Files then opens its window.
  container().selectionModel()->setCurrentIndex(Index(b, 0), QItemSelectionModel::NoUpdate);
  // The current index, not the selection, sets the catalog's current item, which Files (2010) then
  // opens.
  EXPECT_EQ(catalog().currentItem(), &b);
  Dispatch(2010);
  EXPECT_NE(FilesWindow::Of(b), nullptr);
}

TEST_F(VolumeViewTest, CatalogTaggingMovesTheSelectionWithoutReportingBack) {
  CatalogItem& a = Add("A");
  CatalogItem& b = Add("B");
  // Tag all in the catalog selects both rows; the selection does not tag back, so the count stays
  // 2.
  Dispatch(2012);
  EXPECT_TRUE(container().selectionModel()->isRowSelected(Index(a, 0).row()));
  EXPECT_TRUE(container().selectionModel()->isRowSelected(Index(b, 0).row()));
  EXPECT_EQ(catalog().stats().disksTagged, 2);
  // Sorting keeps the selection with its items.
  Dispatch(1407);
  EXPECT_EQ(container().selectionModel()->selectedRows().size(), 2);
  Dispatch(2013);
  EXPECT_TRUE(container().selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(catalog().stats().disksTagged, 0);
}

TEST_F(VolumeViewTest, HiddenItemsShowInNoViewAndTagAllSkipsThem) {
  CatalogItem& a = Add("A");
  CatalogItem& b = Add("B");
  Add("C");
  // The hidden flag takes effect at the next NotifyRepaint; the proxy then shows 2 of 3 rows and
  // no index for B.
  b.hidden = true;
  catalog().NotifyRepaint();
  EXPECT_EQ(container().proxy()->rowCount(), 2);
  EXPECT_FALSE(container().IndexOf(&b).isValid());
  Dispatch(1213);  // the list view joins when first shown
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(container().listView()),
        static_cast<QAbstractItemView*>(container().detailsView()->left()),
        static_cast<QAbstractItemView*>(container().detailsView()->right())}) {
    EXPECT_EQ(view->model()->rowCount(), 2);
  }
  // Tag all skips B: 2 volumes tagged, and the tag field shows 2.
  Dispatch(2012);
  EXPECT_TRUE(a.tagged);
  EXPECT_FALSE(b.tagged);
  EXPECT_EQ(catalog().stats().disksTagged, 2);
  EXPECT_EQ(Control<QLabel>(&dialog(), 2022)->text(), QStringLiteral("2"));
}

// The selection is rebuilt from the tagged flags as runs of shown rows, with every row shown and
// with some left out.
TEST_F(VolumeViewTest, SelectionFollowsTheTaggedFlagsRowByRow) {
  struct Case {
    std::vector<bool> hidden, tagged;
    std::vector<int> selectedRows;
  };
  // In the second case B and E are hidden, leaving A, C and D as rows 0, 1 and 2; A and D are
  // tagged, so rows 0 and 2 are selected.
  const Case cases[] = {
      {{false, false, false, false, false}, {true, false, true, true, false}, {0, 2, 3}},
      {{false, true, false, false, true}, {true, false, false, true, false}, {0, 2}},
  };
  for (const Case& c : cases) {
    catalog().ClearCatalog();
    std::vector<CatalogItem*> items;
    for (char label = 'A'; label < 'F'; ++label) items.push_back(&Add(std::string(1, label)));
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->hidden = c.hidden[i];
    // NotifyRepaint applies the hidden flags before tagging, so the tags map onto the filtered
    // rows.
    catalog().NotifyRepaint();
    for (std::size_t i = 0; i < items.size(); ++i) catalog().SetTagged(*items[i], c.tagged[i]);
    ProcessEvents();
    std::vector<int> rows;
    for (const QModelIndex& index : container().selectionModel()->selectedRows()) {
      rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.selectedRows);
  }
}

// The delegate draws most cells from layouts it keeps; every cell must look exactly as the style
// draws it: aligned left, right or centred, selected or current, too long for its column, or with a
// character the style lays out differently.
TEST(TextDelegate, PaintsEveryCellAsTheStyleDoes) {
  // Texts chosen to hit each case: a long text in a 120 pixel column, a tab, a line break and
  // leading spaces.
  QStandardItemModel model(5, 3);
  const char* const texts[5][3] = {
      {"ARJ00053", "1409972", "2.8M"},
      {"Installation disk 1 of 3, with a longer text", "64588", "1.4M"},
      {"TAB\tHERE", "", "360k"},
      {"LINE\nBREAK", "100", "720k"},
      {"  spaced  ", "0", "1.2M"}};
  const Qt::Alignment alignments[3] = {Qt::AlignLeft | Qt::AlignVCenter,
                                       Qt::AlignRight | Qt::AlignVCenter, Qt::AlignHCenter};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 3; ++c) {
      auto* item = new QStandardItem(QString::fromLatin1(texts[r][c]));
      item->setTextAlignment(alignments[c]);
      model.setItem(r, c, item);
    }
  }
  QTableView view;
  view.setModel(&model);
  view.setWordWrap(false);
  view.setColumnWidth(0, 120);
  view.resize(400, 200);
  // Row 1 is selected and cell (4, 1) is current, so both highlight styles are drawn.
  view.selectionModel()->select(model.index(1, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view.selectionModel()->setCurrentIndex(model.index(4, 1), QItemSelectionModel::NoUpdate);
  QStyledItemDelegate styled;
  // A limit of zero for every column: no editors, painting only.
  TextDelegate ours([](int) { return 0; }, false);
  QImage images[2];
  // Pass 0 paints with the standard delegate, pass 1 with ours, over the same view and model.
  for (int pass = 0; pass < 2; ++pass) {
    view.setItemDelegate(pass == 0 ? &styled : static_cast<QAbstractItemDelegate*>(&ours));
    images[pass] = view.viewport()->grab().toImage();
  }
  EXPECT_EQ(images[0], images[1]);
  // A second paint, from the kept layouts, too.
  EXPECT_EQ(view.viewport()->grab().toImage(), images[0]);
}

// The hidden items stay out of the views, and the others in, through sorts, appends and removals
// that move them to other rows.
TEST_F(VolumeViewTest, HiddenItemsStayHiddenWhereverTheirRowsMove) {
  // The tester checks every proxy change as it happens and fails the test at once on an
  // inconsistency.
  QAbstractItemModelTester proxyTester(container().proxy(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto shownLabels = [&] {
    QString labels;
    for (int row = 0; row < container().proxy()->rowCount(); ++row) {
      labels += container().proxy()->index(row, kColVolume).data().toString();
    }
    return labels;
  };
  Add("A");
  CatalogItem& b = Add("B");
  Add("C");
  CatalogItem& d = Add("D");
  b.hidden = d.hidden = true;
  catalog().NotifyRepaint();
  EXPECT_EQ(shownLabels(), QStringLiteral("AC"));
  Dispatch(1407);  // reverse order
  // The full order reversed is D, C, B, A; with B and D out, C then A.
  EXPECT_EQ(shownLabels(), QStringLiteral("CA"));
  // Add sorts into the current, reversed order, so E comes first.
  Add("E");
  EXPECT_EQ(shownLabels(), QStringLiteral("ECA"));
  // B was hidden, so its removal changes no shown row.
  catalog().RemoveItem(b);
  EXPECT_EQ(shownLabels(), QStringLiteral("ECA"));
  d.hidden = false;
  catalog().NotifyRepaint();
  EXPECT_EQ(shownLabels(), QStringLiteral("EDCA"));
  d.hidden = true;
  catalog().NotifyRepaint();
  // D hidden again and the order back to ascending: A, C, E.
  Dispatch(1407);
  EXPECT_EQ(shownLabels(), QStringLiteral("ACE"));
  catalog().RemoveItem(d);
  // D removed while hidden; F sorts last in ascending order.
  Add("F");
  EXPECT_EQ(shownLabels(), QStringLiteral("ACEF"));
}

TEST_F(VolumeViewTest, ModelStaysConsistentThroughAppendRemoveSortAndClear) {
  QAbstractItemModelTester tester(container().model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester proxyTester(container().proxy(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  // B is added first but sorts between A and C, to row 1.
  CatalogItem& b = Add("B");
  Add("A");
  Add("C");
  EXPECT_EQ(Index(b, 0).row(), 1);
  // Reversed, C is at row 0, and Index still finds B by its item.
  Dispatch(1407);
  EXPECT_EQ(Index(b, 0).data().toString(), QStringLiteral("B"));
  EXPECT_EQ(container().proxy()->index(0, 0).data().toString(), QStringLiteral("C"));
  catalog().RemoveItem(b);
  EXPECT_EQ(container().proxy()->rowCount(), 2);
  catalog().ClearCatalog();
  EXPECT_EQ(container().proxy()->rowCount(), 0);
}

TEST_F(VolumeViewTest, ALoadShowsItsSortWithTheResetAndLaterSortsKeepTheCurrentRow) {
  QAbstractItemModelTester proxyTester(container().proxy(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy layouts(container().proxy(), &QAbstractItemModel::layoutChanged);
  // What a load does: appends in a bulk change, then repaints and sorts.
  catalog().BeginBulkChange();
  catalog().AppendItem(MakeVolume("C"));
  CatalogItem& a = catalog().AppendItem(MakeVolume("A"));
  CatalogItem& b = catalog().AppendItem(MakeVolume("B"));
  catalog().EndBulkChange();
  catalog().NotifyRepaint();
  catalog().SortVolumes();
  // No layout change: it would hide the other pane's columns anew and paint the rows twice.
  EXPECT_EQ(layouts.count(), 0);
  EXPECT_EQ(container().proxy()->index(0, 0).data().toString(), QStringLiteral("A"));
  EXPECT_EQ(container().proxy()->index(2, 0).data().toString(), QStringLiteral("C"));
  // The split still holds after the load: the used column hidden on the left, shown on the right.
  for (QTableView* pane : {container().detailsView()->left(), container().detailsView()->right()}) {
    EXPECT_EQ(pane->isColumnHidden(kColUsed), pane == container().detailsView()->left());
  }

  // Once the views have run, a sort is a layout change that keeps the current row.
  ProcessEvents();
  // B becomes current; after the reverse sort (C, B, A) the current index still points at B and A
  // is at row 2.
  container().selectionModel()->setCurrentIndex(Index(b, 0), QItemSelectionModel::NoUpdate);
  Dispatch(1407);
  EXPECT_EQ(layouts.count(), 1);
  EXPECT_EQ(container().selectionModel()->currentIndex(), Index(b, 0));
  EXPECT_EQ(Index(a, 0).row(), 2);
}

TEST_F(VolumeViewTest, ViewsShareOneSelectionAndTheDetailsViewIsSplit) {
  CatalogItem& a = Add("A");
  auto* details = container().detailsView();
  Dispatch(1211);
  EXPECT_EQ(details->left()->selectionModel(), container().selectionModel());
  EXPECT_EQ(details->right()->selectionModel(), container().selectionModel());
  EXPECT_EQ(container().listView()->selectionModel(), container().selectionModel());
  for (int c = 0; c < kVolumeColumnCount; ++c) {
    // The left pane shows the columns up to the description, the right one the rest, so each
    // column shows in one pane only.
    EXPECT_EQ(details->left()->isColumnHidden(c), c > kColDescription) << c;
    EXPECT_EQ(details->right()->isColumnHidden(c), c <= kColDescription) << c;
  }
  const QStringList titles = {
      QStringLiteral("Volume:"), QStringLiteral("Description:"), QStringLiteral("Type:"),
      QStringLiteral("Group:"),  QStringLiteral("Used:"),        QStringLiteral("Free:"),
      QStringLiteral("Files:"),  QStringLiteral("Date:"),        QStringLiteral("Floppy:")};
  for (int c = 0; c < kVolumeColumnCount; ++c) {
    EXPECT_EQ(container().model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
              titles[c]);
  }
  // Numbers are right-aligned through the model's alignment role.
  EXPECT_EQ(Index(a, kColUsed).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  // Enter on a volume opens its window once; again, the same window comes back.
  emit container().volumeEntered(a);
  FilesWindow* first = FilesWindow::Of(a);
  ASSERT_NE(first, nullptr);
  // Minimized, then Enter again: the same window is restored, not a second one.
  first->showMinimized();
  emit container().volumeEntered(a);
  EXPECT_EQ(FilesWindow::Of(a), first);
  EXPECT_FALSE(first->isMinimized());
}

// The icon, name and text views: each label whole; the icon where the view shows icons.
TEST_F(VolumeViewTest, ListViewsShowWholeLabelsAndTheirIcons) {
  // The views are shown with a short label first; longer ones come later, as diskettes are read.
  Add("I");
  Dispatch(kCmdViewText);
  ProcessEvents();
  // The last row is short: a view that sizes every item like one row (the last) cuts the others.
  const std::vector<std::string> labels = {"WWWWWWWWWWW", "BACKUP01", "MMMMMMMMMMM", "ZZ"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    VolumeEntry v = MakeVolume(labels[i]);
    v.floppyClass = static_cast<FloppyClass>(i % 5);  // 3.5- and 5.25-inch pictures
    catalog().AppendItem(std::move(v));
  }
  catalog().SortVolumes();
  QListView* list = container().listView();
  for (const int view : {kCmdViewText, kCmdViewIcon, kCmdViewName}) {
    SCOPED_TRACE(view);
    Dispatch(view);
    ProcessEvents();
    // Only the text view leaves the icon out of the delegate's painting, though the model gives an
    // icon in every view.
    const bool icons = view != kCmdViewText;
    EXPECT_EQ(static_cast<TextDelegate*>(list->itemDelegate())->showsIcons(), icons);
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < container().proxy()->rowCount(); ++row) {
      const QModelIndex index = container().proxy()->index(row, kColVolume);
      const QString text = index.data().toString();
      SCOPED_TRACE(text.toStdString());
      EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull());
      const QRect r = list->visualRect(index);
      int wanted = metrics.horizontalAdvance(text);
      // In the name view the icon sits beside the text, so the width must hold both.
      if (view == kCmdViewName) wanted += list->iconSize().width();
      EXPECT_GE(r.width(), wanted);
      if (view == kCmdViewIcon) {
        // In the icon view the text goes under the icon, so the height must hold both.
        EXPECT_GE(r.height(), list->iconSize().height() + metrics.height());
      }
    }
  }
}

// Columns fit the widest text their fields hold, in the main window and a files window.
TEST_F(VolumeViewTest, ColumnsFitTheirFieldsWidestText) {
  // Every field filled to its widest: 11 W's in the label, seven-letter type and group, and
  // 4294967295, the largest 32-bit size.
  VolumeEntry v = MakeVolume("WWWWWWWWWWW");
  v.type.Assign("DOCUMEN");
  v.group.Assign("WWWWWWW");
  v.used = 4294967295u;
  v.fileList[0].name.Assign("WWWWWWWW.WWW");
  v.fileList[0].size = 4294967295u;
  CatalogItem& item = catalog().AppendItem(std::move(v));
  FilesWindow* files = FilesWindow::OpenFilesWindow(catalog(), &item);
  struct Case {
    QTableView* pane;
    QModelIndex index;
  };
  SplitDetailsView* details = container().detailsView();
  const std::vector<Case> cases = {
      {details->left(), Index(item, kColVolume)},
      {details->right(), Index(item, kColType)},
      {details->right(), Index(item, kColGroup)},
      {details->right(), Index(item, kColUsed)},
      {details->right(), Index(item, kColDate)},
      {files->view()->left(), files->model()->index(0, kFileColName)},
      {files->view()->right(), files->model()->index(0, kFileColSize)},
      {files->view()->right(), files->model()->index(0, kFileColVolume)},
  };
  for (const Case& c : cases) {
    const QString text = c.index.data().toString();
    SCOPED_TRACE(text.toStdString());
    // 8 pixels of margin beyond the text width.
    EXPECT_GE(c.pane->columnWidth(c.index.column()),
              QFontMetrics(c.pane->font()).horizontalAdvance(text) + 8);
  }
}

// Tab and Shift+Tab walk the toolbar and the shown view and come back; no tag changes on the way.
TEST_F(VolumeViewTest, TabMovesTheFocusAndNeverTags) {
  CatalogItem& a = Add("A");
  Add("B");
  CatalogItem& c = Add("C");
  Select(a, QItemSelectionModel::Select);
  Select(c, QItemSelectionModel::Select);
  window->activateWindow();
  QApplication::setActiveWindow(window);
  // The first toolbar button, 2002, starts and ends each round of Tab presses.
  auto* first = Control<QWidget>(&dialog(), 2002);
  for (const int view : {kCmdViewDetail, kCmdViewIcon}) {
    SCOPED_TRACE(view);
    Dispatch(view);
    ProcessEvents();
    for (const bool backwards : {false, true}) {
      first->setFocus(Qt::OtherFocusReason);
      ProcessEvents();
      std::vector<std::string> visited;
      // At most 20 steps; the loop ends early once focus comes back to the first button.
      for (int step = 0; step < 20; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == first) break;
        visited.push_back(now->objectName().toStdString());
      }
      EXPECT_EQ(QApplication::focusWidget(), first) << "Tab did not come back to the toolbar";
      const auto seen = [&](const char* name) {
        return std::find(visited.begin(), visited.end(), name) != visited.end();
      };
      // The tour passes the second (2003) and last (2013) toolbar buttons and the shown view's
      // widgets.
      EXPECT_TRUE(seen("2003") && seen("2013"));
      if (view == kCmdViewDetail) {
        EXPECT_TRUE(seen("leftPane") && seen("rightPane"));
      } else {
        EXPECT_TRUE(seen("volumeList"));
      }
      // Focus passing through the views leaves A and C the only tagged volumes.
      EXPECT_EQ(catalog().stats().disksTagged, 2);
      EXPECT_TRUE(a.tagged && c.tagged);
    }
  }
}

// The end of a type or group edit adds the volume's name, as it now stands, to its list: after
// Enter the new name, after Esc the old one.
TEST_F(VolumeViewTest, TypeAndGroupEditsFeedTheNameListsWhetherTakenOrNot) {
  VolumeEntry v = MakeVolume("VOL");
  v.type.Assign("GAMES");
  v.group.Assign("HOME");
  CatalogItem& item = catalog().AppendItem(std::move(v));
  // Opens the cell's editor in the right pane, types OTHER and ends the edit with the given key;
  // events run so the edit's end is handled.
  const auto edit = [&](int column, Qt::Key key) {
    QTableView* pane = container().detailsView()->right();
    const QModelIndex index = Index(item, column);
    pane->setCurrentIndex(index);
    pane->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(pane->indexWidget(index));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("OTHER"));
    QTest::keyClick(editor, key);
    ProcessEvents();
  };
  edit(kColType, Qt::Key_Escape);
  edit(kColGroup, Qt::Key_Escape);
  EXPECT_EQ(item.volume.type.view(), "GAMES");
  // After Esc, each list holds only the unchanged name, GAMES and HOME, and nothing of OTHER.
  ASSERT_EQ(catalog().typeNames().names().size(), 1u);
  EXPECT_EQ(catalog().typeNames().names()[0].view(), "GAMES");
  ASSERT_EQ(catalog().groupNames().names().size(), 1u);
  EXPECT_EQ(catalog().groupNames().names()[0].view(), "HOME");
  EXPECT_FALSE(catalog().IsModified());

  edit(kColType, Qt::Key_Return);
  EXPECT_EQ(item.volume.type.view(), "OTHER");
  // Return takes OTHER; it is added after GAMES, and the catalog is modified.
  ASSERT_EQ(catalog().typeNames().names().size(), 2u);
  EXPECT_EQ(catalog().typeNames().names()[1].view(), "OTHER");
  EXPECT_TRUE(catalog().IsModified());
}

// Label editors take only what a diskette's label can hold, as it is typed.
TEST_F(VolumeViewTest, LabelEditorsRefuseWhatTheDisketteCannotHold) {
  CatalogItem& item = Add("VOL");
  struct Case {
    QString text;
    bool taken;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("GAMES 01"), true},
      {QStringLiteral("lower"), true},
      {QString(), true},
      {QStringLiteral(" LEAD"), false},
      {QStringLiteral("A.B"), false},
      {QStringLiteral("A*"), false},
      {QString::fromUtf8("ÄRGER"), false},  // byte 0x8E in the catalog's code page
      {QStringLiteral("ABCDEFGHIJKL"), false},
  };
  // The left pane's delegate edits the volume column, which the left pane shows.
  TextDelegate* delegate = container().detailsView()->leftDelegate();
  QWidget parent;
  std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, {}, Index(item, kColVolume)));
  auto* edit = qobject_cast<QLineEdit*>(editor.get());
  ASSERT_NE(edit, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QString text = c.text;
    int pos = 0;
    // Lower case and an empty label pass; a leading space, a dot, an asterisk, a character outside
    // what a label holds, and 12 characters are refused.
    EXPECT_EQ(edit->validator()->validate(text, pos) == QValidator::Acceptable, c.taken);
    // The model refuses them too, whatever way a text comes.
    if (!c.taken) {
      EXPECT_FALSE(Edit(item, kColVolume, c.text));
    }
  }
}

}  // namespace
}  // namespace torvik::testing
