/*
 * Opens a user-chosen path for reading and keeps the descriptor only when fstat reports a regular
 * file, so every refusal closes it again; Read retries interrupted calls, and each failure becomes
 * a ready-to-show "Cannot read" text.
 */
#include "storage/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace torvik {

std::string CannotRead(const std::string& path, const std::string& reason) {
  return "Cannot read " + path + ": " + reason;
}

InputFile::InputFile(const std::string& path) {
  // Non-blocking, so that a FIFO chosen by mistake cannot hold the program in open().
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = CannotRead(path, std::strerror(errno));
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error_ = CannotRead(path, std::strerror(errno));
    ::close(fd);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = CannotRead(path, "not a regular file");
    ::close(fd);
    return;
  }
  fd_ = fd;
  // A negative st_size is taken as 0.
  size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(void* buffer, std::size_t capacity) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // Other errors also return 0, just like the end of the file, so callers tell them apart only
    // through ReadError.
    read_error_ = errno;
    return 0;
  }
}

}  // namespace torvik
