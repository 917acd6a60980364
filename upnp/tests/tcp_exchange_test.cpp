// The one HTTP exchange that the description fetch and the SOAP actions make.
#include "upnp/tcp_exchange.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>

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
  constexpr int kTrickleGapMs = 100;
  constexpr int kTrickleBytes = 50;  // five seconds of reply, far past the time-out
  std::atomic<int> bytesSent{0};
  responders::TcpTestServer trickler([&](int fd) {
    char request[512];
    recv(fd, request, sizeof request, 0);
    for (int i = 0; i < kTrickleBytes; ++i) {
      if (send(fd, "x", 1, MSG_NOSIGNAL) != 1) break;
      ++bytesSent;
      pollfd watched{fd, POLLIN, 0};
      char byte;
      // Until the gap is over, or the client hangs up.
      if (poll(&watched, 1, kTrickleGapMs) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0) return;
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
