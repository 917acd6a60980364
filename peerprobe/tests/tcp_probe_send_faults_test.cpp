// A TCP probe whose send fails: the row names the packet, nothing more is
// sent, and no reply is waited for. Loopback never makes a send fail, so the
// failure is injected through the platform layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkrun/recording_table.h"
#include "peerprobe/probe_packets.h"
#include "peerprobe/tcp_probe.h"
#include "peerprobe/tests/packet_server.h"
#include "platform/injected_faults.h"
#include "platform/socket.h"
#include "schedprobe/tests/probe_test_support.h"

namespace talu {
namespace {

using platform::InjectedFaults;
using platform::SocketErrors;

TEST(TcpProbeSendFaultTest, AFailedSendNamesItsPacketAndEndsTheProbe) {
  struct Case {
    const char* name;
    std::vector<int> sendErrors;  // one per packet, in order
    std::vector<std::string> texts;
    std::size_t packetsArrived;
  };
  const int kOk = InjectedFaults::kNoFault;
  const Case cases[] = {
      // A send time-out is a failure like any other here: no second try.
      {"time-out on the first packet",
       {SocketErrors::kTimedOut},
       {"正在检测.", "正在检测 HS 包", "发送 HS 包失败"},
       0},
      {"error on the third packet",
       {kOk, kOk, SocketErrors::kHostUnreachable},
       {"正在检测.", "正在检测 HS 包", "正在检测 BF 包", "正在检测 ITr 包", "发送 ITr 包失败"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingResultTable table;
    CheckRunState state{table, CheckWorkers{}, MakeProbePacketTable()};
    probe_test::PacketServer server(PacketWrapping::Bare, probe_test::ServerBehaviour{});
    ASSERT_TRUE(server.ok());
    TcpProbeSettings settings = probe_test::AimedAt(BtProbeSettings(), server.port());
    settings.pause = std::chrono::milliseconds(0);
    const std::size_t descriptorsBefore = probe_test::OpenDescriptorCount();
    InjectedFaults faults;
    faults.FailSendsTo(server.port(), c.sendErrors);

    RunTcpProbe(&state, settings);

    EXPECT_EQ(table.History(rows::kBt), c.texts);
    EXPECT_EQ(faults.SendAttempts().size(), c.sendErrors.size());
    EXPECT_EQ(server.received().size(), c.packetsArrived);
    EXPECT_TRUE(probe_test::WaitForDescriptorCount(descriptorsBefore)) << "socket left open";
  }
}

}  // namespace
}  // namespace talu
