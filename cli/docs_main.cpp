// Writes the command line's documentation from its one description: `markdown` (docs/cli.md),
// `man` (torvik-cli.1) or `bash` (the completion script), to the file given or standard output.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/cli_text.h"

int main(int argc, char** argv) {
  using namespace torvik::cli;
  if (argc < 2) {
    std::fputs("usage: torvik_cli_docs markdown|man|bash [FILE]\n", stderr);
    return 2;
  }
  const std::string_view kind = argv[1];
  std::string text;
  if (kind == "markdown") {
    text = Markdown();
  } else if (kind == "man") {
    text = ManPage();
  } else if (kind == "bash") {
    text = BashCompletion();
  } else {
    std::fputs("torvik_cli_docs: unknown kind\n", stderr);
    return 2;
  }
  if (argc < 3) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  return out.good() ? 0 : 1;
}
