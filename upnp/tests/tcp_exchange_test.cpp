// The one HTTP exchange that the description fetch and the SOAP actions make.
#include "upnp/tcp_exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/socket.h"
#include "responders/tcp_test_server.h"

namespace talu::upnp {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;

// A device that trickles its reply, each byte well inside the time-out, is
// cut off at the time-out all the same: it bounds the whole exchange, not
// each piece of it.
TEST(TcpExchangeTest, ATimeOutBoundsTheWholeExchangeNotEachPiece) {
  constexpr auto kTimeout = 300ms;
  constexpr auto kTrickleGap = 100ms;
  constexpr int kTrickleBytes = 50;  // five seconds of reply, far past the time-out
  std::atomic<int> bytesSent{0};
  responders::TcpTestServer trickler([&](platform::Socket fd) {
    char request[512];
    platform::Receive(fd, request, sizeof request);
    for (int i = 0; i < kTrickleBytes; ++i) {
      if (platform::Send(fd, "x", 1) != 1) break;
      ++bytesSent;
      bool ready = false;
      char byte;
      // Until the gap is over, or the client hangs up.
      if (platform::WaitReadableAny(&fd, &ready, 1, kTrickleGap) > 0 &&
          platform::Receive(fd, &byte, 1) == 0) {
        return;
      }
    }
  });
  ASSERT_TRUE(trickler.ok());
  const ExchangeOutcome outcome =
      ExchangeOverTcp(kLoopback, trickler.port(), "GET / HTTP/1.1\r\n\r\n", 2048, kTimeout);
  EXPECT_EQ(outcome.status, ExchangeStatus::ReceiveFailed);
  EXPECT_LT(bytesSent.load(), kTrickleBytes);
}

}  // namespace
}  // namespace talu::upnp
