#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

rlim_t CpuSeconds(const ChildLimits& limits) {
  return static_cast<rlim_t>(std::chrono::duration_cast<std::chrono::seconds>(limits.time).count() +
                             1);
}

// Processor time the child has used so far, in whole seconds rounded up.
rlim_t CpuSecondsUsed() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
}

// `cpu`: the processor time limit for the child's one task; a worker sets its own before each
// request instead.
void ApplyLimits(const ChildLimits& limits, bool cpu = true) {
  if (cpu) {
    const rlim_t seconds = CpuSeconds(limits);
    const rlimit bound{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &bound);
  }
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

// Reaps a child that hung up or answered its last request. It should be ending; one that has
// not ended by `deadline` (a crash report stuck in the sanitizer, a handler that hangs on the
// way out) is killed, so the program never waits on it for long.
int Reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (Clock::now() >= deadline) break;
    ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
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

  // A child that hung up is ending, but one that hangs on its way out is not waited on past its
  // time: the program never blocks on a reader for longer than the reader's limit.
  const int status = Reap(pid, std::max(deadline, Clock::now() + std::chrono::milliseconds(100)));
  if (!result.timedOut && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL &&
      Clock::now() >= deadline) {
    result.timedOut = true;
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

// ---- ChildWorker ------------------------------------------------------------------------------

namespace {

// A request is a path and a few words; anything longer is not one of ours.
constexpr std::uint64_t kMaxRequest = 1u << 20;
constexpr int kWorkerPipe = 125;

bool ReadExactly(int fd, void* bytes, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The child's life: a request, the handler's answer, the next request, until the parent hangs
// up or a handler fails.
[[noreturn]] void Serve(const ChildWorker::Handler& handler, int fd, std::span<std::uint8_t> shared,
                        const ChildLimits& limits) {
  std::vector<std::uint8_t> request;
  std::vector<std::uint8_t> reply;
  for (;;) {
    // The length comes with the passed file, if any.
    std::uint64_t length = 0;
    iovec io{&length, sizeof length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
      got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof length)) ::_exit(0);
    int passed = -1;
    if (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr && c->cmsg_level == SOL_SOCKET &&
                                                    c->cmsg_type == SCM_RIGHTS &&
                                                    c->cmsg_len == CMSG_LEN(sizeof(int))) {
      std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
    }
    if (length > kMaxRequest) ::_exit(kWorkerPipe);
    request.resize(length);
    if (!ReadExactly(fd, request.data(), request.size())) ::_exit(0);
    // The soft limit counts from now, so each request gets the whole time; the hard limit stays
    // where it was, since a process may lower it but never raise it again.
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = CpuSecondsUsed() + CpuSeconds(limits);
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max) cpu.rlim_cur = cpu.rlim_max;
    ::setrlimit(RLIMIT_CPU, &cpu);
    reply.clear();
    const std::int32_t code = handler(request, passed, shared, &reply);
    if (passed >= 0) ::close(passed);
    std::uint8_t header[12];
    const std::uint64_t size = reply.size();
    std::memcpy(header, &code, 4);
    std::memcpy(header + 4, &size, 8);
    if (!WriteAll(fd, header, sizeof header) || !WriteAll(fd, reply.data(), reply.size())) {
      ::_exit(kWorkerPipe);
    }
    if (code != 0) ::_exit(code);
  }
}

}  // namespace

ChildWorker::ChildWorker(Handler handler, const ChildLimits& limits, std::size_t sharedBytes)
    : handler_(std::move(handler)), limits_(limits) {
  if (sharedBytes == 0) return;
  const int fd = ::memfd_create("torvik-worker", MFD_CLOEXEC);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(sharedBytes)) == 0) {
    void* map = ::mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      shared_ = static_cast<std::uint8_t*>(map);
      sharedBytes_ = sharedBytes;
    }
  }
  ::close(fd);
}

ChildWorker::~ChildWorker() {
  Stop(true);
  if (shared_ != nullptr) ::munmap(shared_, sharedBytes_);
}

std::span<const std::uint8_t> ChildWorker::Shared() const { return {shared_, sharedBytes_}; }

void ChildWorker::ReleaseShared(std::size_t bytes) {
  if (shared_ != nullptr && bytes > 0) {
    ::madvise(shared_, std::min(bytes, sharedBytes_), MADV_REMOVE);
  }
}

bool ChildWorker::Start() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // Nothing of the parent's but the shared memory and this socket: no file it holds, and no
    // end of another child's pipe that would keep that child's parent waiting.
    if (::dup2(fds[1], 3) < 0) ::_exit(kWorkerPipe);
    ::close_range(4, ~0u, 0);
    ::signal(SIGPIPE, SIG_DFL);
    ApplyLimits(limits_, false);
    Serve(handler_, 3, {shared_, sharedBytes_}, limits_);
  }
  ::close(fds[1]);
  pid_ = pid;
  socket_ = fds[0];
  return true;
}

void ChildWorker::Stop(bool kill) {
  if (pid_ == 0) return;
  if (kill) ::kill(pid_, SIGKILL);
  ::close(socket_);
  socket_ = -1;
  Reap(pid_, Clock::now() + std::chrono::milliseconds(kill ? 0 : 1000));
  pid_ = 0;
}

ChildResult ChildWorker::Ask(std::span<const std::uint8_t> request, int fd) {
  ChildResult result;
  std::uint64_t length = request.size();
  auto send = [&] {
    iovec io{&length, sizeof length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (fd >= 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    return ::sendmsg(socket_, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof length) &&
           [&] {
             std::size_t done = 0;
             while (done < request.size()) {
               const ssize_t n =
                   ::send(socket_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
               if (n < 0 && errno == EINTR) continue;
               if (n <= 0) return false;
               done += static_cast<std::size_t>(n);
             }
             return true;
           }();
  };
  // A child that ended between requests (killed from outside) is replaced once.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid_ == 0 && !Start()) break;
    sent = send();
    if (!sent) Stop(true);
  }
  if (!sent) {
    result.exited = true;
    result.status = 127;
    return result;
  }

  const auto deadline = Clock::now() + limits_.time;
  std::vector<std::uint8_t> incoming;
  std::size_t want = 12;
  bool complete = false;
  std::int32_t code = 0;
  std::uint8_t buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    pollfd p{socket_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result.timedOut = true;
      break;
    }
    const std::size_t room = std::min(sizeof buffer, want - incoming.size());
    const ssize_t n = ::read(socket_, buffer, room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child is gone
    incoming.insert(incoming.end(), buffer, buffer + n);
    if (incoming.size() < want) continue;
    if (want == 12) {
      std::uint64_t size = 0;
      std::memcpy(&code, incoming.data(), 4);
      std::memcpy(&size, incoming.data() + 4, 8);
      if (size > limits_.output) {
        result.tooLong = true;
        break;
      }
      want = 12 + static_cast<std::size_t>(size);
      if (incoming.size() < want) continue;
    }
    complete = true;
    break;
  }

  if (complete) {
    result.output.assign(incoming.begin() + 12, incoming.end());
    result.exited = true;
    result.status = code;
    if (code != 0) Stop(false);  // it ends itself after a failed request
    return result;
  }
  // Killed for a limit, or dead: either way this request failed and the child is replaced.
  const pid_t pid = pid_;
  if (result.timedOut || result.tooLong) ::kill(pid, SIGKILL);
  ::close(socket_);
  socket_ = -1;
  // A child that hung up is ending; it gets what is left of the request's time to do so.
  const int status = Reap(pid, std::max(deadline, Clock::now() + std::chrono::milliseconds(100)));
  pid_ = 0;
  if (result.timedOut || result.tooLong) return result;
  if (WIFEXITED(status)) {
    result.exited = true;
    // A child that left without an answer failed, whatever its code said.
    result.status = WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : kWorkerPipe;
  } else if (WIFSIGNALED(status)) {
    result.status = WTERMSIG(status);
    if (result.status == SIGXCPU) result.timedOut = true;
  }
  return result;
}

}  // namespace torvik
