#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#if defined(__SANITIZE_ADDRESS__)
#define TORVIK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVIK_ASAN 1
#endif
#endif

#ifdef TORVIK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace torvik {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of address space the process has mapped, from /proc/self/statm; 0 when unknown.
[[maybe_unused]] uint64_t AddressSpaceInUse() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  uint64_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    pages = pages * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

void ApplyLimits(const ChildLimits& limits) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.time).count() + 1;
  const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds + 1)};
  ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef TORVIK_ASAN
  // The child starts as a copy of the parent, whose address space may be large already (a big
  // catalog): the limit is what the child may add to it. The sanitizer reserves terabytes of
  // shadow address space; there only time bounds the child.
  const rlim_t bound = static_cast<rlim_t>(AddressSpaceInUse() + limits.memory);
  const rlimit memory{bound, bound};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  const rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
  // A fault ends the child at once and quietly; the parent reports it.
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
#ifdef TORVIK_ASAN
  // What the parent (a fuzzer, say) does when it dies is not the child's business.
  __sanitizer_set_death_callback(nullptr);
#endif
}

}  // namespace

bool WriteAll(int fd, const void* bytes, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string ChildResult::Failure() const {
  if (timedOut) return "reading took too long";
  if (tooLong) return "the reader gave more data than a disk image holds";
  if (!exited) return "the reader crashed (signal " + std::to_string(status) + ")";
  if (status != 0) return "the reader failed (code " + std::to_string(status) + ")";
  return {};
}

ChildResult RunLimitedChild(const std::function<int(int fd)>& work, const ChildLimits& limits) {
  ChildResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.status = 127;
    result.exited = true;
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    result.status = 127;
    result.exited = true;
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGPIPE, SIG_DFL);
    ApplyLimits(limits);
    const int code = work(fds[1]);
    ::close(fds[1]);
    // No exit handlers: they belong to the parent (and to its leak checker).
    ::_exit(code);
  }
  ::close(fds[1]);

  const auto deadline = Clock::now() + limits.time;
  uint8_t buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result.timedOut = true;
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child closed its end: it is done or dead
    if (result.output.size() + static_cast<std::size_t>(n) > limits.output) {
      result.tooLong = true;
      break;
    }
    result.output.insert(result.output.end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  if (result.timedOut || result.tooLong) ::kill(pid, SIGKILL);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = WTERMSIG(status);
  }
  // A child that ran past its CPU time was stopped by the kernel.
  if (!result.exited && result.status == SIGXCPU) result.timedOut = true;
  return result;
}

}  // namespace torvik
