// The send phase of the UDP probes when sends fail: a send that times out is
// tried again after a pause, up to five times; any other error ends the probe
// at once. Loopback never makes a send fail, so the failures are injected
// through the platform layer.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "checkrun/recording_table.h"
#include "platform/injected_faults.h"
#include "platform/socket.h"
#include "responders/udp_test_responder.h"
#include "schedprobe/tests/probe_test_support.h"
#include "schedprobe/udp_probe.h"

namespace talu {
namespace {

using namespace std::chrono_literals;
using platform::InjectedFaults;
using platform::SocketErrors;
using responders::AnswerPolicy;
using responders::UdpTestResponder;
using Clock = InjectedFaults::Clock;
// Failure messages in milliseconds.
using Ms = std::chrono::duration<double, std::milli>;

const std::string kChecking = "正在检测.";
// The pause after a send that timed out.
constexpr Ms kPause = 1000ms;
// The gaps are measured on the clock the sleep itself runs on, so a pause
// that happened is never shorter; the slack only absorbs rounding.
constexpr Ms kShortestPause = kPause - 50ms;
// A loaded machine may stall the probe's thread after its pause; a pause of
// the socket's five-second send time-out, or none, still falls outside.
constexpr Ms kLongestPause = kPause + 1500ms;

struct SendFaultCase {
  const char* name;
  std::vector<int> sendErrors;  // one per attempt, in order; the rest go out
  std::vector<std::string> texts;
  std::size_t attempts;
  std::size_t arrived;           // datagrams the responder received
  bool pauseAfterLastAttempt;    // the probe ends only after one more pause
};
// Names the case in test listings.
void PrintTo(const SendFaultCase& c, std::ostream* out) { *out << c.name; }

std::string SendFailedText(int error) { return "发送数据失败:" + std::to_string(error); }

class UdpProbeSendFaultTest : public ::testing::TestWithParam<SendFaultCase> {
 protected:
  RecordingResultTable table;
  // The scheduler probe sends none of the peer packets.
  CheckRunState state{table, CheckWorkers{}, ProbePacketTable{}};
};

TEST_P(UdpProbeSendFaultTest, TimeOutsPauseAndRetryOtherErrorsEndAtOnce) {
  const SendFaultCase& c = GetParam();
  UdpTestResponder responder(AnswerPolicy::Always());
  ASSERT_TRUE(responder.ok());
  UdpProbeSettings settings = SchedulerProbeSettings();
  settings.host = probe_test::kLoopbackHost;
  settings.port = responder.port();
  const std::size_t descriptorsBefore = probe_test::OpenDescriptorCount();
  InjectedFaults faults;
  faults.FailSendsTo(responder.port(), c.sendErrors);

  EXPECT_EQ(RunUdpProbe(&state, settings), 0);
  const Clock::time_point ended = Clock::now();

  EXPECT_EQ(table.History(rows::kScheduler), c.texts);
  if (c.arrived > 0) {
    ASSERT_TRUE(responder.WaitForCount(c.arrived));
  }
  EXPECT_EQ(responder.receivedCount(), c.arrived);
  EXPECT_TRUE(probe_test::WaitForDescriptorCount(descriptorsBefore)) << "socket left open";

  const std::vector<Clock::time_point> attempts = faults.SendAttempts();
  ASSERT_EQ(attempts.size(), c.attempts);
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    const Ms gap = attempts[i] - attempts[i - 1];
    EXPECT_GE(gap, kShortestPause) << "attempt " << i + 1 << " came without the pause";
    EXPECT_LE(gap, kLongestPause) << "attempt " << i + 1;
  }
  const Ms afterLast = ended - attempts.back();
  if (c.pauseAfterLastAttempt) {
    EXPECT_GE(afterLast, kShortestPause) << "the last time-out ended the probe without its pause";
    EXPECT_LE(afterLast, kLongestPause);
  } else {
    EXPECT_LT(afterLast, kShortestPause) << "the probe paused before it ended";
  }
}

const int kTimedOut = SocketErrors::kTimedOut;
const int kUnreachable = SocketErrors::kHostUnreachable;

INSTANTIATE_TEST_SUITE_P(
    SendPhase, UdpProbeSendFaultTest,
    ::testing::Values(
        SendFaultCase{"FiveTimeOuts",
                      {kTimedOut, kTimedOut, kTimedOut, kTimedOut, kTimedOut},
                      {kChecking, "发送数据连续5次超时"},
                      5,
                      0,
                      true},
        SendFaultCase{"FourTimeOutsThenSent",
                      {kTimedOut, kTimedOut, kTimedOut, kTimedOut},
                      {kChecking, "正常"},
                      5,
                      1,
                      false},
        SendFaultCase{"AnotherErrorAtOnce",
                      {kUnreachable},
                      {kChecking, SendFailedText(kUnreachable)},
                      1,
                      0,
                      false},
        SendFaultCase{"ATimeOutThenAnotherError",
                      {kTimedOut, kUnreachable},
                      {kChecking, SendFailedText(kUnreachable)},
                      2,
                      0,
                      false}),
    [](const ::testing::TestParamInfo<SendFaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talu
