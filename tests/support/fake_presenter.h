#pragma once

#include <deque>
#include <string>
#include <vector>

#include "catalog/presenter.h"

namespace torvik::testing {

// Records everything the logic shows, in order, and answers message boxes from a script
// (kMbidOk when the script has run out).
class FakePresenter : public Presenter {
 public:
  struct Message {
    std::string text;
    std::string title;
    MessageStyle style;
  };

  int ShowMessage(std::string_view text, std::string_view title, MessageStyle style) override {
    messages.push_back({std::string(text), std::string(title), style});
    events.push_back("message:" + std::string(text));
    if (answers.empty()) return kMbidOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowBusy(std::string_view text) override {
    busyTexts.emplace_back(text);
    busyShown = true;
    events.push_back("busy:" + std::string(text));
  }
  void HideBusy() override {
    busyShown = false;
    events.push_back("hide-busy");
  }
  void Beep() override {
    ++beeps;
    events.push_back("beep");
  }

  std::deque<int> answers;
  std::vector<Message> messages;
  std::vector<std::string> busyTexts;
  std::vector<std::string> events;
  bool busyShown = false;
  int beeps = 0;
};

}  // namespace torvik::testing
