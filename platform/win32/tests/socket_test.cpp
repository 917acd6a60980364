// What the Windows socket layer does that the checks' texts and time-outs
// rely on: its own error numbers, DWORD time-outs, and the texts for them.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/win32/windows_headers.h"

namespace talu::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;
// Bounds a wait that should end far sooner, for a loaded machine.
constexpr auto kGenerousWait = 5000ms;
constexpr auto kRescuePoll = 20ms;

class OwnedSocket {
 public:
  explicit OwnedSocket(SocketType type) : socket(CreateSocket(type)) {}
  ~OwnedSocket() { CloseSocket(socket); }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  const Socket socket;
};

DWORD ReadDwordOption(Socket socket, int level, int option, int* length) {
  DWORD value = 0xFFFFFFFF;
  *length = sizeof value;
  getsockopt(static_cast<SOCKET>(socket), level, option, reinterpret_cast<char*>(&value), length);
  return value;
}

// The numbers a Windows user sees in the rows' failure texts.
TEST(WindowsSocketErrors, AreTheWinsockNumbers) {
  struct Case {
    int platformValue;
    int windowsNumber;
  };
  for (const Case& c : {Case{SocketErrors::kTimedOut, 10060}, Case{SocketErrors::kAddressInUse, 10048},
                        Case{SocketErrors::kAddressNotAvailable, 10049},
                        Case{SocketErrors::kConnectionReset, 10054},
                        Case{SocketErrors::kConnectionRefused, 10061},
                        Case{SocketErrors::kAddressFamilyNotSupported, 10047},
                        Case{SocketErrors::kHostDown, 10064}, Case{SocketErrors::kHostUnreachable, 10065},
                        Case{SocketErrors::kNotASocket, 10038}, Case{SocketErrors::kNotConnected, 10057}}) {
    EXPECT_EQ(c.platformValue, c.windowsNumber);
  }
  EXPECT_TRUE(IsTimeoutError(10060));
  EXPECT_FALSE(IsTimeoutError(10054));
}

TEST(WindowsSocketErrors, ComeFromTheCallsThatFailed) {
  OwnedSocket holder(SocketType::Udp);
  ASSERT_TRUE(BindIpv4(holder.socket, kLoopback, 0));
  OwnedSocket second(SocketType::Udp);
  EXPECT_FALSE(BindIpv4(second.socket, kLoopback, LocalPort(holder.socket)));
  EXPECT_EQ(LastSocketError(), 10048);

  std::uint16_t closedPort;
  {
    OwnedSocket listener(SocketType::Tcp);
    ASSERT_TRUE(BindIpv4(listener.socket, kLoopback, 0));
    closedPort = LocalPort(listener.socket);
  }
  OwnedSocket client(SocketType::Tcp);
  EXPECT_FALSE(ConnectIpv4(client.socket, kLoopback, closedPort));
  EXPECT_EQ(LastSocketError(), 10061);
}

// Wine has no system text for several of these; the fallback stands in.
TEST(WindowsSocketErrors, EveryNumberHasATextWithoutLineEnd) {
  for (const int error : {10060, 10048, 10049, 10051, 10054, 10061, 10038, 12345}) {
    const std::string text = SocketErrorText(error);
    EXPECT_FALSE(text.empty()) << error;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error << ": " << text;
  }
}

TEST(WindowsSocketOptions, TimeOutsAreDwordMillisecondsAndMulticastOptionsAreWords) {
  OwnedSocket udp(SocketType::Udp);
  ASSERT_TRUE(SetReceiveTimeout(udp.socket, 5000ms));
  ASSERT_TRUE(SetSendTimeout(udp.socket, 100ms));
  ASSERT_TRUE(SetMulticastTtl(udp.socket, 6));
  ASSERT_TRUE(SetMulticastLoop(udp.socket, false));
  struct Case {
    int level;
    int option;
    DWORD expected;
  };
  for (const Case& c : {Case{SOL_SOCKET, SO_RCVTIMEO, 5000}, Case{SOL_SOCKET, SO_SNDTIMEO, 100},
                        Case{IPPROTO_IP, IP_MULTICAST_TTL, 6}, Case{IPPROTO_IP, IP_MULTICAST_LOOP, 0}}) {
    int length = 0;
    EXPECT_EQ(ReadDwordOption(udp.socket, c.level, c.option, &length), c.expected) << c.option;
    EXPECT_EQ(length, static_cast<int>(sizeof(DWORD))) << c.option;
  }
}

// A receive time-out that the system did not take as milliseconds would
// wait for ever (a zero DWORD) or for minutes: a datagram sent after the
// generous bound ends such a wait, and the test sees data instead of 10060.
TEST(WindowsSocketOptions, AReceiveTimeOutEndsTheWaitWithTheTimeOutError) {
  constexpr auto kTimeout = 300ms;
  OwnedSocket receiver(SocketType::Udp);
  ASSERT_TRUE(BindIpv4(receiver.socket, kLoopback, 0));
  ASSERT_TRUE(SetReceiveTimeout(receiver.socket, kTimeout));
  const std::uint16_t port = LocalPort(receiver.socket);
  std::atomic<bool> returned{false};
  std::thread rescue([port, &returned] {
    const std::int64_t deadline = ProcessClockMs() + kGenerousWait.count();
    while (!returned && ProcessClockMs() < deadline) SleepFor(kRescuePoll);
    if (returned) return;
    OwnedSocket sender(SocketType::Udp);
    const char byte = 1;
    SendTo(sender.socket, &byte, 1, kLoopback, port);
  });
  const std::int64_t start = ProcessClockMs();
  char buffer[16];
  const long received = ReceiveFrom(receiver.socket, buffer, sizeof buffer, nullptr, nullptr);
  const int error = LastSocketError();
  const std::int64_t waited = ProcessClockMs() - start;
  returned = true;
  rescue.join();
  EXPECT_EQ(received, -1);
  EXPECT_EQ(error, 10060);
  EXPECT_LT(waited, kGenerousWait.count());
}

// Windows reports a refused UDP datagram to the next receive as 10054; Wine
// does not, and the receive times out instead. The checks treat both.
TEST(WindowsSocketOptions, AReceiveAfterASendToAClosedPortIsResetOrTimesOut) {
  std::uint16_t closedPort;
  {
    OwnedSocket gone(SocketType::Udp);
    ASSERT_TRUE(BindIpv4(gone.socket, kLoopback, 0));
    closedPort = LocalPort(gone.socket);
  }
  OwnedSocket sender(SocketType::Udp);
  ASSERT_TRUE(BindIpv4(sender.socket, kLoopback, 0));
  ASSERT_TRUE(SetReceiveTimeout(sender.socket, 500ms));
  const char byte = 1;
  ASSERT_EQ(SendTo(sender.socket, &byte, 1, kLoopback, closedPort), 1);
  char buffer[16];
  EXPECT_EQ(ReceiveFrom(sender.socket, buffer, sizeof buffer, nullptr, nullptr), -1);
  const int error = LastSocketError();
  EXPECT_TRUE(error == SocketErrors::kConnectionReset || IsTimeoutError(error)) << error;
}

// A datagram larger than the buffer arrives cut to the buffer, as elsewhere.
TEST(WindowsSocketOptions, ALargerDatagramIsCutToTheBuffer) {
  OwnedSocket receiver(SocketType::Udp);
  ASSERT_TRUE(BindIpv4(receiver.socket, kLoopback, 0));
  ASSERT_TRUE(SetReceiveTimeout(receiver.socket, kGenerousWait));
  OwnedSocket sender(SocketType::Udp);
  const std::string datagram(100, 'x');
  ASSERT_EQ(SendTo(sender.socket, datagram.data(), datagram.size(), kLoopback, LocalPort(receiver.socket)),
            100);
  char buffer[10];
  EXPECT_EQ(ReceiveFrom(receiver.socket, buffer, sizeof buffer, nullptr, nullptr), 10);
}

// Each layer user holds its own start: releasing one leaves the others'.
TEST(WindowsSocketLayer, ReleasingASecondUserLeavesTheFirstStarted) {
  {
    const SocketLayer second;
    EXPECT_TRUE(second.Started());
  }
  OwnedSocket stillThere(SocketType::Udp);
  EXPECT_NE(stillThere.socket, kInvalidSocket) << LastSocketError();
}

}  // namespace
}  // namespace talu::platform
