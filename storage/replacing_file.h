#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/file_result.h"

namespace torvik {

// Receives the file's bytes in order; false when they could not be written (stop producing).
using ByteSink = std::function<bool(std::string_view bytes)>;

// Asked before a file is overwritten in place, with the question to show; true to go on.
using InPlaceQuestion = std::function<bool(std::string_view question)>;

// Writes the file at `path` whole or not at all; every file the program writes (catalogs,
// exports, whatever the command line writes) goes through here. `produce` hands the bytes to
// the sink it is given and returns false when the sink refused them.
//
// - The bytes go to an unnamed temporary file in the target's folder (O_TMPFILE; a named one,
//   ".<name>.tmp-XXXXXX", where the file system has none), which is flushed to disk and only then
//   linked in place of the target; the folder is flushed after. A failed write leaves the
//   earlier file exactly as it was, and a killed one leaves no temporary file (the named kind
//   only between its link and its rename, and only where unnamed ones are not to be had).
// - A symbolic link at the path is followed, through a chain of links, and the link survives;
//   a dangling link creates the file it points to. A loop of links is refused.
// - The target must be a regular file or absent: a folder, a FIFO, a device or a socket is
//   refused with the reason ("Is a directory", "not a regular file"), and so is a file the user
//   may not write ("Permission denied").
// - The new file keeps the owner, group and mode of the file it replaces, as far as the user
//   may give them (root always; others keep the group when they belong to it); a new file gets
//   the usual mode (0666 less the umask). Other hard links of the replaced file keep its old
//   contents.
// - When no temporary file can be made beside a target the user may write (a read-only folder
//   holding a writable file), `ask` gets "Torvik cannot write a temporary file beside <path>.
//   Overwrite <path> in place?"; on true the file is truncated and written in place (a failure
//   partway then leaves it cut short), on false nothing is written (kDeclined). Without `ask`
//   the write fails with the folder's reason.
FileResult ReplaceFile(const std::string& path,
                       const std::function<bool(const ByteSink& sink)>& produce,
                       const InPlaceQuestion& ask = {});

// The question asked before a write in place.
std::string InPlaceQuestionText(std::string_view path);

// The steps of a write that a test can make fail, as a failing disk or file system would.
enum class WriteStep {
  kUnnamedTemp,  // creating the unnamed temporary file
  kNamedTemp,    // creating a named temporary file
  kWrite,        // one write call; offset is where it starts
  kSync,         // flushing the file
  kFolderSync,   // flushing the folder after the rename
};
// Called before each step with the file offset (kWrite) and the byte count it is about to
// write, which it may lower to make a short write. Returns an errno to fail the step with, or 0.
using WriteFaultHook = std::function<int(WriteStep step, std::uint64_t offset, std::size_t* size)>;
// Tests only: every later write goes through `hook` until it is reset with an empty one.
void SetWriteFaultHookForTesting(WriteFaultHook hook);

}  // namespace torvik
