// torvik-cli as a user runs it, whole processes over the 1,000,000-file synthetic catalog:
//   `torvik-cli find CATALOG TEXT` ÷ `torvik-cli info CATALOG` (the load alone)     target <= 1.2
// for texts with no hit, a few thousand hits and tens of thousands of hits.
// Each process is started, its output thrown away and its end awaited; the best of several runs
// of each, taken in turns.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

// Runs the program with args, standard output and error to /dev/null. Returns its exit status;
// cpu gets the processor time (user + system) it used.
int RunProcess(const std::vector<std::string>& args, double* cpu) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  *cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* Verdict(double ratio) { return ratio <= 1.2 ? "met" : "MISSED"; }

}  // namespace

int main() {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("torvik_bench_cli_" + std::to_string(::getpid()) + ".cat");
  {
    Catalog catalog;
    BuildSyntheticCatalog(catalog);
    if (!WriteCatalogFile(catalog, path.string())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const std::string cli = TORVIK_CLI;
  const std::vector<std::string> info = {cli, "info", path.string()};
  // No hit, a few thousand hits (one name in 400) and one file in 25 (tens of thousands of lines).
  for (const char* text : {"zq", "tetris.exe", "readme"}) {
    const std::vector<std::string> find = {cli, "find", path.string(), text};
    int findStatus = 0;
    double findCpu = 1e300;
    double infoCpu = 1e300;
    const auto [ours, reference] = BestOfPairs(
        9,
        [&] {
          double cpu = 0;
          findStatus = RunProcess(find, &cpu);
          findCpu = std::min(findCpu, cpu);
        },
        [&] {
          double cpu = 0;
          (void)RunProcess(info, &cpu);
          infoCpu = std::min(infoCpu, cpu);
        });
    std::printf(
        "torvik-cli find \"%s\" (exit %d) / torvik-cli info: wall %6.1f / %6.1f ms = %4.2f, "
        "cpu %6.1f / %6.1f ms = %4.2f (target <= 1.2: wall %s, cpu %s)\n",
        text, findStatus, ours * 1e3, reference * 1e3, ours / reference, findCpu * 1e3,
        infoCpu * 1e3, findCpu / infoCpu, Verdict(ours / reference), Verdict(findCpu / infoCpu));
  }
  if (std::getenv("TORVIK_BENCH_KEEP") == nullptr)
    std::filesystem::remove(path);
  else
    std::printf("kept %s\n", path.c_str());
  return 0;
}
