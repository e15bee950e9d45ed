/*
 * Turns the arguments after the program name into an Invocation, checking every option and operand
 * count against the tables of cli_text. A first argument of --help, -h, help or --version is
 * recorded as that option; otherwise it must name a command, and the rest are read left to right
 * as options, values or operands. Options map each name to every value given, in order, a flag
 * storing an empty value per occurrence. The first error found goes in result.error and parsing
 * stops there.
 */
#include "cli/command_line.h"

namespace torvik::cli {

namespace {

// Splits choices at blanks and compares each word exactly, e.g. "1.4M" is in "2.8M 1.4M 1.2M 720k
// 360k" while "1.4m" is not.
bool InChoices(std::string_view choices, std::string_view value) {
  while (!choices.empty()) {
    const std::size_t space = choices.find(' ');
    if (choices.substr(0, space) == value) return true;
    if (space == std::string_view::npos) break;
    choices.remove_prefix(space + 1);
  }
  return false;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace

// Several occurrences leave several values and the last one given is returned; a flag yields an
// empty string, not nullopt.
std::optional<std::string> Invocation::Value(std::string_view name) const {
  const auto it = options.find(name);
  if (it == options.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Invocation::Values(std::string_view name) const {
  const auto it = options.find(name);
  return it == options.end() ? std::vector<std::string>{} : it->second;
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  Invocation& inv = result.invocation;
  if (args.empty()) {
    result.error = "no command given";
    return result;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    // "help COMMAND" selects that command so its own help can be shown; after "--help" or "-h" the
    // rest is ignored.
    if (first == "help" && args.size() > 1) {
      inv.command = FindCommand(args[1]);
      if (inv.command == nullptr) {
        result.error = "unknown command " + Quoted(args[1]);
        return result;
      }
    }
    inv.options["--help"].emplace_back();
    return result;
  }
  if (first == "--version") {
    inv.options["--version"].emplace_back();
    return result;
  }
  inv.command = FindCommand(first);
  if (inv.command == nullptr) {
    result.error = "unknown command " + Quoted(first);
    return result;
  }
  const CommandDoc& command = *inv.command;

  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A single "-" and anything not starting with '-' are operands, as is everything after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      inv.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h") {
      inv.options["--help"].emplace_back();
      continue;
    }
    // "--name=value" splits at the first '=', so the value itself may contain '='.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionDoc* option = FindOption(command, name);
    if (option == nullptr) {
      result.error = "unknown option " + Quoted(name) + " for " + std::string(command.name);
      return result;
    }
    std::vector<std::string>& values = inv.options[name];
    if (!option->TakesValue()) {
      if (equals != std::string::npos) {
        result.error = "option " + Quoted(name) + " takes no value";
        return result;
      }
      values.emplace_back();
      continue;
    }
    if (equals != std::string::npos) {
      values.push_back(arg.substr(equals + 1));
    } else if (option->TakesMany()) {
      // The list ends before the next argument beginning with "--", which is then read as an
      // option or the end of options; e.g. "--volumes A B -- X" gives values A and B and the
      // operand X. Arguments with a single '-' are taken as labels.
      const std::size_t before = values.size();
      while (i + 1 < args.size() && !args[i + 1].starts_with("--")) values.push_back(args[++i]);
      // The message drops the "...", so it reads "needs at least one LABEL".
      if (values.size() == before) {
        result.error = "option " + Quoted(name) + " needs at least one " +
                       std::string(option->value.substr(0, option->value.size() - 3));
        return result;
      }
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value even when it begins with '-'.
      values.push_back(args[++i]);
    } else {
      result.error =
          "option " + Quoted(name) + " needs a value (" + std::string(option->value) + ")";
      return result;
    }
    if (!option->choices.empty() && !InChoices(option->choices, values.back())) {
      result.error = "option " + Quoted(name) + " does not take " + Quoted(values.back());
      return result;
    }
  }
  // With --help the operand counts are not checked, so "read --help" alone is accepted.
  if (inv.Has("--help")) return result;
  const auto count = static_cast<int>(inv.operands.size());
  if (count < command.minOperands) {
    result.error =
        "missing operand: " + std::string(command.name) + " takes " + std::string(command.operands);
  } else if (command.maxOperands >= 0 && count > command.maxOperands) {
    // Names the first surplus operand, e.g. "info a b" reports 'b'.
    result.error = "too many operands: " + std::string(command.name) + " takes " +
                   std::string(command.operands) + ", not " +
                   Quoted(inv.operands[static_cast<std::size_t>(command.maxOperands)]);
  }
  return result;
}

}  // namespace torvik::cli
