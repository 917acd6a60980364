#include "platform/url_open.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/socket.h"
#include "responders/tcp_test_server.h"

namespace talu::platform {
namespace {

using namespace std::chrono_literals;

class UrlOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    // A proxy named in the environment would take the loopback requests
    // elsewhere (Windows takes its proxy from the system's settings instead).
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
#endif
  }
  static std::string UrlFor(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/check";
  }
  const UrlOpenSettings quick{"Example", 2000ms, 3000ms};
  UrlOpenAbort neverAborted;
};

std::string ReadRequest(platform::Socket fd) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const long n = platform::Receive(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  return request;
}

void SendText(platform::Socket fd, const std::string& text) {
  platform::Send(fd, text.data(), text.size());
}

TEST_F(UrlOpenTest, AnyStatusCountsAsOpenedAndTheRequestAsksPastCaches) {
  for (const char* status : {"200 OK", "404 Not Found", "500 Internal Server Error"}) {
    std::string request;
    responders::TcpTestServer server([&](platform::Socket fd) {
      request = ReadRequest(fd);
      SendText(fd, std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 2\r\n\r\nok");
    });
    EXPECT_TRUE(OpenUrl(UrlFor(server.port()), quick, neverAborted)) << status;
    EXPECT_NE(request.find("GET /check HTTP/1.1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("User-Agent: Example\r\n"), std::string::npos) << request;
#if !defined(_WIN32)
    // The Windows client passes caches by its reload flag, which it does not
    // put into the request's headers.
    EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos) << request;
#endif
  }
}

TEST_F(UrlOpenTest, RefusedPortAndSilentServerDoNotCount) {
  std::uint16_t closedPort;
  {
    responders::TcpTestServer gone([](platform::Socket) {});
    closedPort = gone.port();
  }
  EXPECT_FALSE(OpenUrl(UrlFor(closedPort), quick, neverAborted));

  responders::TcpTestServer silent([](platform::Socket fd) {
    ReadRequest(fd);
    char byte;
    platform::Receive(fd, &byte, 1);  // until the client gives up and closes
  });
  EXPECT_FALSE(OpenUrl(UrlFor(silent.port()), quick, neverAborted));
}

TEST_F(UrlOpenTest, TheBodyIsNotRead) {
  std::atomic<bool> closedBeforeBody{false};
  responders::TcpTestServer server([&](platform::Socket fd) {
    ReadRequest(fd);
    SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
    char byte;
    // The client hangs up once it has the headers; the body was never sent.
    closedBeforeBody = platform::Receive(fd, &byte, 1) == 0;
  });
  EXPECT_TRUE(OpenUrl(UrlFor(server.port()), {"Example", 2000ms, 30000ms}, neverAborted));
  for (int i = 0; i < 500 && !closedBeforeBody; ++i) SleepFor(10ms);
  EXPECT_TRUE(closedBeforeBody);
}

// Polls, bounded, until the condition holds.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Exit breaks the request off however long its time-outs are. The bound is
// generous for a loaded machine and far inside the time-outs, so only the
// abort can end the open within it.
TEST_F(UrlOpenTest, AnAbortBreaksOffTheOpenInProgressAndEveryLaterOne) {
  constexpr auto kBound = 5s;
  constexpr auto kPastEarlyTimers = 500ms;
  const UrlOpenSettings patient{"Example", 60000ms, 60000ms};
  responders::UnansweringHttpServer silent;
  ASSERT_TRUE(silent.ok());
  UrlOpenAbort abort;
  auto open = std::async(std::launch::async, [&] { return OpenUrl(silent.Url(), patient, abort); });
  // Whatever fails below, the open must not outlive the test by a minute.
  struct AbortOnExit {
    UrlOpenAbort& abort;
    ~AbortOnExit() { abort.Abort(); }
  } const abortOnExit{abort};

  ASSERT_TRUE(Eventually([&] { return silent.RequestReceived(); }, kBound));
  // Aborted while the request waits for its answer, once libcurl's early
  // timers of a new connection are past: nothing of its own would wake the
  // transfer before the time-outs then, only the abort.
  std::this_thread::sleep_for(kPastEarlyTimers);
  abort.Abort();
  ASSERT_EQ(open.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(open.get());
#if !defined(_WIN32)
  // libcurl's transfer is broken off and its connection closed. On Windows
  // the abandoned request keeps its connection until its own time-outs or
  // the end of the process.
  EXPECT_TRUE(Eventually([&] { return silent.ClosedByClient(); }, kBound));
#endif

  // Aborted once, aborted for good: no further request is made.
  EXPECT_FALSE(OpenUrl(silent.Url(), patient, abort));
  EXPECT_EQ(silent.acceptedCount(), 1u);
}

}  // namespace
}  // namespace talu::platform
