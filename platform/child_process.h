#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace torvik {

// Limits for work that runs in a child process because the code doing it may crash, hang
// or eat memory on hostile input.
struct ChildLimits {
  std::chrono::milliseconds time{10000};  // wall clock, from the start to the last byte
  uint64_t memory = 1ull << 30;           // address space the child may add (not under ASan)
  std::size_t output = 300u << 20;        // bytes the parent accepts from the child
};

struct ChildResult {
  std::vector<uint8_t> output;  // what the child wrote to its pipe
  bool exited = false;          // ended by _exit; `status` holds its code
  int status = 0;               // exit code, or the signal that ended it
  bool timedOut = false;        // killed after the time limit
  bool tooLong = false;         // killed after writing more than the output limit
  // A sentence for a summary: "the reader crashed (signal 11)", "reading took longer than
  // 10 seconds", ...; empty when the child exited with code 0.
  std::string Failure() const;
};

// Runs `work` in a forked child with the limits applied; `work` writes its answer to the file
// descriptor it is given and returns the exit code. The parent collects what arrives, kills
// the child when a limit is passed, and always reaps it.
ChildResult RunLimitedChild(const std::function<int(int fd)>& work, const ChildLimits& limits);

// Writes all of `bytes` to `fd`; false when the pipe failed.
bool WriteAll(int fd, const void* bytes, std::size_t size);

// A child process under ChildLimits that serves requests one after another, for work done so
// often that forking the whole program each time would cost far more than the work (reading
// a disk image in a batch of hundreds). The time limit holds for each request; the memory
// limit for whatever the child adds while it serves. A child that crashes, hangs or floods is
// killed and its request fails as RunLimitedChild's would; the next request starts a new one.
// A request whose handler fails also ends the child after its answer, so nothing a bad input
// may have left behind in the child's memory meets the next input.
class ChildWorker {
 public:
  // In the child: answers `request`, appending the answer to `reply`; `fd` is the file the
  // parent passed with it (or -1), closed after the handler; `shared` is memory that the parent
  // sees as Shared(), for answers too large to pipe cheaply. Returns 0 when it succeeded; any
  // other code ends the child with that code once the answer is sent.
  using Handler =
      std::function<int(std::span<const std::uint8_t> request, int fd,
                        std::span<std::uint8_t> shared, std::vector<std::uint8_t>* reply)>;

  ChildWorker(Handler handler, const ChildLimits& limits, std::size_t sharedBytes);
  ~ChildWorker();
  ChildWorker(const ChildWorker&) = delete;
  ChildWorker& operator=(const ChildWorker&) = delete;

  // Sends a request, with the open file `fd` unless it is -1, and waits for its answer:
  // `output` is the reply, `status` the handler's code. The child is started first when none
  // is running.
  ChildResult Ask(std::span<const std::uint8_t> request, int fd = -1);
  // What the child left in the shared memory; valid until the next request.
  std::span<const std::uint8_t> Shared() const;
  // Gives the memory behind the first `bytes` of the shared memory back to the system (after a
  // large answer); it reads as zeros afterwards.
  void ReleaseShared(std::size_t bytes);
  const ChildLimits& Limits() const { return limits_; }
  // The child's process id while one runs, else 0 (for tests).
  pid_t Pid() const { return pid_; }

 private:
  bool Start();
  void Stop(bool kill);

  Handler handler_;
  ChildLimits limits_;
  std::uint8_t* shared_ = nullptr;
  std::size_t sharedBytes_ = 0;
  pid_t pid_ = 0;
  int socket_ = -1;
};

}  // namespace torvik
