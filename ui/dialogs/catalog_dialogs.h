#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/disk_filter.h"
#include "catalog/file_search.h"
#include "catalog/presenter.h"
#include "catalog/volume_deletion.h"
#include "ui/dialog_template.h"

class QSpinBox;

namespace torvik {

class SpinMaster;

class LabelListModel;

// Delete Entry (2100): the labels of the tagged volumes, all selected; OK deletes those whose
// label is still selected.
class DeleteEntryDialog : public TemplateDialog {
 public:
  DeleteEntryDialog(Catalog& catalog, Presenter& presenter, QWidget* parent = nullptr);
  // The labels of the entries still selected, in list order.
  std::vector<std::string> SelectedLabels() const;

 protected:
  void OnCommand(int id) override;

 private:
  // Whether every entry is still selected.
  bool AllSelected() const;

  Catalog& catalog_;
  Presenter& presenter_;
  LabelListModel* entries_;  // owned by the list
};

// Disk-Filter (2300). Always opens with the default values; OK takes the criteria from the
// controls and applies the filter.
class DiskFilterDialog : public TemplateDialog {
 public:
  DiskFilterDialog(Catalog& catalog, FilterCriteria& criteria, const CatalogDate& today,
                   QWidget* parent = nullptr);
  // The criteria as the controls hold them, taken in the order of the filter's fields.
  FilterCriteria TakeCriteria() const;
  SpinMaster* dateSpinMaster() const { return dateMaster_; }

 protected:
  void OnCommand(int id) override;

 private:
  Catalog& catalog_;
  FilterCriteria& criteria_;
  SpinMaster* dateMaster_ = nullptr;
};

// Find Files (2500): shows the stored options; OK stores them and runs the search while the
// dialog is still open.
class FindFilesDialog : public TemplateDialog {
 public:
  FindFilesDialog(Catalog& catalog, FindOptions& options, Presenter& presenter,
                  FindResultsUi& results, QWidget* parent = nullptr);
  void ShowOptions(const FindOptions& options);
  FindOptions ReadOptions() const;

 protected:
  void OnCommand(int id) override;

 private:
  Catalog& catalog_;
  FindOptions& options_;
  Presenter& presenter_;
  FindResultsUi& results_;
};

}  // namespace torvik
