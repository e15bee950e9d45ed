#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/presenter.h"
#include "storage/catalog_file.h"

namespace torvik::cli {

// The logic's messages on standard error. A question is put to the user only when standard input
// and standard error are a terminal; otherwise it gets the answer that changes nothing (No,
// Cancel), so that a script never waits and never has something done it did not ask for. The
// BusyBox texts and the beep have no place on a command line and are dropped.
class CliPresenter : public Presenter {
 public:
  // interactive: whether questions may be put to the user (see AttachedToTerminal).
  explicit CliPresenter(bool interactive) : interactive_(interactive) {}

  int ShowMessage(std::string_view text, std::string_view title, MessageStyle style) override;
  void ShowBusy(std::string_view) override {}
  void HideBusy() override {}
  void Beep() override {}

  bool interactive() const { return interactive_; }
  // Asks question at the terminal and returns the first letter of the answer in lowercase, or
  // fallback when no terminal is attached or the input ends. choices lists the letters, e.g. "yn".
  char Ask(std::string_view question, std::string_view choices, char fallback);

  // Asks for a line of text at the terminal; nullopt without a terminal or when the input ends.
  std::optional<std::string> AskText(std::string_view question);

  // Whether standard input and standard error are both a terminal.
  static bool AttachedToTerminal();

 private:
  bool interactive_;
};

// Prints "torvik-cli: " and text (catalog bytes, shown as UTF-8) on standard error.
void PrintError(std::string_view text);
void PrintWarning(std::string_view text);

// How a catalog load reaches the user here: its warnings go to standard error and are counted.
class CliReadProgress : public ReadProgress {
 public:
  void Accepted() override {}
  void VolumeRead(std::string_view) override {}
  void Warning(std::string_view text) override;
  void Done() override {}
  int warnings() const { return warnings_; }

 private:
  int warnings_ = 0;
};

}  // namespace torvik::cli
