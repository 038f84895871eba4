// The one choice of the vector instructions that the 64-byte classifiers of text use.
#pragma once

#include <vector>

namespace recase {

// The vector instructions a classifier uses: none (a loop over the bytes, for any target and
// for the build without vector code), SSE2, AVX2, or AVX-512 with its byte instructions. Each
// code also runs the instructions of the codes before it.
enum class VectorCode { Portable, Sse2, Avx2, Avx512 };

// The widest vector code that this build holds and this processor runs, asked of the processor
// once, when the program first needs it: one binary runs with AVX2 where it is and without it
// elsewhere. Every classifier of text that is not told otherwise takes this one.
VectorCode widestVectorCode();

// Every vector code that this build holds and this processor runs, the portable one first (so
// that the tests can hold each against it).
std::vector<VectorCode> usableVectorCodes();

}  // namespace recase
