// Rows 6, 7 and 8 at once, as a check run starts them, each from recorded
// draws against a server of its own: what each puts on the wire for the
// seven packets, byte for byte, and how long each pauses after an exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "checkrun/recording_table.h"
#include "config/build_config.h"
#include "peerprobe/probe_packets.h"
#include "peerprobe/tcp_probe.h"
#include "peerprobe/tests/frame_known_answers.h"
#include "peerprobe/tests/packet_server.h"
#include "schedprobe/probe_random.h"

namespace talu {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using known_answers::KnownFrame;
using known_answers::kKnownFrames;
using probe_test::PacketServer;
using probe_test::ReceivedExchange;
using probe_test::ServerBehaviour;

// Row 8's head for a body of the given size: the loopback address and port
// 8080 in Host whatever server was reached, and the bare packet's size.
std::string HttpHead(std::size_t bodySize) {
  return "POST /service HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Cache-Control: no-cache\r\n"
         "Connection: Keep-Alive\r\n"
         "Content-Length: " + std::to_string(bodySize) + "\r\n"
         "Host: 127.0.0.1:8080\r\n"
         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1;)\r\n"
         "\r\n";
}

// What row 6 sends for packet i: the frame; row 7: the packet; row 8: the
// packet after the head.
Bytes ExpectedWire(PacketWrapping wrapping, const KnownFrame& known) {
  switch (wrapping) {
    case PacketWrapping::ScrambledFrame:
      return known.frame;
    case PacketWrapping::Bare:
      return known.packet;
    case PacketWrapping::HttpPost: {
      const std::string head = HttpHead(known.packet.size());
      Bytes request(head.begin(), head.end());
      request.insert(request.end(), known.packet.begin(), known.packet.end());
      return request;
    }
  }
  return {};
}

// Only row 6 draws for its frames.
std::vector<int> RecordedDraws(PacketWrapping wrapping) {
  std::vector<int> draws;
  for (const KnownFrame& known : kKnownFrames) {
    draws.insert(draws.end(), known.packetDraws.begin(), known.packetDraws.end());
    if (wrapping == PacketWrapping::ScrambledFrame) {
      draws.insert(draws.end(), known.frameDraws.begin(), known.frameDraws.end());
    }
  }
  return draws;
}

struct RowCase {
  const char* name;
  TcpProbeSettings (*settings)();
  std::chrono::milliseconds pause;  // after every exchange
};
const RowCase kRows[] = {{"row 6", PeerProtocolProbeSettings, 500ms},
                         {"row 7", BtProbeSettings, 600ms},
                         {"row 8", HttpProbeSettings, 700ms}};

struct RowRun {
  RowCase row;
  std::vector<ReceivedExchange> exchanges{};
  std::vector<std::string> history{};
  Clock::time_point ended{};
  std::size_t drawsTaken = 0;
  std::size_t drawsRecorded = 0;
  bool overrun = false;
};

class TcpProbeRowsAtOnce : public ::testing::Test {
 protected:
  // One run serves every test here: it takes about five seconds.
  static void SetUpTestSuite() {
    runs_.clear();
    for (const RowCase& row : kRows) runs_.push_back(RowRun{.row = row});
    RecordingResultTable table;
    CheckRunState state(table, CheckWorkers{}, MakeProbePacketTable());
    std::vector<std::optional<PacketServer>> servers(runs_.size());
    std::vector<std::thread> probes;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      const TcpProbeSettings settings = runs_[i].row.settings();
      servers[i].emplace(settings.wrapping, ServerBehaviour{});
      probes.emplace_back([&state, &run = runs_[i], settings, port = servers[i]->port()] {
        const std::vector<int> draws = RecordedDraws(settings.wrapping);
        ScopedProbeDraws recorded(draws);
        RunTcpProbe(&state, probe_test::AimedAt(settings, port));
        run.ended = Clock::now();
        run.drawsTaken = recorded.taken();
        run.drawsRecorded = draws.size();
        run.overrun = recorded.overrun();
      });
    }
    for (std::thread& probe : probes) probe.join();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      runs_[i].exchanges = servers[i]->received();
      runs_[i].history = table.History(runs_[i].row.settings().row);
    }
  }
  static void TearDownTestSuite() { runs_.clear(); }

  static std::vector<RowRun> runs_;
};

std::vector<RowRun> TcpProbeRowsAtOnce::runs_;

TEST_F(TcpProbeRowsAtOnce, EachRowSendsTheKnownBytesOfItsWrapping) {
  if (std::string(config::kContentId) != known_answers::kContentIdText) {
    GTEST_SKIP() << "built with another ContentId";
  }
  for (const RowRun& run : runs_) {
    SCOPED_TRACE(run.row.name);
    ASSERT_FALSE(run.history.empty());
    EXPECT_EQ(run.history.back(), "正常");
    EXPECT_EQ(run.drawsTaken, run.drawsRecorded);
    EXPECT_FALSE(run.overrun);
    ASSERT_EQ(run.exchanges.size(), kKnownFrames.size());
    const PacketWrapping wrapping = run.row.settings().wrapping;
    for (std::size_t i = 0; i < kKnownFrames.size(); ++i) {
      EXPECT_EQ(run.exchanges[i].wire, ExpectedWire(wrapping, kKnownFrames[i]))
          << kKnownFrames[i].name;
    }
  }
}

// From the server's answer to the next packet's arrival the probe has slept
// its row's pause; after the last answer it sleeps once more before it ends.
// At least the pause passes every time, whatever the load; a longer pause
// than the row's (another row's) shows in the shortest gap, which on a
// loaded machine still comes close to the pause once in seven.
TEST_F(TcpProbeRowsAtOnce, EachRowPausesItsOwnTimeAfterEveryExchange) {
  // Below the next row's pause, which is 100 ms longer.
  constexpr auto kShortestGapSlack = 90ms;
  for (const RowRun& run : runs_) {
    SCOPED_TRACE(run.row.name);
    ASSERT_EQ(run.exchanges.size(), kProbePacketCount);
    std::vector<Clock::duration> gaps;
    for (std::size_t i = 1; i < run.exchanges.size(); ++i) {
      gaps.push_back(run.exchanges[i].arrived - run.exchanges[i - 1].answered);
    }
    gaps.push_back(run.ended - run.exchanges.back().answered);
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_GE(gaps[i], run.row.pause) << "after exchange " << i + 1;
    }
    EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), run.row.pause + kShortestGapSlack);
  }
}

}  // namespace
}  // namespace talu
