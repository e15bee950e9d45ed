#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

namespace torvik::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(const std::function<void()>& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several runs: the least disturbed by the other work on the machine.
inline double Best(int runs, const std::function<void()>& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(f));
  return best;
}

// Best of several runs of each, taken in turns so that both meet the same load on the machine.
inline std::pair<double, double> BestOfPairs(int runs, const std::function<void()>& ours,
                                             const std::function<void()>& reference) {
  double a = 1e300;
  double b = 1e300;
  for (int i = 0; i < runs; ++i) {
    a = std::min(a, Seconds(ours));
    b = std::min(b, Seconds(reference));
  }
  return {a, b};
}

// One line of a benchmark: ours, the reference, their ratio, the target and whether it was met.
inline void Report(const char* indent, const char* what, double ours, double reference,
                   double target) {
  const double ratio = ours / reference;
  std::printf("%s%s: %.4f s / %.4f s = %.3f (target <= %.1f) %s\n", indent, what, ours, reference,
              ratio, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace torvik::bench
