// The checks the shipped program starts, each on the row the sequencer gave
// it: every one writes the in-progress marker first and a final text after
// it. They run against the built-in servers, so the test first moves itself
// into a network namespace of its own with nothing but a loopback device
// that is down: every name fails to resolve and every send fails at the
// sender, and nothing leaves the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/default_workers.h"
#include "checkrun/check_run.h"
#include "checkrun/recording_table.h"
#include "peerprobe/probe_packets.h"
#include "platform/testing/network_isolation.h"
#include "stun/testing/log_capture.h"

namespace talu {
namespace {

ConnectionKind LanLink(platform::UrlOpenAbort&) { return Lan; }

TEST(RealWorkersTest, EachWritesTheMarkerFirstIntoItsOwnRowAndThenAFinalText) {
  const std::string refused = platform::testing::EnterEmptyNetworkNamespace();
  if (!refused.empty()) GTEST_SKIP() << "no network namespace of the test's own: " << refused;
  // Nothing but loopback, or the checks do not run at all.
  ASSERT_EQ(platform::testing::NetworkInterfaceNames(), std::vector<std::string>{"lo"});

  CheckWorkers workers = DefaultCheckWorkers();
  // A LAN link, so that the UPnP worker runs as well.
  workers.checkInternetConnection = LanLink;
  RecordingResultTable table;
  CheckRunState state(table, workers, MakeProbePacketTable());
  table.EnableRecheckButton(false);
  // The NAT detection's diagnostics are not what this test looks at.
  const stun::testing::ScopedLogCapture diagnostics;

  RunCheckSequence(&state);  // returns once every worker has ended

  EXPECT_TRUE(table.RecheckEnabled());
  EXPECT_EQ(table.StepTexts().size(), 9u);
  for (int row : {rows::kUpnp, rows::kNatType, rows::kScheduler, rows::kHighSpeedScheduler,
                  rows::kPeerProtocol, rows::kBt, rows::kHttp}) {
    const std::vector<std::string> history = table.History(row);
    ASSERT_GE(history.size(), 2u) << "row " << row;
    EXPECT_EQ(history.front(), kCheckingMarker) << "row " << row;
    EXPECT_NE(history.back().find_first_not_of(' '), std::string::npos) << "row " << row;
    EXPECT_EQ(history.back().find(kCheckingMarker), std::string::npos)
        << "row " << row << " still in progress: " << history.back();
  }
  EXPECT_TRUE(table.History(rows::kCacheScheduler).empty());
}

}  // namespace
}  // namespace talu
