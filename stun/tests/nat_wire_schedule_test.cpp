// What one NAT run puts on the wire, byte for byte, and when: every test's
// request against the layout worked out by hand, and the send passes
// against the schedule (a poll first, a poll again after test I's first
// answer, 300 ms waits otherwise, seven time-outs to the end).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "stun/nat_discovery.h"
#include "stun/testing/fake_stun_server.h"
#include "stun/testing/log_capture.h"
#include "platform/testing/process_resources.h"

namespace talu::stun {
namespace {

using namespace std::chrono_literals;
using testing::BindingResponse;
using testing::FakeStunAnswer;
using testing::FakeStunRequest;
using testing::FakeStunServer;
using testing::ScopedLogCapture;
using testing::ServerSocket;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kClientInterface = 0x7F000003;  // 127.0.0.3

// The fake stamps requests with the kernel's wall-clock arrival time.
std::chrono::microseconds WallClockNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

// A test I answer that names the server's fourth socket (other address,
// other port) as both the mapped and the changed address: test I(2) then
// goes to the other address at the server's port, and the hairpin test to
// that fourth socket, so the fake sees every kind of request.
FakeStunAnswer TestIAnswer(const FakeStunRequest& request, const FakeStunServer& server) {
  const platform::Ipv4Endpoint fourth = server.Endpoint(ServerSocket::OtherIpAndPort);
  return {ServerSocket::Primary,
          BindingResponse(request, {fourth, server.Primary(), fourth}), std::nullopt};
}

// Binding Request (0x0001), length 8, the transaction id with the test
// number in its byte 0, then ChangeRequest (type 3, length 4) with the
// flags: 4 for another address, 2 for another port.
Bytes KnownRequest(std::uint8_t testNumber, std::uint8_t changeFlags, const Bytes& received) {
  Bytes expected = {0x00, 0x01, 0x00, 0x08, testNumber};
  // Bytes 1 to 15 of the id are random; they are taken as received.
  if (received.size() >= 20) expected.insert(expected.end(), received.begin() + 5, received.begin() + 20);
  const Bytes changeRequest = {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, changeFlags};
  expected.insert(expected.end(), changeRequest.begin(), changeRequest.end());
  return expected;
}

TEST(NatRequestBytes, EveryTestsRequestFromItsSocketToItsDestination) {
  TALU_SKIP_WHERE_LOOPBACK_ADDRESSES_SHARE_UDP_PORTS();
  // Answers test I only: the others keep being asked for the whole run.
  FakeStunServer server([](const FakeStunRequest& request, const FakeStunServer& fake) {
    if (request.testNumber != tests::kTestI) return std::vector<FakeStunAnswer>{};
    return std::vector<FakeStunAnswer>{TestIAnswer(request, fake)};
  });
  ASSERT_TRUE(server.ok());
  const std::uint16_t p = testing::FindFreePortPair();
  platform::Ipv4Endpoint local{0, kClientInterface};
  ScopedLogCapture capture;
  RunNatTests(server.Primary(), &local, nullptr, nullptr, p, BindsLocally);

  struct Expected {
    const char* name;
    std::uint8_t changeFlags;
    ServerSocket arrivesAt;
    std::uint16_t fromPort;
  };
  const std::map<std::uint8_t, Expected> byTest = {
      {tests::kTestI, {"test I", 0x00, ServerSocket::Primary, p}},
      {tests::kTestII, {"test II", 0x04, ServerSocket::Primary, static_cast<std::uint16_t>(p + 1)}},
      {tests::kTestIII, {"test III", 0x02, ServerSocket::Primary, static_cast<std::uint16_t>(p + 1)}},
      {tests::kTestI2, {"test I(2)", 0x00, ServerSocket::OtherIp, p}},
      {tests::kHairpin, {"hairpin", 0x00, ServerSocket::OtherIpAndPort, p}},
  };
  std::map<std::uint8_t, int> seen;
  for (const FakeStunRequest& request : server.Requests()) {
    const auto expected = byTest.find(request.testNumber);
    ASSERT_NE(expected, byTest.end()) << "a request for test " << int{request.testNumber};
    SCOPED_TRACE(expected->second.name);
    ++seen[request.testNumber];
    EXPECT_EQ(request.bytes, KnownRequest(request.testNumber, expected->second.changeFlags, request.bytes));
    EXPECT_EQ(request.arrivedAt, expected->second.arrivesAt);
    EXPECT_EQ(request.from, (platform::Ipv4Endpoint{expected->second.fromPort, kClientInterface}));
    // Each id word is two draws of 0..32767 below each other, low byte first.
    for (std::size_t idByte = 1; idByte < 16; idByte += 2) {
      EXPECT_EQ(request.bytes[4 + idByte] & 0x80, 0) << "id byte " << idByte;
    }
  }
  for (const auto& [test, expected] : byTest) EXPECT_GT(seen[test], 0) << expected.name;
}

// Requests of one test, in the order they arrived.
std::vector<FakeStunRequest> RequestsOf(const FakeStunServer& server, std::uint8_t testNumber) {
  std::vector<FakeStunRequest> of;
  for (const FakeStunRequest& request : server.Requests()) {
    if (request.testNumber == testNumber) of.push_back(request);
  }
  return of;
}

// Test II is never answered here, so each send pass carries it once: its
// requests mark the passes. A poll sends the next pass at once; every other
// wait holds it back by a whole 300 ms. The bounds leave a loaded machine
// room on both sides: a poll that became a wait, or a wait cut short, still
// falls on the wrong side.
constexpr auto kAtOnceBound = 250ms;
constexpr auto kShortestWait = 300ms;

TEST(NatRunSchedule, PollFirstThenWaitsAndAFreshCountAtTestIsFirstAnswer) {
  struct Case {
    const char* name;
    std::size_t answeredTestI;  // 1-based; 0: never
    std::size_t passes;
  } const cases[] = {
      {"no answer: seven passes", 0, 7},
      // Answered in the fourth pass: seven further passes after it.
      {"late answer to test I", 4, 4 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStunServer server([&c](const FakeStunRequest& request, const FakeStunServer& fake) {
      std::vector<FakeStunAnswer> answers;
      if (request.testNumber == tests::kTestI && c.answeredTestI != 0 &&
          fake.CountOf(tests::kTestI) >= c.answeredTestI) {
        answers.push_back(TestIAnswer(request, fake));
      }
      return answers;
    });
    ASSERT_TRUE(server.ok());
    const std::uint16_t p = testing::FindFreePortPair();
    platform::Ipv4Endpoint local{0, kClientInterface};
    ScopedLogCapture capture;
    const std::chrono::microseconds start = WallClockNow();
    RunNatTests(server.Primary(), &local, nullptr, nullptr, p, BindsLocally);

    const std::vector<FakeStunRequest> passes = RequestsOf(server, tests::kTestII);
    ASSERT_EQ(passes.size(), c.passes);
    const std::size_t testISent = c.answeredTestI == 0 ? c.passes : c.answeredTestI;
    EXPECT_EQ(server.CountOf(tests::kTestI), testISent);
    EXPECT_EQ(server.CountOf(tests::kTestI2), c.passes - testISent);
    EXPECT_EQ(server.CountOf(tests::kHairpin), c.passes - testISent);

    const std::vector<FakeStunRequest> firstRequests = RequestsOf(server, tests::kTestI);
    EXPECT_LT(firstRequests.front().kernelTime - start, kAtOnceBound) << "the first wait is no poll";
    for (std::size_t i = 1; i < passes.size(); ++i) {
      const auto gap = passes[i].kernelTime - passes[i - 1].kernelTime;
      if (i == c.answeredTestI) {
        EXPECT_LT(gap, kAtOnceBound) << "the first wait after test I's answer is no poll";
      } else {
        EXPECT_GE(gap, kShortestWait) << "pass " << i + 1 << " came early";
      }
    }
  }
}

}  // namespace
}  // namespace talu::stun
