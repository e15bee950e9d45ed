/*
 * Builds the Delete Entry, Disk-Filter and Find Files dialogs on TemplateDialog. Each constructor
 * fills the controls the template builder has already made, and each OnCommand override reads them
 * back only on OK, hands the result to a catalog operation, then closes with that id. The helpers
 * find controls by template id and turn a missing control into false, an empty string or zero.
 * Delete Entry swaps the default list box for a QListView through a factory, backs it with
 * LabelListModel and reads the selection back as one flag per row. Text is shown through
 * FromCodePage and read back as code page bytes cut to each field's width.
 */
#include "ui/dialogs/catalog_dialogs.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <array>
#include <string_view>

#include "ui/codepage.h"
#include "ui/dialogs/control_text.h"
#include "ui/dialogs/spin_master.h"
#include "ui/resources/dialog_templates.h"

namespace torvik {

namespace {

// Upper limit of the used, free and files spin boxes; used and free are in KB and TakeCriteria
// multiplies them by 1024, so 20000000 KB becomes 20480000000 bytes, which needs the 64-bit
// threshold.
constexpr int kUsedKbMax = 20000000;

// A missing control reads as unchecked, so a template without that id gives false.
bool IsChecked(QWidget* dialog, int id) {
  auto* button = Control<QAbstractButton>(dialog, id);
  return button != nullptr && button->isChecked();
}

void Check(QWidget* dialog, int id, bool on) {
  if (auto* button = Control<QAbstractButton>(dialog, id)) button->setChecked(on);
}

// Empty when no entry field has this id; otherwise the code page bytes, cut to maxBytes (11 for
// the volume text).
std::string LineText(QWidget* dialog, int id, std::size_t maxBytes) {
  auto* edit = Control<QLineEdit>(dialog, id);
  return edit != nullptr ? ControlBytes(edit->text(), maxBytes) : std::string();
}

std::string ComboText(QWidget* dialog, int id, std::size_t maxBytes) {
  auto* combo = Control<QComboBox>(dialog, id);
  return combo != nullptr ? ControlBytes(combo->currentText(), maxBytes) : std::string();
}

// Gives 0 when there is no spin box with this id.
int SpinValue(QWidget* dialog, int id) {
  auto* spin = Control<QSpinBox>(dialog, id);
  return spin != nullptr ? QuerySpinValue(spin) : 0;
}

// The limits go first because a QSpinBox clamps setValue to its current range: a year such as 1995
// set against the default 0..99 range would become 99.
void SetupSpin(QWidget* dialog, int id, int lower, int upper, int value) {
  auto* spin = Control<QSpinBox>(dialog, id);
  if (spin == nullptr) return;
  SetSpinLimits(spin, lower, upper);
  spin->setValue(value);
}

}  // namespace

// ---- Delete Entry ---------------------------------------------------------------------------

// The entries over the labels' own bytes, each converted only when the list shows it: a list
// widget made an item and a string for each of up to a hundred thousand entries before the dialog
// could appear, and as much again to hand the selection back.
class LabelListModel : public QAbstractListModel {
 public:
  // The labels are moved in; the parent owns the model, which in DeleteEntryDialog is the list
  // view.
  LabelListModel(std::vector<FixedText<11>> labels, QObject* parent)
      : QAbstractListModel(parent), labels_(std::move(labels)) {}
  // A flat list: only the invalid root has rows.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(labels_.size());
  }
  // Only the display role is answered, and each label is converted only when the view asks for
  // that row.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return FromCodePage(labels_[static_cast<std::size_t>(index.row())].view());
  }
  // The row's catalog bytes, unconverted, as DeleteSelectedVolumes receives them.
  std::string label(std::size_t row) const { return labels_[row].str(); }

 private:
  std::vector<FixedText<11>> labels_;
};

namespace {

// Id of the list box in the Delete Entry template, the one row the factory replaces.
constexpr int kEntryList = 2101;

// Returning nullptr for every other row makes the builder create its default control there.
QWidget* MakeEntryList(const ControlTemplate& row, QWidget* parent) {
  if (row.id != kEntryList) return nullptr;
  auto* list = new QListView(parent);
  SetUpListBox(list, row);
  return list;
}

// The rows of the selection, each once, in list order.
std::vector<bool> SelectedRows(const QListView* list, std::size_t rows) {
  std::vector<bool> selected(rows);
  for (const QItemSelectionRange& range : list->selectionModel()->selection()) {
    for (int row = std::max(range.top(), 0);
         row <= range.bottom() && static_cast<std::size_t>(row) < rows; ++row) {
      selected[static_cast<std::size_t>(row)] = true;
    }
  }
  return selected;
}

}  // namespace

// Only tagged items give a label, in catalog order, so row n is the n-th tagged volume.
// PrefetchItem is asked for the item kPrefetchRows ahead of the one being read.
DeleteEntryDialog::DeleteEntryDialog(Catalog& catalog, Presenter& presenter, QWidget* parent)
    : TemplateDialog(DeleteEntryTemplate(), parent, MakeEntryList),
      catalog_(catalog),
      presenter_(presenter) {
  auto* list = Control<QListView>(this, kEntryList);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  std::vector<FixedText<11>> labels;
  const auto& items = catalog_.items();
  for (std::size_t row = 0; row < items.size(); ++row) {
    PrefetchItem(items, row + kPrefetchRows);
    const auto& item = items[row];
    if (item->tagged) labels.push_back(item->volume.label);
  }
  // The list owns the model; entries_ is only a pointer to it.
  entries_ = new LabelListModel(std::move(labels), list);
  list->setModel(entries_);
  // One selection of every row, not one per entry.
  list->selectAll();
}

// True when no row is unselected, which also holds with no rows at all, so an empty list takes the
// DeleteTaggedVolumes path on OK.
bool DeleteEntryDialog::AllSelected() const {
  const auto* list = Control<QListView>(const_cast<DeleteEntryDialog*>(this), kEntryList);
  const auto rows = static_cast<std::size_t>(entries_->rowCount({}));
  const std::vector<bool> selected = SelectedRows(list, rows);
  return std::find(selected.begin(), selected.end(), false) == selected.end();
}

// The flags are walked in row order, so labels come out in list order whatever order the ranges
// were selected in.
std::vector<std::string> DeleteEntryDialog::SelectedLabels() const {
  const auto* list = Control<QListView>(const_cast<DeleteEntryDialog*>(this), kEntryList);
  const auto rows = static_cast<std::size_t>(entries_->rowCount({}));
  const std::vector<bool> selected = SelectedRows(list, rows);
  std::vector<std::string> labels;
  for (std::size_t row = 0; row < rows; ++row) {
    if (selected[row]) labels.push_back(entries_->label(row));
  }
  return labels;
}

// Ids other than OK and Cancel are ignored and the dialog stays open.
void DeleteEntryDialog::OnCommand(int id) {
  if (id == kDidOk) {
    // With every entry selected, every tagged volume goes, since the entries are their labels.
    if (AllSelected()) {
      DeleteTaggedVolumes(catalog_, presenter_);
    } else {
      DeleteSelectedVolumes(catalog_, presenter_, SelectedLabels());
    }
    done(kDidOk);
  } else if (id == kDidCancel) {
    done(kDidCancel);
  }
}

// ---- Disk-Filter ----------------------------------------------------------------------------

DiskFilterDialog::DiskFilterDialog(Catalog& catalog, FilterCriteria& criteria,
                                   const CatalogDate& today, QWidget* parent)
    : TemplateDialog(DiskFilterTemplate(), parent), catalog_(catalog), criteria_(criteria) {
  // 2301 is the volume text and 2319 the description.
  RefuseForeignCharacters(Control<QLineEdit>(this, 2301));
  RefuseForeignCharacters(Control<QLineEdit>(this, 2319));
  auto* type = Control<QComboBox>(this, 2302);
  auto* group = Control<QComboBox>(this, 2303);
  // For a non-editable combo box this does nothing, since it has no line edit.
  RefuseForeignCharacters(type);
  RefuseForeignCharacters(group);
  for (const auto& name : catalog_.typeNames().names()) type->addItem(FromCodePage(name.view()));
  for (const auto& name : catalog_.groupNames().names()) group->addItem(FromCodePage(name.view()));
  // Editable combo boxes start with an empty entry, as the template has it.
  type->setCurrentIndex(-1);
  group->setCurrentIndex(-1);

  auto* floppy = Control<QListWidget>(this, 2320);
  // Rows 0..4 are added in class order, because TakeCriteria reads the selected row number back as
  // the floppy class.
  for (FloppyClass c = 0; c <= 4; ++c) floppy->addItem(QString::fromLatin1(FloppyText(c)));

  // The "more" boxes of used (2305), free (2308) and files (2311) and the "before" box (2316)
  // start checked.
  Check(this, 2305, true);
  Check(this, 2308, true);
  Check(this, 2311, true);
  Check(this, 2316, true);

  // The three thresholds run from 0 to kUsedKbMax and start at 0; acceleration makes the wide
  // range usable.
  for (int id : {2304, 2307, 2310}) {
    SetupSpin(this, id, 0, kUsedKbMax, 0);
    Control<QSpinBox>(this, id)->setAccelerated(true);
  }
  // The date starts at today; the day allows 1..31 whatever the month.
  SetupSpin(this, 2313, 1, 31, today.day);
  SetupSpin(this, 2314, 1, 12, today.month);
  SetupSpin(this, 2315, 1980, 2100, today.year);

  // The year box is given to the SpinMaster, with day and month added as its servants;
  // dateSpinMaster hands it out.
  auto* year = Control<QSpinBox>(this, 2315);
  year->setAccelerated(true);
  dateMaster_ = new SpinMaster(year);
  dateMaster_->AddServant(Control<QSpinBox>(this, 2313));
  dateMaster_->AddServant(Control<QSpinBox>(this, 2314));
}

FilterCriteria DiskFilterDialog::TakeCriteria() const {
  // The control helpers take a non-const QWidget*; the controls are only read.
  auto* self = const_cast<DiskFilterDialog*>(this);
  FilterCriteria c{};  // cleared to zeros first
  c.SetVolumeText(LineText(self, 2301, 11));
  c.description.Assign(LineText(self, 2319, 50));
  c.type.Assign(ComboText(self, 2302, 8));
  c.group.Assign(ComboText(self, 2303, 8));
  // A spin value of 3 KB gives a threshold of 3072 bytes.
  c.usedThreshold = static_cast<uint64_t>(SpinValue(self, 2304)) * 1024u;
  c.usedMore = IsChecked(self, 2305);
  c.freeThreshold = static_cast<uint64_t>(SpinValue(self, 2307)) * 1024u;
  c.freeMore = IsChecked(self, 2308);
  c.filesThreshold = static_cast<uint32_t>(SpinValue(self, 2310));
  c.filesMore = IsChecked(self, 2311);
  c.date.day = static_cast<uint8_t>(SpinValue(self, 2313));
  c.date.month = static_cast<uint8_t>(SpinValue(self, 2314));
  c.date.year = static_cast<uint16_t>(SpinValue(self, 2315));
  c.before = IsChecked(self, 2316);
  c.after = IsChecked(self, 2317);
  // The first selected row is the floppy class, e.g. row 2 gives 2; with no selection the class is
  // -1.
  const auto selected = Control<QListWidget>(self, 2320)->selectedItems();
  c.floppy = selected.isEmpty()
                 ? int16_t{-1}
                 : static_cast<int16_t>(Control<QListWidget>(self, 2320)->row(selected.first()));
  return c;
}

void DiskFilterDialog::OnCommand(int id) {
  if (id == kDidOk) {
    // criteria_ is written before the filter runs, so the caller keeps what was applied; Cancel
    // leaves it unchanged.
    criteria_ = TakeCriteria();
    ApplyDiskFilter(catalog_, criteria_);
    done(kDidOk);
  } else if (id == kDidCancel) {
    done(kDidCancel);
  }
}

// ---- Find Files -----------------------------------------------------------------------------

namespace {
// Check boxes and radio buttons 2502..2508 in the order of the options' fields.
constexpr std::array<int, 7> kFindButtons = {2502, 2503, 2504, 2505, 2506, 2507, 2508};
}  // namespace

FindFilesDialog::FindFilesDialog(Catalog& catalog, FindOptions& options, Presenter& presenter,
                                 FindResultsUi& results, QWidget* parent)
    : TemplateDialog(FindFilesTemplate(), parent),
      catalog_(catalog),
      options_(options),
      presenter_(presenter),
      results_(results) {
  RefuseForeignCharacters(Control<QLineEdit>(this, 2501));
  ShowOptions(options_);
}

// The first three states are the exclusive radio buttons (all, visible, selected), so only the
// true one of them is checked and that clears the others; checking 2503 clears 2502.
void FindFilesDialog::ShowOptions(const FindOptions& options) {
  Control<QLineEdit>(this, 2501)->setText(FromCodePage(options.text.view()));
  // The order must match kFindButtons, one state per button.
  const std::array<bool, 7> states = {options.all,          options.visible,   options.selected,
                                      options.filename,     options.directory, options.description,
                                      options.caseSensitive};
  for (std::size_t i = 0; i < kFindButtons.size(); ++i) {
    // An exclusive radio button cannot be cleared directly; checking its partner clears it.
    if (states[i] || i >= 3) Check(this, kFindButtons[i], states[i]);
  }
}

// Read in the same order as ShowOptions writes; the text is cut to 50 bytes.
FindOptions FindFilesDialog::ReadOptions() const {
  auto* self = const_cast<FindFilesDialog*>(this);
  FindOptions o;
  o.text.Assign(LineText(self, 2501, 50));
  o.all = IsChecked(self, 2502);
  o.visible = IsChecked(self, 2503);
  o.selected = IsChecked(self, 2504);
  o.filename = IsChecked(self, 2505);
  o.directory = IsChecked(self, 2506);
  o.description = IsChecked(self, 2507);
  o.caseSensitive = IsChecked(self, 2508);
  return o;
}

void FindFilesDialog::OnCommand(int id) {
  if (id == kDidOk) {
    // options_ is stored before the search runs, so the search and the next opening of the dialog
    // see the same options.
    options_ = ReadOptions();
    FindFiles(catalog_, options_, presenter_, results_);
    done(kDidOk);
  } else if (id == kDidCancel) {
    done(kDidCancel);
  }
}

}  // namespace torvik
