#pragma once

#include <cstdint>
#include <string>

namespace torvik {

// What became of reading or writing a file. Every file operation of storage/, and every one
// built on them, answers with this one shape, so a caller tells success, failure with its
// reason, a foreign file and a write the user declined apart the same way everywhere.
struct FileResult {
  enum Status {
    kDone,      // read or written whole
    kFailed,    // could not be opened, read or written; `error` says why, ready to show
                // ("Cannot write /x/y.cat: No space left on device")
    kRejected,  // read: the file is not in the format asked for; nothing was read
    kDeclined,  // write: the user chose not to overwrite the file in place; nothing was
                // written, and there is nothing more to tell
  };
  Status status = kFailed;
  std::string error;
  // Import: the descriptions assigned, also when the read failed partway.
  int64_t count = 0;

  bool ok() const { return status == kDone; }
  explicit operator bool() const { return ok(); }

  static FileResult Done() { return {kDone, {}, 0}; }
  static FileResult Failed(std::string reason) { return {kFailed, std::move(reason), 0}; }
};

}  // namespace torvik
