#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace torvik {

// A file the program reads from a path the user chose: a catalog or a description file. Only
// regular files are read, opened without blocking: a FIFO would hold the program in the open
// call and a device such as /dev/zero would never end, so both are refused with the reason.
class InputFile {
 public:
  // Opens path for reading. On failure IsOpen() is false and Error() says why, ready to show:
  // "Cannot read <path>: <reason>", the reason "not a regular file" for FIFOs, devices and
  // folders.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  // The size the file had when it was opened.
  std::uint64_t Size() const { return size_; }

  // Up to capacity bytes; 0 at the end or on an error (then ReadError() is the errno).
  std::size_t Read(void* buffer, std::size_t capacity);
  int ReadError() const { return read_error_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string error_;
  int read_error_ = 0;
};

// "Cannot read <path>: <reason>".
std::string CannotRead(const std::string& path, const std::string& reason);

}  // namespace torvik
