#pragma once

#include <span>
#include <string>
#include <string_view>

namespace torvik::cli {

// The one description of the command line. The parser takes the options and operands from it,
// `--help` prints it, and docs/cli.md, the man page and the bash completion are generated from
// it, so none of them can say something the program does not do.

struct OptionDoc {
  std::string_view name;  // "--sort"
  // What follows the option: empty for a flag; "LABEL..." for an option that takes every following
  // argument up to the next one that begins with "--".
  std::string_view value;
  std::string_view help;
  // The values the option accepts, separated by blanks; empty when any value goes.
  std::string_view choices = {};

  bool TakesValue() const { return !value.empty(); }
  bool TakesMany() const { return value.ends_with("..."); }
};

struct CommandDoc {
  std::string_view name;
  std::string_view operands;  // as the synopsis shows them: "CATALOG [LABEL...]"
  int minOperands = 0;
  int maxOperands = 0;  // -1: no limit
  std::string_view summary;
  std::string_view description;  // paragraphs separated by blank lines
  std::span<const OptionDoc> options;
  // Completion of the operands: "catalog" for a first operand that is a catalog file, then "file"
  // for the rest, "" when nothing is offered.
  std::string_view operandKinds = {};
};

std::span<const CommandDoc> Commands();
// The command of that name, or null.
const CommandDoc* FindCommand(std::string_view name);
// The option of that name of the command (or one of the program's own), or null.
const OptionDoc* FindOption(const CommandDoc& command, std::string_view name);

inline constexpr std::string_view kProgram = "torvik-cli";
inline constexpr std::string_view kVersion = "0.1";

// `torvik-cli --help` and `torvik-cli COMMAND --help`.
std::string ProgramHelp();
std::string CommandHelp(const CommandDoc& command);

// The same text for docs/cli.md, for man (roff), and a bash completion script.
std::string Markdown();
std::string ManPage();
std::string BashCompletion();

}  // namespace torvik::cli
