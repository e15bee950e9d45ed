#pragma once

#include <functional>

#include "acquisition/add_volume.h"
#include "acquisition/system_services.h"
#include "acquisition/volume_label.h"
#include "catalog/catalog.h"
#include "catalog/disk_filter.h"
#include "catalog/file_search.h"
#include "catalog/presenter.h"

class QWidget;

namespace torvik {

// What the dialogs of the catalog and the volumes read and change. The shell owns all of it for
// the whole run and hands the same context to every entry function below.
struct DialogContext {
  Catalog& catalog;
  Presenter& presenter;
  SystemServices& services;  // drives, label writes, today's date
  FilterCriteria& filterCriteria;
  FindOptions& findOptions;
  AutoLabelSettings& autoLabel;
  const bool& autoTypeGroup;  // read when a diskette is read, so a toggle takes effect at once
  FindResultsUi& findResults;
  QWidget* owner = nullptr;       // the MainDialog: owner of the dialogs
  QWidget* mainWindow = nullptr;  // the MainWindow: owner of Volume exists
  // Called after every reading of a drive, so no drive stays held between diskettes.
  std::function<void()> readingDone;
};

class TemplateDialog;

// Runs a modal dialog of this folder and returns its result. Tests replace the modal loop with a
// hook that works the dialog's controls and returns a result (an empty hook restores exec()).
int ExecDialog(TemplateDialog& dialog);
void SetDialogExecHookForTesting(std::function<int(TemplateDialog&)> hook);

// Command 2008: Delete Entry (2100) when at least one volume is tagged; nothing otherwise.
void RunDeleteDialog(DialogContext& context);
// Command 2009: Disk-Filter (2300); OK applies the filter, Cancel changes nothing.
void RunDiskFilterDialog(DialogContext& context);
// Command 2011: Find Files (2500); OK stores the options and searches while the dialog is open.
void RunFindFilesDialog(DialogContext& context);
// Command 2007: Read Disk (2450), open until Cancel; reads diskettes through AddVolume.
void RunReadDiskDialog(DialogContext& context);

}  // namespace torvik
