#pragma once

#include <cstdint>

#include "catalog/catalog.h"

namespace torvik::bench {

// A deterministic catalog that looks like a real collection of diskettes: 8.3 names, nested
// directories ("A:/GAMES/DOOM/"), some descriptions, a handful of types and groups.
struct SyntheticOptions {
  int volumes = 10000;
  int filesPerVolume = 100;
  uint64_t seed = 1994;
};

// The two shapes the user-facing benchmarks measure: few volumes of many files, and many volumes of
// few files (where per-volume costs show).
inline constexpr SyntheticOptions kBenchShapes[] = {{10000, 100, 1994}, {100000, 10, 1994}};

// Appends the volumes to catalog and counts them, as loading would. The same options always give
// the same catalog, on every machine.
void BuildSyntheticCatalog(Catalog& catalog, const SyntheticOptions& options = {});

// One volume of such a catalog; index makes its label unique.
VolumeEntry MakeSyntheticVolume(uint64_t& state, int index, int files);

}  // namespace torvik::bench
