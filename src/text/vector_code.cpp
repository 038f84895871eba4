#include "text/vector_code.h"

namespace recase {
namespace {

// Whether this build holds `code` and this processor runs it. The vector code is left out of a
// build with RECASE_NO_VECTOR and where the compiler has no x86 vector instructions.
bool runs(VectorCode code) {
  switch (code) {
    case VectorCode::Portable:
      return true;
#if defined(__x86_64__) && defined(__SSE2__) && !defined(RECASE_NO_VECTOR)
    case VectorCode::Sse2:
      return true;
    case VectorCode::Avx2:
      return __builtin_cpu_supports("avx2");
    case VectorCode::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    default:
      return false;
  }
}

}  // namespace

VectorCode widestVectorCode() {
  static const VectorCode widest = usableVectorCodes().back();
  return widest;
}

std::vector<VectorCode> usableVectorCodes() {
  std::vector<VectorCode> codes;
  for (const VectorCode code :
       {VectorCode::Portable, VectorCode::Sse2, VectorCode::Avx2, VectorCode::Avx512})
    if (runs(code)) codes.push_back(code);
  return codes;
}

}  // namespace recase
