#include "storage/document_commands.h"

#include <string>

#include "storage/catalog_file.h"

namespace torvik {

namespace {

constexpr std::string_view kCatalogPattern = "*.cat";

std::string Title(std::string_view name) {
  std::string title(kProductTitle);
  title += " : ";
  title += name;
  return title;
}

std::string TooLongText(std::string_view verb, std::string_view path) {
  return std::string(verb) + " " + std::string(path) + ": the path is longer than " +
         std::to_string(kMaxPathBytes) + " characters";
}

// Answers the reader's calls with the BusyBox, the window title and the warnings.
class OpenProgress : public ReadProgress {
 public:
  OpenProgress(DocumentContext& doc, const std::string& path) : doc_(doc), path_(path) {}

  void Accepted() override {
    doc_.catalog.SetPath(path_);
    doc_.catalog.SetUntitled(false);
    doc_.presenter.ShowBusy(std::string(kLoadingText) + path_);
    doc_.ui.SetWindowTitle(Title(TitleFileName(path_)));
  }
  void VolumeRead(std::string_view label) override {
    // One text buffer for the whole load, its fixed start written once: this runs for every
    // volume.
    if (prefix_ == 0) {
      text_.assign(kLoadingText).append(path_).append(" , Volume: ");
      prefix_ = text_.size();
    }
    text_.resize(prefix_);
    text_.append(label);
    doc_.presenter.ShowBusy(text_);
  }
  void Warning(std::string_view text) override {
    doc_.presenter.ShowMessage(text, "Attention", MessageStyle::kInfoOk);
  }
  void Done() override { doc_.presenter.HideBusy(); }

 private:
  static constexpr std::string_view kLoadingText = "loading data from file: ";
  DocumentContext& doc_;
  const std::string& path_;
  std::string text_;
  std::size_t prefix_ = 0;
};

}  // namespace

std::string_view TitleFileName(std::string_view path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string_view::npos) cut = path.rfind('\\');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

InPlaceQuestion AskInPlace(Presenter& presenter) {
  return [&presenter](std::string_view question) {
    return presenter.ShowMessage(question, "Information", MessageStyle::kQueryYesNo) == kMbidYes;
  };
}

bool AskToSave(DocumentContext& doc, std::string_view question) {
  if (!doc.catalog.IsModified()) return true;
  switch (doc.presenter.ShowMessage(question, "Information", MessageStyle::kQueryYesNoCancel)) {
    case kMbidYes:
      return SaveCatalog(doc) != SaveOutcome::kFailed;
    case kMbidNo:
      return true;
    default:
      return false;
  }
}

bool NewCatalog(DocumentContext& doc) {
  if (!AskToSave(doc, kAskSaveText)) return false;
  doc.presenter.ShowBusy("removing all entrys");
  doc.catalog.ClearCatalog();
  doc.ui.SetWindowTitle(Title("noname"));
  doc.presenter.HideBusy();
  return true;
}

void OpenCatalog(DocumentContext& doc) {
  const std::optional<std::string> chosen = doc.ui.ChooseOpenFile(kCatalogPattern, "");
  if (!chosen) return;
  const std::string path = *chosen;
  // The catalog keeps at most kMaxPathBytes of path; a longer one could not be saved back to.
  if (path.size() > kMaxPathBytes) {
    ShowInformation(doc.presenter, TooLongText("Cannot read", path));
    return;
  }
  // The question about unsaved changes comes only once a file was chosen.
  if (!NewCatalog(doc)) return;
  OpenProgress progress(doc, path);
  const uint64_t limit = doc.loadMemoryLimit != 0 ? doc.loadMemoryLimit : LoadMemoryLimit();
  const FileResult read = ReadCatalogFile(doc.catalog, path, progress, limit);
  switch (read.status) {
    case FileResult::kDone:
    case FileResult::kDeclined:
      break;
    case FileResult::kRejected:
      ShowInformation(doc.presenter, kNotCatalogText);
      break;
    case FileResult::kFailed:
      // A load that ran out of memory had already named the file in the title; the catalog is
      // empty and untitled again, and so is the title.
      doc.ui.SetWindowTitle(Title("noname"));
      ShowInformation(doc.presenter, read.error);
      break;
  }
}

SaveOutcome SaveCatalog(DocumentContext& doc) {
  Catalog& catalog = doc.catalog;
  std::string path = catalog.path();
  if (catalog.IsUntitled()) {
    const std::optional<std::string> chosen = doc.ui.ChooseSaveFile(kCatalogPattern, "");
    if (!chosen) {
      doc.presenter.Beep();
      return SaveOutcome::kNoName;
    }
    path = *chosen;
  }
  if (path.size() > kMaxPathBytes) {
    ShowInformation(doc.presenter, TooLongText("Cannot write", path));
    return SaveOutcome::kFailed;
  }
  doc.presenter.ShowBusy("saving data to file: " + path);
  const FileResult written = WriteCatalogFile(catalog, path, AskInPlace(doc.presenter));
  if (!written) {
    // The old file is untouched; keep the earlier name and the modified flag so nothing is lost.
    doc.presenter.HideBusy();
    if (written.status == FileResult::kFailed) ShowInformation(doc.presenter, written.error);
    return SaveOutcome::kFailed;
  }
  // Path, title and flags take the new name only once the file is really there.
  catalog.SetPath(path);
  catalog.SetUntitled(false);
  doc.ui.SetWindowTitle(Title(TitleFileName(path)));
  catalog.SetModified(false);
  doc.presenter.HideBusy();
  return SaveOutcome::kWritten;
}

SaveOutcome SaveCatalogAs(DocumentContext& doc) {
  doc.catalog.SetUntitled(true);
  return SaveCatalog(doc);
}

void ExitProgram(DocumentContext& doc) {
  if (!AskToSave(doc, kAskSaveBeforeQuitText)) return;
  doc.ui.PostQuit();
}

}  // namespace torvik
