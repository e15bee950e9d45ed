/*
 * Holds every command and option of the command line as constant tables, and turns them into the
 * texts users read: the short and per-command help, a Markdown page, a roff man page and a bash
 * completion script. The option arrays are shared between commands and concatenated at compile
 * time by Join, and kCommands points each command at its array through a span. FindCommand and
 * FindOption let the parser look names up in the same tables, so help and parser read one source.
 * Wrap lays out plain text for the terminal, while RoffEscape and pipe escaping protect text in
 * the man page and Markdown tables.
 */
#include "cli/cli_text.h"

#include <array>
#include <vector>

namespace torvik::cli {

namespace {

// ---------------------------------------------------------------------------------------------
// The options, grouped as the commands share them

constexpr OptionDoc kHelp{"--help", "", "Show this help and exit."};
// Shared by info, volumes, files and find; read lists its own --json with a help of its own.
constexpr OptionDoc kJson{"--json", "", "Write JSON instead of a table."};
constexpr OptionDoc kCsv{"--csv", "",
                         "Write CSV (RFC 4180, a header row first) instead of a table."};
// Its value ends in "...", which makes TakesMany true, and the parser then collects the following
// arguments as this help says.
constexpr OptionDoc kVolumes{"--volumes", "LABEL...",
                             "Act on the volumes with these labels (exact, byte for byte), as if "
                             "they were the tagged volumes of the window. Takes every following "
                             "argument up to the next one that begins with \"--\"; end the list "
                             "with \"--\" when operands follow."};
// Used by read and import-descriptions.
constexpr OptionDoc kForce{"--force", "",
                           "Write the catalog even though it loaded with warnings. Without it, a "
                           "catalog that warned while loading is left as it is, since writing it "
                           "would keep only what could be read."};

// The Disk-Filter's criteria. A volume must meet every one that is given.
constexpr std::array kFilterOptions = {
    OptionDoc{"--label", "TEXT",
              "Keep volumes whose label contains TEXT; its ASCII letters are taken in uppercase."},
    OptionDoc{"--type", "TEXT", "Keep volumes whose type contains TEXT (case-sensitive)."},
    OptionDoc{"--group", "TEXT", "Keep volumes whose group contains TEXT (case-sensitive)."},
    OptionDoc{"--description", "TEXT",
              "Keep volumes whose description contains TEXT (case-sensitive)."},
    OptionDoc{"--used-min", "KB", "Keep volumes with at least KB kilobytes used."},
    OptionDoc{"--used-max", "KB", "Keep volumes with at most KB kilobytes used."},
    OptionDoc{"--free-min", "KB", "Keep volumes with at least KB kilobytes free."},
    OptionDoc{"--free-max", "KB", "Keep volumes with at most KB kilobytes free."},
    OptionDoc{"--files-min", "N", "Keep volumes with at least N files."},
    OptionDoc{"--files-max", "N", "Keep volumes with at most N files."},
    OptionDoc{"--before", "DATE", "Keep volumes read on or before DATE (YYYY-MM-DD)."},
    OptionDoc{"--after", "DATE", "Keep volumes read on or after DATE (YYYY-MM-DD)."},
    OptionDoc{"--at", "DATE", "Keep volumes read on DATE (YYYY-MM-DD)."},
    OptionDoc{"--floppy", "CLASS", "Keep volumes of this capacity class.",
              "2.8M 1.4M 1.2M 720k 360k"},
};

// Concatenates any number of OptionDoc arrays into one at compile time; the result's size is the
// sum of their sizes.
template <std::size_t... N>
constexpr auto Join(const std::array<OptionDoc, N>&... parts) {
  std::array<OptionDoc, (N + ...)> all{};
  // The fold copies each part in argument order at offset at, then moves at on by that part's
  // size, so the parts keep their order.
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)), at += N),
   ...);
  return all;
}

// The 14 filter options come first, then the four shared ones: 18 entries.
constexpr auto kInfoOptions = Join(kFilterOptions, std::array{kVolumes, kJson, kCsv, kHelp});

// Sort options, then filters, then output and help: 2 + 14 + 3 = 19 entries.
constexpr auto kVolumesOptions = Join(
    std::array{OptionDoc{"--sort", "KEY",
                         "Order the volumes by KEY, then by label, as the window's \"Sort by\" "
                         "menu does (none and volume: by label alone).",
                         "none volume type group used free files date floppy"},
               OptionDoc{"--reverse", "", "Turn the order backwards, the label included."}},
    kFilterOptions, std::array{kJson, kCsv, kHelp});

constexpr std::array kFilesOptions = {kJson, kCsv, kHelp};

// The choices of --scope are checked by the parser and offered by the completion.
constexpr std::array kFindOptions = {
    OptionDoc{"--name", "", "Search the file names."},
    OptionDoc{"--dir", "", "Search the directories."},
    OptionDoc{"--desc", "", "Search the file descriptions."},
    OptionDoc{"--case", "", "Compare letter case as typed (ASCII letters only are folded)."},
    OptionDoc{"--scope", "WHICH",
              "Which volumes to search: all of them, the tagged ones, or the untagged ones "
              "(the window's \"all\", \"selected\" and \"visible\").",
              "all tagged untagged"},
    kVolumes,
    kJson,
    kCsv,
    kHelp,
};

// read has its own --json, whose help speaks of the summary it prints.
constexpr std::array kReadOptions = {
    OptionDoc{"--on-duplicate", "WHAT",
              "When the catalog already holds a volume of the same label: ask (only when a "
              "terminal is attached; otherwise skip), overwrite the old entry (its descriptions "
              "carry over), skip the image, or catalog it under its file name.",
              "ask overwrite skip file-name"},
    OptionDoc{"--unlabeled", "WHAT",
              "What an image without a volume label becomes: catalogued under its file name "
              "(the default), skipped, or asked about (only when a terminal is attached; "
              "otherwise skipped).",
              "file-name skip ask"},
    OptionDoc{"--write-labels", "",
              "Allow writing volume labels to the images (a rename asked for at the terminal). "
              "Without it nothing is ever written to an image, and a rename names only the "
              "catalog's entry."},
    kForce,
    OptionDoc{"--json", "", "Write the summary as JSON instead of a table."},
    kHelp,
};

constexpr std::array kExportOptions = {
    OptionDoc{"--format", "FORMAT",
              "text: the window's Export Textfile, byte for byte (name, two tabs, description, "
              "CR LF, in the catalog's own code page); csv: one row per file with its volume's "
              "fields; json: the volumes with their files.",
              "text csv json"},
    kVolumes,
    kHelp,
};

constexpr std::array kImportOptions = {kVolumes, kForce, kHelp};

constexpr std::array kLabelOptions = {kHelp};

// Listed only by ProgramHelp and ManPage; the parser recognises --help and --version as a first
// argument by itself, and FindOption does not search this array.
constexpr std::array kProgramOptions = {
    kHelp,
    OptionDoc{"--version", "", "Show the version and exit."},
};

// The order of this table is the order of every listing below; minOperands and maxOperands are
// what the parser checks, -1 meaning no upper limit (files and read). Each options span views one
// of the static arrays above, which live for the whole run.
constexpr std::array kCommands = {
    CommandDoc{
        "info", "CATALOG", 1, 1, "The twelve counters of the status panel.",
        "Shows the disks, files, free and used bytes of the catalog over all volumes, over the "
        "visible volumes and over the tagged volumes, as the window's status panel does. The "
        "filter options decide which volumes count as visible, --volumes which count as tagged; "
        "without them every volume is visible and none is tagged. Sizes are shown as the window "
        "shows them; --json and --csv give the plain numbers.",
        kInfoOptions, "catalog"},
    CommandDoc{
        "volumes", "CATALOG", 1, 1, "The volumes of a catalog, sorted and filtered.",
        "Lists label, description, type, group, used and free bytes, number of files, date read "
        "and capacity class of each volume, in the order the window shows them: by label unless "
        "--sort says otherwise. The filter options are the Disk-Filter's criteria; without them "
        "every volume is listed.",
        kVolumesOptions, "catalog"},
    CommandDoc{"files", "CATALOG [LABEL...]", 1, -1,
               "The files of all volumes or of the named ones.",
               "Lists name, description, size, attributes, date, time and directory of every file, "
               "with the label of its volume, volume by volume in the catalog's order.",
               kFilesOptions, "catalog"},
    CommandDoc{
        "find", "CATALOG TEXT", 2, 2, "Search file names, directories and descriptions.",
        "A file is a hit when TEXT occurs in the text made of its chosen fields, joined in the "
        "order name, directory, description without a separator, so a text may run from the end "
        "of the name into the directory. Without --name, --dir or --desc the names alone are "
        "searched. Letter case is ignored unless --case is given. The hits come in the catalog's "
        "order, followed by their number and total size. An empty TEXT finds every file.",
        kFindOptions, "catalog"},
    CommandDoc{
        "read", "CATALOG PATH...", 2, -1, "Add disk images, devices or folders of images.",
        "Reads each image or device (a folder: every image in it, recursively) as if it were in "
        "drive A:, and adds its volume to the catalog the way the window's Read Disk does; raw "
        "images, the archival formats Torvik knows, and .gz and .zip files of them. CATALOG is "
        "created when it does not exist. The catalog is written once at the end, through a "
        "temporary file that replaces it only when complete; Ctrl-C stops after the image being "
        "read, and what was read is kept. A summary lists every image: read, skipped or failed, "
        "with the reason. Nothing is written to an image unless --write-labels is given.",
        kReadOptions, "catalog"},
    CommandDoc{
        "export", "CATALOG", 1, 1, "Write the files of the catalog to standard output.",
        "Writes every file of the catalog (or of the volumes named with --volumes) in the chosen "
        "format to standard output. The text format is what the window's Export Textfile writes, "
        "byte for byte, and can be read back with import-descriptions.",
        kExportOptions, "catalog"},
    CommandDoc{
        "import-descriptions", "CATALOG FILE", 2, 2,
        "Fill empty file descriptions from a text file.",
        "Reads lines of a file name, blanks or tabs, and a description, and gives each file of "
        "the catalog (or of the volumes named with --volumes) of that name whose description is "
        "empty that description, as the window's Import Description does; letter case of the "
        "names is ignored and a description already there is never replaced. The catalog is "
        "written only when a description was assigned, through a temporary file that replaces "
        "it only when complete.",
        kImportOptions, "catalog"},
    CommandDoc{
        "label", "IMAGE [NEW-LABEL]", 1, 2, "Show or write the volume label of an image or device.",
        "Without NEW-LABEL, prints the volume label of the FAT volume (an empty line when it has "
        "none). With NEW-LABEL, writes it in uppercase as the window does: at most 11 printable "
        "ASCII characters, none of * ? . , ; : / \\ | + = < > [ ] \", not beginning with a blank. "
        "An empty NEW-LABEL removes the label. A read-only image or write-protected medium "
        "refuses the write.",
        kLabelOptions, "file"},
};

// The three texts below are single paragraphs with one blank between words, the form Wrap splits
// on.
constexpr std::string_view kAbout =
    "torvik-cli reads and changes Torvik catalogs (*.cat) from the command line, through the same "
    "logic as the Torvik window: the same order of volumes, the same disk filter, the same file "
    "search, the same import and export of descriptions, the same way of adding a volume.";

constexpr std::string_view kOutputText =
    "Output is for people unless --json or --csv is given: aligned columns, sizes as the window "
    "shows them, control characters shown as \"?\". Texts leave as UTF-8, converted from code "
    "page 850, the code page of the catalog's texts; texts given as arguments are converted back "
    "and must have a character in that code page. The text export is the exception: it keeps "
    "the catalog's own bytes so that import-descriptions reads it back. Dates are YYYY-MM-DD, "
    "times HH:MM:SS.";

constexpr std::string_view kFilesText =
    "Only read, import-descriptions and label write anything. A catalog is always written to a "
    "temporary file beside it that replaces it only when complete, so a failed write leaves the "
    "earlier file as it was. Warnings while a catalog loads are shown on standard error and the "
    "command goes on with what was read.";

// Codes are kept as text and printed as they stand in every output.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kExitStatus = {{
    {"0", "Success."},
    {"1", "Nothing matched: find found no file, or a named volume is not in the catalog."},
    {"2", "Usage error: an unknown command or option, a missing or malformed argument."},
    {"3",
     "An input or output could not be used: a file that cannot be read or written, a file that is "
     "not a catalog, an image that is not a FAT volume, a label the medium refused."},
}};

// Each pair is a command line and what it does; Markdown shows the meaning as a shell comment
// above the command, the man page as a paragraph before an indented example.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kExamples = {{
    {"torvik-cli info disks.cat", "The counters of the catalog."},
    {"torvik-cli volumes disks.cat --sort date --reverse --type Games",
     "The volumes of type Games, newest first."},
    {"torvik-cli find disks.cat readme --name --desc", "Files named or described with readme."},
    {"torvik-cli read disks.cat ~/images --on-duplicate skip",
     "Add every image under ~/images, skipping labels the catalog already holds."},
    {"torvik-cli export disks.cat --format csv > disks.csv", "Every file for a spreadsheet."},
    {"torvik-cli label games.img GAMES1", "Write the label GAMES1 to an image."},
}};

// ---------------------------------------------------------------------------------------------
// Plain text

// Wraps text to width columns, each line starting with indent blanks.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
  // Breaks only at single blanks: two blanks in a row give an empty word, and a word longer than
  // the width stands alone on an over-long line. For example, "aaa bbb cccc" with indent 0 and
  // width 10 gives "aaa bbb" (7 columns) and then "cccc", since 7 + 1 + 4 = 12 exceeds 10.
  std::string out;
  std::string line(indent, ' ');
  std::size_t used = indent;
  // empty is true while the line holds only its indent, so the first word of a line never gets a
  // blank before it and never forces a break.
  bool empty = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    // used counts the indent too, so width is the full line width, indent included.
    if (!empty && used + 1 + word.size() > width) {
      out += line;
      out += '\n';
      line.assign(indent, ' ');
      used = indent;
      empty = true;
    }
    if (!empty) {
      line += ' ';
      ++used;
    }
    line += word;
    used += word.size();
    empty = false;
  }
  // An empty text gives an empty string, not a blank line.
  if (!empty) out += line + '\n';
  return out;
}

// The option as the synopsis writes it, e.g. "--sort KEY", or the name alone for a flag.
std::string OptionSynopsis(const OptionDoc& o) {
  std::string s(o.name);
  if (o.TakesValue()) s += " " + std::string(o.value);
  return s;
}

std::string ChoicesText(const OptionDoc& o) {
  std::string s;
  // Blanks become '|', so "text csv json" is shown as "text|csv|json".
  for (char c : o.choices) s += c == ' ' ? std::string("|") : std::string(1, c);
  return s;
}

std::string OptionHelp(const OptionDoc& o) {
  std::string help(o.help);
  // The choices are appended to the help, e.g. "... One of: all|tagged|untagged."
  if (!o.choices.empty()) help += " One of: " + ChoicesText(o) + ".";
  return help;
}

// e.g. "torvik-cli files CATALOG [LABEL...] [OPTION...]".
std::string Synopsis(const CommandDoc& c) {
  return std::string(kProgram) + " " + std::string(c.name) + " " + std::string(c.operands) +
         " [OPTION...]";
}

// ---------------------------------------------------------------------------------------------
// roff

std::string RoffEscape(std::string_view text) {
  // Backslash, roff's escape character, is written as \e so it prints as itself; a hyphen becomes
  // \- so option names like --help stay plain minus signs; a dot or apostrophe at the start of a
  // line, which roff would read as a request, is preceded by the zero-width \&.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if ((c == '.' || c == '\'') && lineStart) {
      out += "\\&";
      out += c;
    } else {
      out += c;
    }
    // lineStart is true for the first character and afterwards only just after a newline.
    lineStart = c == '\n';
  }
  return out;
}

// The names of the options that take a value (withValue true) or of the flags, joined by single
// blanks.
std::string ShellWords(std::span<const OptionDoc> options, bool withValue) {
  std::string s;
  for (const OptionDoc& o : options) {
    if (o.TakesValue() != withValue) continue;
    if (!s.empty()) s += ' ';
    s += o.name;
  }
  return s;
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const CommandDoc> Commands() { return kCommands; }

// Exact, case-sensitive comparison in table order; the pointer points into the static table.
const CommandDoc* FindCommand(std::string_view name) {
  for (const CommandDoc& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Looks only through command.options, comparing names exactly; the first match wins.
const OptionDoc* FindOption(const CommandDoc& command, std::string_view name) {
  for (const OptionDoc& o : command.options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

std::string ProgramHelp() {
  std::string s = "Usage: " + std::string(kProgram) + " COMMAND ARGUMENTS [OPTION...]\n\n";
  // The about text is wrapped at 79 columns; command summaries and option helps are printed
  // unwrapped.
  s += Wrap(kAbout, 0, 79) + "\nCommands:\n";
  for (const CommandDoc& c : kCommands) {
    std::string name = "  " + std::string(c.name);
    // resize pads the name column to 24 characters so the summaries line up; the longest name
    // here, "  import-descriptions", takes 21.
    name.resize(24, ' ');
    s += name + std::string(c.summary) + "\n";
  }
  s += "\nOptions:\n";
  for (const OptionDoc& o : kProgramOptions) {
    std::string name = "  " + OptionSynopsis(o);
    name.resize(24, ' ');
    s += name + std::string(o.help) + "\n";
  }
  s += "\n" + Wrap(kOutputText, 0, 79) + "\n" + Wrap(kFilesText, 0, 79) + "\nExit status:\n";
  for (const auto& [code, meaning] : kExitStatus) {
    // "  0  " takes five columns, so the meaning is wrapped with an indent of five and its first
    // five blanks are dropped, leaving continuation lines under the first.
    s += "  " + std::string(code) + "  " + Wrap(meaning, 5, 79).substr(5);
  }
  s += "\nRun '" + std::string(kProgram) + " COMMAND --help' for the options of a command.\n";
  return s;
}

std::string CommandHelp(const CommandDoc& c) {
  std::string s = "Usage: " + Synopsis(c) + "\n\n";
  s += Wrap(c.summary, 0, 79) + "\n";
  s += Wrap(c.description, 0, 79) + "\nOptions:\n";
  // Each option gets its synopsis on one line and its help, choices included, wrapped below it at
  // an indent of six.
  for (const OptionDoc& o : c.options) {
    s += "  " + OptionSynopsis(o) + "\n";
    s += Wrap(OptionHelp(o), 6, 79);
  }
  return s;
}

std::string Markdown() {
  std::string s = "# " + std::string(kProgram) + "\n\n";
  s += "<!-- Generated from cli/cli_text.cpp by torvik_cli_docs; edit there, not here. -->\n\n";
  s += std::string(kAbout) + "\n\n";
  s += "```\n" + std::string(kProgram) + " COMMAND ARGUMENTS [OPTION...]\n" +
       std::string(kProgram) + " COMMAND --help\n```\n\n";
  s += "| command | what it does |\n|---|---|\n";
  // Each row links to #name, the "## name" section written further down.
  for (const CommandDoc& c : kCommands) {
    s += "| [`" + std::string(c.name) + "`](#" + std::string(c.name) + ") | " +
         std::string(c.summary) + " |\n";
  }
  s += "\n## Output\n\n" + std::string(kOutputText) + "\n\n" + std::string(kFilesText) + "\n";
  s += "\n## Exit status\n\n| status | meaning |\n|---|---|\n";
  for (const auto& [code, meaning] : kExitStatus) {
    s += "| " + std::string(code) + " | " + std::string(meaning) + " |\n";
  }
  s += "\nMessages on standard error name the file and the reason.\n";
  for (const CommandDoc& c : kCommands) {
    s += "\n## " + std::string(c.name) + "\n\n```\n" + Synopsis(c) + "\n```\n\n";
    s += std::string(c.summary) + " " + std::string(c.description) + "\n\n";
    s += "| option | meaning |\n|---|---|\n";
    for (const OptionDoc& o : c.options) {
      std::string help = OptionHelp(o);
      std::string escaped;
      // A '|' inside a cell would end it, so the pipes of the choice list are written as \|.
      for (char ch : help) escaped += ch == '|' ? std::string("\\|") : std::string(1, ch);
      s += "| `" + OptionSynopsis(o) + "` | " + escaped + " |\n";
    }
  }
  // The examples share one sh block, each command preceded by its meaning as a '#' comment.
  s += "\n## Examples\n\n```sh\n";
  for (const auto& [command, meaning] : kExamples) {
    s += "# " + std::string(meaning) + "\n" + std::string(command) + "\n";
  }
  s += "```\n";
  return s;
}

std::string ManPage() {
  // .TH gives the title, section 1, an empty date, the source with the version, and the manual
  // name; the hyphen in the title is escaped by hand since it does not pass through RoffEscape.
  std::string s =
      ".TH TORVIK\\-CLI 1 \"\" \"Torvik " + std::string(kVersion) + "\" \"User Commands\"\n";
  s += ".SH NAME\n" + RoffEscape(kProgram) +
       " \\- the Torvik catalog of floppy disks from the "
       "command line\n";
  s += ".SH SYNOPSIS\n";
  // One synopsis line per command: the program in bold, command and operands in italics, and .br
  // breaks the line after it.
  for (const CommandDoc& c : kCommands) {
    s += ".B " + RoffEscape(kProgram) + "\n.I " + RoffEscape(c.name) + " " +
         RoffEscape(c.operands) + " [OPTION...]\n.br\n";
  }
  s += ".SH DESCRIPTION\n" + RoffEscape(kAbout) + "\n";
  s += ".SH COMMANDS\n";
  // Each command is a .SS subsection headed by its name and operands, then its summary and
  // description, then a .TP tagged paragraph per option.
  for (const CommandDoc& c : kCommands) {
    s += ".SS \"" + RoffEscape(c.name) + " " + RoffEscape(c.operands) + "\"\n";
    s += RoffEscape(c.summary) + "\n" + RoffEscape(c.description) + "\n";
    for (const OptionDoc& o : c.options) {
      // The tag of .TP is the one line after it: the name in bold, its value in italics.
      s += o.TakesValue() ? ".TP\n.BI \"" + RoffEscape(o.name) + " \" " + RoffEscape(o.value) + "\n"
                          : ".TP\n.B " + RoffEscape(o.name) + "\n";
      // The body of the tagged paragraph: the help with its choices.
      s += RoffEscape(OptionHelp(o)) + "\n";
    }
  }
  s += ".SH OPTIONS\n";
  for (const OptionDoc& o : kProgramOptions) {
    s += ".TP\n.B " + RoffEscape(o.name) + "\n" + RoffEscape(o.help) + "\n";
  }
  s += ".SH OUTPUT\n" + RoffEscape(kOutputText) + "\n.PP\n" + RoffEscape(kFilesText) + "\n";
  s += ".SH EXIT STATUS\n";
  for (const auto& [code, meaning] : kExitStatus) {
    // The code is digits only and goes in unescaped.
    s += ".TP\n.B " + std::string(code) + "\n" + RoffEscape(meaning) + "\n";
  }
  s += ".SH EXAMPLES\n";
  for (const auto& [command, meaning] : kExamples) {
    // The meaning is a paragraph; the command follows indented (.RS/.RE) in example font
    // (.EX/.EE).
    s += RoffEscape(meaning) + "\n.PP\n.RS\n.EX\n" + RoffEscape(command) + "\n.EE\n.RE\n.PP\n";
  }
  s += ".SH SEE ALSO\n.BR torvik (1)\n";
  return s;
}

std::string BashCompletion() {
  // The generated function completes the command at word 1, then, per command, the choices of an
  // option just typed, option names for a word beginning with '-', catalog files for the first
  // operand, and any file otherwise.
  std::string commands;
  for (const CommandDoc& c : kCommands) {
    if (!commands.empty()) commands += ' ';
    commands += c.name;
  }
  std::string s =
      "# bash completion for " + std::string(kProgram) + "; generated from cli/cli_text.cpp.\n";
  s += "_torvik_cli() {\n";
  s += "  local cur prev cmd\n";
  s += "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  s += "  prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  // The command is taken from word 1; for a name not in the table the function offers nothing (the
  // * branch).
  s += "  cmd=\"${COMP_WORDS[1]}\"\n";
  s += "  if [[ $COMP_CWORD -eq 1 ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"" + commands + " --help --version\" -- \"$cur\"))\n";
  s += "    return\n  fi\n";
  s += "  local flags='' valued='' kind=''\n";
  s += "  case \"$cmd\" in\n";
  // Each command's branch sets flags, valued and kind from its table entry; an option with choices
  // gets an inner case on the previous word that completes from those choices and returns.
  for (const CommandDoc& c : kCommands) {
    s += "    " + std::string(c.name) + ")\n";
    s += "      flags='" + ShellWords(c.options, false) + "'\n";
    s += "      valued='" + ShellWords(c.options, true) + "'\n";
    s += "      kind='" + std::string(c.operandKinds) + "'\n";
    bool any = false;
    for (const OptionDoc& o : c.options) {
      // Choices are blank-separated already, the form compgen -W takes.
      if (o.choices.empty()) continue;
      if (!any) s += "      case \"$prev\" in\n";
      any = true;
      s += "        " + std::string(o.name) + ") COMPREPLY=($(compgen -W '" +
           std::string(o.choices) + "' -- \"$cur\")); return ;;\n";
    }
    if (any) s += "      esac\n";
    s += "      ;;\n";
  }
  s += "    *) return ;;\n  esac\n";
  s += "  if [[ \"$cur\" == -* ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"$flags $valued\" -- \"$cur\"))\n";
  // For a command whose kind is catalog, word 2 (its first operand) is completed with *.cat files
  // and with directories to descend into.
  s += "  elif [[ \"$kind\" == catalog && $COMP_CWORD -eq 2 ]]; then\n";
  s += "    COMPREPLY=($(compgen -f -X '!*.cat' -- \"$cur\") $(compgen -d -- \"$cur\"))\n";
  s += "  else\n";
  // Every other operand, including both of label's, gets plain file completion.
  s += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  s += "  fi\n";
  s += "}\n";
  // -o filenames makes bash treat the results as file names, such as adding a slash after a
  // directory.
  s += "complete -o filenames -F _torvik_cli " + std::string(kProgram) + "\n";
  return s;
}

}  // namespace torvik::cli
