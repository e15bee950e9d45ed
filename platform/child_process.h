#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

}  // namespace torvik
