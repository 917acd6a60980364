// A readiness wait that fails ends the NAT run as a failure, with the error's
// number and text on the error stream, both sockets closed, and no verdict.
// Loopback never makes the wait fail, so the failure is injected through the
// platform layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkrun/recording_table.h"
#include "platform/injected_faults.h"
#include "platform/socket.h"
#include "stun/nat_discovery.h"
#include "stun/nat_type_worker.h"
#include "stun/testing/fake_stun_server.h"
#include "stun/testing/log_capture.h"

namespace talu::stun {
namespace {

using platform::InjectedFaults;
using testing::FakeStunRequest;
using testing::FakeStunServer;
using testing::ScopedLogCapture;
using Lines = std::vector<std::string>;

// Any error number the platform can name will do; this one is the same kind
// of fault on every system.
const int kWaitError = platform::SocketErrors::kNotASocket;

std::string SelectErrorLine(int error) {
  return "Error " + std::to_string(error) + " " + platform::SocketErrorText(error) + " in select";
}

testing::FakeStunScript Silent() {
  return [](const FakeStunRequest&, const FakeStunServer&) {
    return std::vector<testing::FakeStunAnswer>{};
  };
}

std::string ServerText(const FakeStunServer& server) {
  return platform::FormatDottedIpv4(server.Primary().address) + ":" +
         std::to_string(server.Primary().port);
}

// Both ports bind again only if the run closed both of its sockets.
bool PortsAreFreeAgain(std::uint16_t p) {
  bool free = true;
  for (const std::uint16_t port : {p, static_cast<std::uint16_t>(p + 1)}) {
    const platform::Socket probe = platform::CreateSocket(platform::SocketType::Udp);
    free = free && platform::BindIpv4(probe, 0, port);
    platform::CloseSocket(probe);
  }
  return free;
}

bool AnyLineStartsWith(const Lines& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

TEST(NatRunSelectFailure, EndsTheRunWithItsErrorLineAndNoVerdict) {
  struct Case {
    const char* name;
    std::vector<int> waits;  // one per wait, in order
    std::size_t requests;    // sent before the failing wait
  };
  const int kOk = InjectedFaults::kNoFault;
  const Case cases[] = {
      {"the first wait, before any request", {kWaitError}, 0},
      // Two silent waits, each followed by a pass of tests I, II and III.
      {"the third wait", {kOk, kOk, kWaitError}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStunServer server(Silent());
    ASSERT_TRUE(server.ok());
    const std::uint16_t p = testing::FindFreePortPair();
    ScopedLogCapture capture;
    InjectedFaults faults;
    faults.FailWaits(c.waits);

    EXPECT_EQ(DetectNetworkType(ServerText(server), {0, p, BindsLocally}), kProbeFailureValue);

    EXPECT_EQ(capture.ErrorLines(), Lines{SelectErrorLine(kWaitError)});
    // No verdict was reached, so none was written.
    EXPECT_FALSE(AnyLineStartsWith(capture.InfoLines(), "test I = "));
    if (c.requests > 0) {
      ASSERT_TRUE(server.WaitForCount(c.requests));
    }
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_TRUE(PortsAreFreeAgain(p)) << "a socket of the run was left open";
  }
}

// Row 2: a failed run (-1) leaves 7 in the low bits, so the secondary server
// is asked; when its run fails as well, the row shows 7.
TEST(NatRunSelectFailure, RowTwoShowsSevenWhenBothServersFail) {
  FakeStunServer primary(Silent());
  FakeStunServer secondary(Silent());
  ASSERT_TRUE(primary.ok() && secondary.ok());
  ScopedLogCapture capture;
  InjectedFaults faults;
  faults.FailWaits({kWaitError, kWaitError});
  RecordingResultTable table;
  Lines asked;

  RunNatTypeStep(table, {ServerText(primary), ServerText(secondary)},
                 [&](const std::string& serverText) {
                   asked.push_back(serverText);
                   return DetectNetworkType(serverText, {0, testing::FindFreePortPair(), BindsLocally});
                 });

  EXPECT_EQ(asked, (Lines{ServerText(primary), ServerText(secondary)}));
  EXPECT_EQ(table.History(rows::kNatType), (Lines{"正在检测.", "网络类型为:7"}));
  EXPECT_EQ(capture.ErrorLines(), (Lines{SelectErrorLine(kWaitError), SelectErrorLine(kWaitError)}));
  EXPECT_TRUE(primary.Requests().empty());
  EXPECT_TRUE(secondary.Requests().empty());
}

}  // namespace
}  // namespace talu::stun
