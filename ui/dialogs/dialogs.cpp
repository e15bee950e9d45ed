/*
 * Each command's entry function builds one modal dialog from the shared DialogContext and runs it
 * through ExecDialog, which hands the dialog to a test hook when one is set and calls its exec()
 * otherwise. RunDeleteDialog opens nothing unless the catalog counts a tagged volume.
 */
#include "ui/dialogs/dialogs.h"

#include <utility>

#include "ui/dialog_template.h"
#include "ui/dialogs/catalog_dialogs.h"
#include "ui/dialogs/volume_dialogs.h"

namespace torvik {

namespace {
std::function<int(TemplateDialog&)>& ExecHook() {
  static std::function<int(TemplateDialog&)> hook;
  return hook;
}
}  // namespace

int ExecDialog(TemplateDialog& dialog) {
  // An empty std::function tests false, so setting the hook to an empty function brings back the
  // real modal loop.
  if (ExecHook()) return ExecHook()(dialog);
  return dialog.exec();
}

void SetDialogExecHookForTesting(std::function<int(TemplateDialog&)> hook) {
  ExecHook() = std::move(hook);
}

void RunDeleteDialog(DialogContext& context) {
  // Only when at least one volume is tagged (the counters follow every tag).
  if (context.catalog.stats().disksTagged <= 0) return;
  DeleteEntryDialog dialog(context.catalog, context.presenter, context.owner);
  ExecDialog(dialog);
}

void RunDiskFilterDialog(DialogContext& context) {
  DiskFilterDialog dialog(context.catalog, context.filterCriteria, context.services.Today(),
                          context.owner);
  ExecDialog(dialog);
}

void RunFindFilesDialog(DialogContext& context) {
  FindFilesDialog dialog(context.catalog, context.findOptions, context.presenter,
                         context.findResults, context.owner);
  ExecDialog(dialog);
}

void RunReadDiskDialog(DialogContext& context) {
  ReadDiskDialog dialog(context, context.owner);
  ExecDialog(dialog);
}

}  // namespace torvik
