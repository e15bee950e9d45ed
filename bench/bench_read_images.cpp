// Reading disk images in batches, measured on the program as main() builds it:
//   1,000 raw 1.44 MB images read by Read Images in one batch ÷ 1,000 single ScanVolume calls
//   over the same images                                                        (target <= 1.3)
//   the progress window's repaints per second during that batch                 (target >= 5)
//   the whole scan of an ImageDisk image ÷ the scan of its raw twin             (target <= 3)
//   and beside it the floor: libdsk's own opening of the image, in this process, plus the raw
//   scan, and the target that floor allows (the opening plus three raw scans)
// Runs on Qt's offscreen platform unless a display is set.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMenuBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// libdsk's header uses size_t without including a header that declares it.
#include <libdsk.h>

#include "acquisition/fat_services.h"
#include "acquisition/volume_scan.h"
#include "bench/bench_timing.h"
#include "platform/disk_image.h"
#include "ui/application.h"
#include "ui/dialogs/read_images_dialog.h"
#include "ui/main_window.h"

namespace {

using namespace torvik;
using namespace torvik::bench;
namespace fs = std::filesystem;

constexpr int kImages = 1000;

bool Run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class QuietPresenter : public Presenter {
 public:
  int ShowMessage(std::string_view, std::string_view, MessageStyle) override { return kMbidOk; }
  void ShowBusy(std::string_view) override {}
  void HideBusy() override {}
  void Beep() override {}
};

std::uint16_t Le16(const std::vector<char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

// A diskette like a user's: 20 directories of 10 files each, made by mkfs.fat and mtools.
bool MakeTemplate(const fs::path& work, const fs::path& image) {
  const fs::path src = work / "src";
  for (int d = 0; d < 20; ++d) {
    const fs::path dir = src / ("DIR" + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < 10; ++f) {
      std::ofstream(dir / ("FILE" + std::to_string(f) + ".DAT"))
          << std::string(static_cast<std::size_t>(100 + (f * 7) % 900), 'x');
    }
  }
  return Run("mkfs.fat -n TEMPLATE -C '" + image.string() + "' 1440") &&
         Run("mcopy -s -i '" + image.string() + "' '" + src.string() + "'/* ::");
}

// Copies of the template, each with a label of its own, written sparsely (their zero sectors
// take no disk space).
bool MakeCopies(const fs::path& image, const fs::path& folder) {
  std::ifstream in(image, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 1474560) return false;
  const std::size_t bps = Le16(bytes, 11);
  const std::size_t fats = static_cast<std::uint8_t>(bytes[16]);
  const std::size_t root = (Le16(bytes, 14) + fats * Le16(bytes, 22)) * bps;
  fs::create_directories(folder);
  for (int i = 0; i < kImages; ++i) {
    char label[12];
    std::snprintf(label, sizeof label, "BATCH%04d  ", i);
    std::memcpy(bytes.data() + 43, label, 11);
    std::memcpy(bytes.data() + root, label, 11);  // mkfs.fat puts the label entry first
    char name[32];
    std::snprintf(name, sizeof name, "%04d.img", i);
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
      const char* s = bytes.data() + at;
      if (std::any_of(s, s + 512, [](char c) { return c != 0; }) &&
          ::pwrite(fd, s, 512, static_cast<off_t>(at)) != 512) {
        ::close(fd);
        return false;
      }
    }
    const bool sized = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    ::close(fd);
    if (!sized) return false;
  }
  return true;
}

// One reading of one image in drive A:, the way Read Disk's A: button scans it.
std::size_t ScanOne(const std::string& path, Catalog& catalog) {
  FatServices services;
  QuietPresenter presenter;
  services.InsertMedium(1, [&path] { return OpenDiskImage({path, {}}).volume; });
  const auto volume = ScanVolume("A:/", catalog, false, services, presenter);
  return volume ? volume->files : 0;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void Quiet(const char*) {}
void QuietEnd() {}

// What libdsk alone costs before a single sector is read: opening the image (which decodes it)
// and asking for its geometry, in this process.
void OpenWithLibdsk(const std::string& path) {
  dsk_reportfunc_set(Quiet, QuietEnd);
  DSK_PDRIVER dsk = nullptr;
  if (dsk_open(&dsk, path.c_str(), "imd", nullptr) != DSK_ERR_OK) return;
  DSK_GEOMETRY geometry{};
  dsk_getgeom(dsk, &geometry);
  dsk_close(&dsk);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  QApplication qapp(argc, argv);
  std::string tmpl = (fs::temp_directory_path() / "torvik-bench-images-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path work = tmpl;
  const fs::path templ = work / "template.img";
  const fs::path folder = work / "images";
  if (!MakeTemplate(work, templ) || !MakeCopies(templ, folder)) {
    std::printf("could not make the images (mkfs.fat, mtools)\n");
    fs::remove_all(work);
    return 1;
  }
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(folder)) paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());

  // The program as main() builds it, its window shown; the batch's two modal loops answered.
  Application app;
  app.window().resize(900, 600);
  app.window().show();
  QCoreApplication::processEvents();
  int paints = 0;
  double batchSeconds = 0;
  std::size_t read = 0;
  SetReadImagesHooksForTesting({[&](ReadImagesDialog& d) {
                                  d.AddPaths({folder.string()});
                                  return true;
                                },
                                [&](BatchProgressWindow& w) {
                                  paints = w.paints();
                                  read = app.state().catalog.size();
                                }});
  auto batch = [&] {
    app.state().catalog.ClearCatalog();
    QCoreApplication::processEvents();
    const double s = Seconds([&] { app.DispatchCommand(kCmdReadImages); });
    batchSeconds = s;
  };
  std::size_t scanned = 0;
  auto singles = [&] {
    Catalog catalog;
    scanned = 0;
    for (const std::string& p : paths)
      if (ScanOne(p, catalog) > 0) ++scanned;
  };
  // Warm the page cache, then take the best of three of each in turns.
  singles();
  double bestBatch = 1e30;
  double bestSingles = 1e30;
  int bestPaints = 0;
  for (int round = 0; round < 3; ++round) {
    batch();
    if (batchSeconds < bestBatch) {
      bestBatch = batchSeconds;
      bestPaints = paints;
    }
    bestSingles = std::min(bestSingles, Seconds(singles));
  }
  const double ratio = bestBatch / bestSingles;
  std::printf("1,000 raw 1.44 MB images (%zu read, %zu scanned):\n", read, scanned);
  std::printf(
      "  one batch of Read Images / 1,000 ScanVolume calls: %.3f s / %.3f s = %.2f "
      "(target <= 1.3) %s\n",
      bestBatch, bestSingles, ratio, Verdict(ratio <= 1.3));
  const double rate = bestPaints / bestBatch;
  std::printf("  progress window repaints: %d in %.3f s = %.1f per second (target >= 5) %s\n",
              bestPaints, bestBatch, rate, Verdict(rate >= 5));

  // The same diskette as an ImageDisk image made by libdsk's own converter.
  const std::string imd = (work / "twin.imd").string();
  if (!Run("dsktrans -otype imd '" + templ.string() + "' '" + imd + "'")) {
    std::printf("could not make the ImageDisk image (dsktrans)\n");
  } else {
    Catalog catalog;
    const auto [imdSeconds, rawSeconds] = BestOfPairs(
        20, [&] { ScanOne(imd, catalog); }, [&] { ScanOne(templ.string(), catalog); });
    const double twin = imdSeconds / rawSeconds;
    std::printf(
        "ImageDisk image, whole scan / its raw twin: %.2f ms / %.2f ms = %.1f "
        "(target <= 3) %s\n",
        imdSeconds * 1e3, rawSeconds * 1e3, twin, Verdict(twin <= 3));
    const auto [openSeconds, raw2] = BestOfPairs(
        20, [&] { OpenWithLibdsk(imd); }, [&] { ScanOne(templ.string(), catalog); });
    const double floor = (openSeconds + raw2) / raw2;
    const double allowed = (openSeconds + 3 * raw2) / raw2;
    std::printf(
        "  floor: libdsk's own open in this process %.2f ms; (open + raw scan) / raw scan = %.1f;"
        " the target it allows, (open + 3 raw scans) / raw scan = %.1f: %s\n",
        openSeconds * 1e3, floor, allowed, Verdict(twin <= allowed));
  }
  SetReadImagesHooksForTesting({});
  fs::remove_all(work);
  return 0;
}
