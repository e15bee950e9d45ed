#include "ui/dialogs/dialogs.h"

#include <utility>

#include "storage/description_io.h"
#include "storage/document_commands.h"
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
  if (ExecHook()) return ExecHook()(dialog);
  return dialog.exec();
}

void SetDialogExecHookForTesting(std::function<int(TemplateDialog&)> hook) {
  ExecHook() = std::move(hook);
}

void RunDeleteDialog(DialogContext& context) {
  bool anyTagged = false;
  for (const auto& item : context.catalog.items()) anyTagged = anyTagged || item->tagged;
  if (!anyTagged) return;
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

namespace {
DocumentContext DocumentsOf(DialogContext& context) {
  return {context.catalog, context.presenter, context.documentUi};
}
}  // namespace

void RunNewCatalog(DialogContext& context) {
  DocumentContext doc = DocumentsOf(context);
  NewCatalog(doc);
}

void RunOpenCatalog(DialogContext& context) {
  DocumentContext doc = DocumentsOf(context);
  OpenCatalog(doc);
}

void RunSaveCatalog(DialogContext& context) {
  DocumentContext doc = DocumentsOf(context);
  SaveCatalog(doc);
}

void RunSaveCatalogAs(DialogContext& context) {
  DocumentContext doc = DocumentsOf(context);
  SaveCatalogAs(doc);
}

void RunExitProgram(DialogContext& context) {
  DocumentContext doc = DocumentsOf(context);
  ExitProgram(doc);
}

void RunImportDescriptions(DialogContext& context) {
  ImportDescriptions(context.catalog, context.presenter, context.documentUi);
}

void RunExportDescriptions(DialogContext& context) {
  ExportDescriptions(context.catalog, context.presenter, context.documentUi);
}

}  // namespace torvik
