#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "storage/replacing_file.h"

namespace torvik {

// What the document commands need of the main window besides the Presenter: the standard file
// dialogs, the frame's title and the end of the message loop. The Qt shell implements it.
class DocumentUi {
 public:
  virtual ~DocumentUi() = default;
  // Modal file dialogs starting with pattern as the file name ("*.cat", "*"); an empty title means
  // the dialog's default one. The chosen full path, or nothing when the dialog was not left with
  // OK.
  virtual std::optional<std::string> ChooseOpenFile(std::string_view pattern,
                                                    std::string_view title) = 0;
  virtual std::optional<std::string> ChooseSaveFile(std::string_view pattern,
                                                    std::string_view title) = 0;
  virtual void SetWindowTitle(std::string_view title) = 0;
  // Ends the message loop once the current command returns; the program then closes.
  virtual void PostQuit() = 0;
};

inline constexpr std::string_view kProductTitle = "Torvik";
inline constexpr std::string_view kAskSaveText =
    "You changed some data without saving, do you want to save ?";
inline constexpr std::string_view kAskSaveBeforeQuitText =
    "You changed some data without saving, do you want to save before quit ?";

// Everything the commands touch, for one call.
struct DocumentContext {
  Catalog& catalog;
  Presenter& presenter;
  DocumentUi& ui;
  // Bytes an Open may take for the catalog it loads; 0 for what the system has to spare
  // (LoadMemoryLimit).
  uint64_t loadMemoryLimit = 0;
};

// The question before a write in place, asked with Yes and No ("Information"); true on Yes.
InPlaceQuestion AskInPlace(Presenter& presenter);

// Not modified: true without a question. Otherwise asks question (Yes/No/Cancel): Yes saves and
// goes on also when the save dialog was cancelled, No goes on, Cancel stops (false). A save that
// fails while writing stops too, so that New, Open or Exit never discard what could not be saved.
bool AskToSave(DocumentContext& doc, std::string_view question);

// New: asks about unsaved changes, then clears the catalog and sets the noname title. False when
// the user cancelled; the catalog is then unchanged.
bool NewCatalog(DocumentContext& doc);

// Open: file dialog first, then the question about unsaved changes, then the catalog is cleared
// and the file read. A file that is not a catalog (or cannot be read) leaves the cleared catalog.
void OpenCatalog(DocumentContext& doc);

enum class SaveOutcome {
  kWritten,
  kNoName,  // untitled and the Save as dialog was cancelled: beeped, nothing written
  kFailed,  // the write failed: the reason was shown, nothing was replaced, still modified
};

// Save: asks for a name when untitled (a cancelled dialog only beeps), then writes. A failed write
// is shown with its reason; the catalog stays modified and a name just chosen is not taken (path
// and title keep the earlier name). A write in place the user declined is kFailed too, without a
// message.
SaveOutcome SaveCatalog(DocumentContext& doc);

// Save as: sets untitled, then saves as above, so the dialog is always shown.
SaveOutcome SaveCatalogAs(DocumentContext& doc);

// Exit (and closing the main window): asks about unsaved changes, then ends the program unless the
// user cancelled.
void ExitProgram(DocumentContext& doc);

// The file name the title shows after Open and after Save: the part after the last '/', else
// after the last '\', else the whole path.
std::string_view TitleFileName(std::string_view path);

}  // namespace torvik
