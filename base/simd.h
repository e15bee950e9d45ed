#pragma once

// The SSE2 paths are taken where the processor has them, unless the build asks for the portable
// code alone (the CMake option TORVIK_SIMD=OFF), so that the fallbacks are built and tested too.
#if defined(__SSE2__) && !defined(TORVIK_NO_SIMD)
#define TORVIK_SSE2 1
#include <emmintrin.h>
#endif
