/*
 * Test double for the document commands' dialogs: every file dialog returns the one scripted path,
 * and each dialog, window title and quit request is recorded so a test can check what was asked
 * for.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/document_commands.h"

namespace torvik::testing {

// File dialogs that all give `answer` (nothing: cancelled); records the dialogs and titles.
class FakeUi : public DocumentUi {
 public:
  std::optional<std::string> ChooseOpenFile(std::string_view pattern,
                                            std::string_view title) override {
    // Recorded as "open <pattern> '<title>'"; the save dialog uses the same form with "save".
    dialogs.push_back("open " + std::string(pattern) + " '" + std::string(title) + "'");
    return answer;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view pattern,
                                            std::string_view title) override {
    dialogs.push_back("save " + std::string(pattern) + " '" + std::string(title) + "'");
    return answer;
  }
  void SetWindowTitle(std::string_view title) override { titles.emplace_back(title); }
  void PostQuit() override { ++quits; }

  // Returned by both dialogs; left empty, each dialog acts as if the user cancelled.
  std::optional<std::string> answer;
  std::vector<std::string> dialogs;
  std::vector<std::string> titles;
  int quits = 0;
};

}  // namespace torvik::testing
