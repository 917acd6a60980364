// The search schedule of a mapping run, timed from the kernel's arrival
// stamps of the searches at the fake network: passes about 0, 2 and 4 s
// after the start and the end one tick after the last, or one tick after
// both mapping tests passed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hostprobe/local_address.h"
#include "upnp/tests/fake_network.h"
#include "upnp/upnp.h"
#include "platform/testing/process_resources.h"

namespace talu::upnp::testing {
namespace {

using namespace std::chrono_literals;
using Ns = std::chrono::nanoseconds;

// One pass: both searches to the group and to the one gateway.
constexpr std::size_t kSearchesPerPass = 4;
// 20 ticks of at least 100 ms lie between two passes, one tick between the
// last pass (or the passing test) and the end. The slack only covers the
// kernel's stamping; a pass or an end one tick early falls outside it.
constexpr Ns kPassInterval = 2000ms;
constexpr Ns kTick = 100ms;
constexpr Ns kStampSlack = 10ms;
// Generous for a loaded machine, and still well short of the next 2 s step
// that a pass sent late, or an end missed, would take.
constexpr Ns kLateBound = 1000ms;

Ns WallClockNow() { return std::chrono::system_clock::now().time_since_epoch(); }

struct TimedRun {
  int result = 0;
  Ns start{};
  Ns end{};
  Ns passedAt{};  // wall clock of the last answer that passed the tests (0: none)
  std::vector<Ns> passes;  // when each pass's first search arrived
};

TimedRun MapPortTimed(FakeNetwork& net) {
  TimedRun run;
  std::atomic<std::int64_t> passedAtNs{0};
  UpnpNetwork seam = net.Seam();
  seam.answerHandled = [&](int result) {
    if (result == 0) passedAtNs = WallClockNow().count();
  };
  {
    CUpnp client(seam);
    client.Init(NetworkOrderFromOctets(192, 168, 1, 100));
    run.start = WallClockNow();
    run.result = client.MapPort(20099, 20099);
    run.end = WallClockNow();
  }  // waits for the receiving thread, and so for its last report
  run.passedAt = Ns(passedAtNs.load());
  const std::vector<FakeSsdpListener::Search> searches = net.ssdp.Searches();
  for (std::size_t i = 0; i < searches.size(); i += kSearchesPerPass) {
    run.passes.push_back(Ns(searches[i].kernelTimeNs));
  }
  EXPECT_EQ(searches.size() % kSearchesPerPass, 0u) << "a pass went out incomplete";
  return run;
}

TEST(UpnpSearchSchedule, ThreePassesTwoSecondsApartWhenTheTestsDoNotBothPass) {
  TALU_SKIP_WHERE_LOOPBACK_ADDRESSES_SHARE_UDP_PORTS();
  struct Case {
    const char* name;
    bool gatewayAnswers;
    std::set<std::string> acceptedProtocols;
    int result;
  } const cases[] = {
      {"nobody answers", false, {}, -1},
      // TCP passes in the first pass; UDP is tried again on every pass.
      {"the gateway refuses UDP", true, {"TCP"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayBehaviour behaviour;
    behaviour.acceptedProtocols = c.acceptedProtocols;
    FakeNetwork net(behaviour);
    ASSERT_TRUE(net.http.ok() && net.ssdp.ok());
    if (!c.gatewayAnswers) net.SetGatewayAnswers([](const std::string&) { return std::vector<std::string>{}; });

    const TimedRun run = MapPortTimed(net);

    EXPECT_EQ(run.result, c.result);
    ASSERT_EQ(run.passes.size(), 3u);
    EXPECT_LT(run.passes[0] - run.start, kLateBound) << "the first pass is not sent at once";
    for (std::size_t i = 1; i < run.passes.size(); ++i) {
      const Ns gap = run.passes[i] - run.passes[i - 1];
      EXPECT_GE(gap, kPassInterval - kStampSlack) << "pass " << i + 1 << " came early";
      EXPECT_LT(gap, kPassInterval + kLateBound) << "pass " << i + 1 << " came late";
    }
    const Ns afterLastPass = run.end - run.passes.back();
    EXPECT_GE(afterLastPass, kTick - kStampSlack) << "the run ended before its last tick";
    EXPECT_LT(afterLastPass, kLateBound) << "the run went on after its last pass";
  }
}

TEST(UpnpSearchSchedule, EndsATickAfterBothTestsPassed) {
  TALU_SKIP_WHERE_LOOPBACK_ADDRESSES_SHARE_UDP_PORTS();
  FakeNetwork net;
  ASSERT_TRUE(net.http.ok() && net.ssdp.ok());

  const TimedRun run = MapPortTimed(net);

  EXPECT_EQ(run.result, 0);
  ASSERT_NE(run.passedAt, Ns(0));
  ASSERT_EQ(run.passes.size(), 1u);
  EXPECT_LT(run.passes[0] - run.start, kLateBound) << "the first pass is not sent at once";
  // The test's report comes a moment after the flags are set, and the run
  // may notice the flags first: only the distance is bounded.
  EXPECT_LT(run.end - run.passedAt, kLateBound) << "the run went on after both tests passed";
  EXPECT_LT(run.passedAt - run.end, kLateBound);
}

}  // namespace
}  // namespace talu::upnp::testing
