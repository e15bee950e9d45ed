#pragma once

#include <string_view>

namespace torvik {

// The four message-box styles of the program.
enum class MessageStyle {
  kInfoOk,            // OK, information icon: notices and errors
  kQueryYesNoCancel,  // Yes/No/Cancel, query icon: unsaved changes
  kQueryYesNo,        // Yes/No, query icon: the AutoLabel questions
  kInfoOkCancel,      // OK/Cancel, information icon: asking for a diskette
};

// Answers. The numbers are what a message box or a dialog ends with, everywhere alike.
enum MessageAnswer : int { kMbidOk = 1, kMbidCancel = 2, kMbidYes = 6, kMbidNo = 7 };

// How the logic reaches the user: message boxes owned by the main dialog, the BusyBox and the
// beep. The Qt user interface implements it; tests use a scripted fake that records every call.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Modal; returns one of MessageAnswer.
  virtual int ShowMessage(std::string_view text, std::string_view title, MessageStyle style) = 0;
  // Shows the BusyBox if it is not up, then sets its text and paints it at once.
  virtual void ShowBusy(std::string_view text) = 0;
  virtual void HideBusy() = 0;
  // 1000 Hz for 100 ms: a refused entry.
  virtual void Beep() = 0;
};

// Message box titled "Information" with OK and the information icon.
inline void ShowInformation(Presenter& presenter, std::string_view text) {
  presenter.ShowMessage(text, "Information", MessageStyle::kInfoOk);
}

}  // namespace torvik
