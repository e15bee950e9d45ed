/*
 * Puts the logic's messages and questions on standard error, each message line prefixed with the
 * program name. PrintLine builds a whole line and writes it in one call. Ask and AskText prompt
 * there and read a line from standard input, giving their fallback when not interactive or when
 * input ends. ShowMessage turns each message style into a call of Ask with the letters of its
 * buttons and returns the matching kMbid code, and CliReadProgress counts the warnings it prints.
 */
#include "cli/cli_presenter.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

#include "catalog/code_page.h"
#include "cli/cli_text.h"
#include "cli/output.h"

namespace torvik::cli {

namespace {

// The logic's messages carry either catalog texts (labels, in the code page) or paths (bytes of
// the file system, UTF-8 here), never both; what is not UTF-8 is taken as the code page.
std::string Shown(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : Utf8(text);
}

void PrintLine(std::string_view prefix, std::string_view text) {
  std::string line(kProgram);
  line += ": ";
  line += prefix;
  line += Shown(text);
  line += '\n';
  // Pending standard output is flushed first, so that what was printed there earlier comes out
  // ahead of this message when both streams share a terminal or file.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void PrintError(std::string_view text) { PrintLine("", text); }
void PrintWarning(std::string_view text) { PrintLine("warning: ", text); }

bool CliPresenter::AttachedToTerminal() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
}

char CliPresenter::Ask(std::string_view question, std::string_view choices, char fallback) {
  if (!interactive_) return fallback;
  for (;;) {
    std::string prompt = Shown(question);
    prompt += " [";
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (i > 0) prompt += '/';
      prompt += choices[i];
    }
    prompt += "] ";
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    std::string answer;
    // End of input or a read error gives the fallback; a blank line asks again, as does an answer
    // whose first letter is not in choices.
    if (!std::getline(std::cin, answer)) return fallback;
    const std::size_t first = answer.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    // Only the first non-blank character counts, lowercased, so "Yes" and "y" both give 'y'.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[first])));
    if (choices.find(c) != std::string_view::npos) return c;
  }
}

std::optional<std::string> CliPresenter::AskText(std::string_view question) {
  if (!interactive_) return std::nullopt;
  const std::string prompt = Shown(question) + " ";
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return std::nullopt;
  return answer;
}

int CliPresenter::ShowMessage(std::string_view text, std::string_view title, MessageStyle style) {
  switch (style) {
    case MessageStyle::kInfoOk:
      // An info message titled "Attention" is shown as a warning; otherwise the title is not
      // printed.
      PrintLine(title == "Attention" ? "warning: " : "", text);
      return kMbidOk;
    case MessageStyle::kQueryYesNo:
      return Ask(text, "yn", 'n') == 'y' ? kMbidYes : kMbidNo;
    case MessageStyle::kQueryYesNoCancel: {
      const char c = Ask(text, "ync", 'c');
      return c == 'y' ? kMbidYes : c == 'n' ? kMbidNo : kMbidCancel;
    }
    case MessageStyle::kInfoOkCancel:
      return Ask(text, "oc", 'c') == 'o' ? kMbidOk : kMbidCancel;
  }
  return kMbidCancel;
}

void CliReadProgress::Warning(std::string_view text) {
  ++warnings_;
  PrintWarning(text);
}

}  // namespace torvik::cli
