/*
 * Holds the list of usable codes to its order, portable first and widest last.
 */
#include "text/vector_code.h"

#include <gtest/gtest.h>

namespace recase {
namespace {

TEST(VectorCodeTest, ChoosesACodeThisProcessorRuns) {
  const std::vector<VectorCode> codes = usableVectorCodes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), VectorCode::Portable);
  EXPECT_EQ(widestVectorCode(), codes.back());
#if defined(__x86_64__) && !defined(RECASE_NO_VECTOR)
  // SSE2 belongs to every x86-64 processor, so the portable code is not the widest.
  EXPECT_NE(widestVectorCode(), VectorCode::Portable);
#else
  EXPECT_EQ(widestVectorCode(), VectorCode::Portable);
#endif
}

}  // namespace
}  // namespace recase
