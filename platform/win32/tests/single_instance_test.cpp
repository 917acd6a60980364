// The second copy of the program finds the named event of the first.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <memory>

namespace talu::platform {
namespace {

using Claim = SingleInstanceMarker::Claim;
// Not the program's own name, so that a copy running on the same desktop
// does not change the outcome.
constexpr const char* kName = "TALU_NETWORK_CHECK_2.0-test";

TEST(WindowsSingleInstance, ASecondClaimFindsTheFirstAndALaterOneIsFirstAgain) {
  auto first = std::make_unique<SingleInstanceMarker>(kName);
  EXPECT_EQ(first->Result(), Claim::First);
  {
    const SingleInstanceMarker second(kName);
    EXPECT_EQ(second.Result(), Claim::AlreadyRunning);
  }
  first.reset();
  const SingleInstanceMarker later(kName);
  EXPECT_EQ(later.Result(), Claim::First);
}

}  // namespace
}  // namespace talu::platform
