#pragma once

#include <string>
#include <vector>

namespace torvik::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoMatch = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInput = 3;

// Runs one command line (the arguments after the program's name): output on standard output,
// messages on standard error. Returns the exit status.
int Run(const std::vector<std::string>& args);

}  // namespace torvik::cli
