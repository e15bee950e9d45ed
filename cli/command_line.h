#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_text.h"

namespace torvik::cli {

// One parsed command line: the command, its operands in order and the options given, checked
// against the command's description in cli_text.
struct Invocation {
  const CommandDoc* command = nullptr;  // null for the program's own --help and --version
  std::vector<std::string> operands;
  // Every value an option was given, in order; a flag has one empty value per use.
  std::map<std::string, std::vector<std::string>, std::less<>> options;

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  // The last value given, or nullopt when the option was not given.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value, in order; empty when the option was not given.
  std::vector<std::string> Values(std::string_view name) const;
};

struct ParseResult {
  Invocation invocation;
  // Empty on success; otherwise what is wrong, for the usage message.
  std::string error;
};

// Parses argv[1..]. "--name=value" and "--name value" both give a value; an option taking
// LABEL... takes every following argument up to the next one that begins with "--"; "--" alone
// ends the options.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

}  // namespace torvik::cli
