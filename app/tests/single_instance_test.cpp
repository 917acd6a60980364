#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/testing/process_environment.h"
#include "platform/testing/temporary_directory.h"

namespace talu::platform {
namespace {

using Claim = SingleInstanceMarker::Claim;
constexpr const char* kName = "TALU_NETWORK_CHECK_2.0";

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(directory.empty()); }
  const testing::TemporaryDirectory temporary{"talu-single-instance-"};
  const std::string directory = temporary.path().string();
};

TEST_F(SingleInstanceTest, ASecondClaimWhileTheFirstIsHeldFindsItRunning) {
  SingleInstanceMarker first(directory, kName);
  EXPECT_EQ(first.Result(), Claim::First);
  SingleInstanceMarker second(directory, kName);
  EXPECT_EQ(second.Result(), Claim::AlreadyRunning);
}

TEST_F(SingleInstanceTest, AClaimAfterTheFirstHasEndedIsFirstAgain) {
  { SingleInstanceMarker first(directory, kName); }
  SingleInstanceMarker later(directory, kName);
  EXPECT_EQ(later.Result(), Claim::First);
}

TEST_F(SingleInstanceTest, OtherNamesDoNotCollide) {
  SingleInstanceMarker first(directory, kName);
  SingleInstanceMarker other(directory, "ANOTHER_PROGRAM");
  EXPECT_EQ(other.Result(), Claim::First);
}

TEST_F(SingleInstanceTest, AMarkerThatCannotBeMadeIsNotDetectedAndTheProgramRuns) {
  SingleInstanceMarker missing(directory + "/no-such-directory", kName);
  EXPECT_EQ(missing.Result(), Claim::NotDetected);
  // A planted link is not followed.
  const std::string link = directory + "/" + kName + ".lock";
  std::error_code error;
  std::filesystem::create_symlink(directory + "/elsewhere", link, error);
  ASSERT_FALSE(error) << error.message();
  SingleInstanceMarker linked(directory, kName);
  EXPECT_EQ(linked.Result(), Claim::NotDetected);
  EXPECT_FALSE(std::filesystem::exists(directory + "/elsewhere"));
}

TEST(SingleInstancePathTest, RuntimeDirectoryFirstThenAPerUserFileInTmp) {
  testing::ScopedEnvironmentVariable runtimeDirectory("XDG_RUNTIME_DIR", "/run/user/1234");
  EXPECT_EQ(SingleInstanceMarker::DefaultPath(kName), "/run/user/1234/TALU_NETWORK_CHECK_2.0.lock");
  runtimeDirectory.Set(std::nullopt);
  EXPECT_EQ(SingleInstanceMarker::DefaultPath(kName),
            "/tmp/TALU_NETWORK_CHECK_2.0-" + std::to_string(testing::CurrentUserId()) + ".lock");
  runtimeDirectory.Set("relative/dir");  // not a usable runtime directory
  EXPECT_EQ(SingleInstanceMarker::DefaultPath(kName).rfind("/tmp/", 0), 0u);
}

}  // namespace
}  // namespace talu::platform
