// The PeerId and the two scheduler datagrams for recorded draws, byte for
// byte, worked out by hand from their layouts; and the same bytes as the
// probes of rows 3 and 5 put them on the wire.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "checkrun/recording_table.h"
#include "config/build_config.h"
#include "responders/udp_test_responder.h"
#include "schedprobe/probe_identity.h"
#include "schedprobe/probe_random.h"
#include "schedprobe/tests/probe_test_support.h"
#include "schedprobe/udp_probe.h"

namespace talu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first draw is thrown away: were it used, the digits would start with
// its 1000 mod 16 = 8. The others are 16 to 26 (digits 0 to A by mod 16)
// and 32767 (F).
const std::vector<int> kPeerIdDraws = {1000, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 32767};
const std::string kPeerIdForDraws = "TALU00690123456789AF";

// The build's default ContentId, 5A3C9E17B2D4F60811A2B3C4D5E6F708192A3B4C,
// as the bytes its digit pairs spell.
constexpr const char* kDefaultContentId = "5A3C9E17B2D4F60811A2B3C4D5E6F708192A3B4C";
const Bytes kDefaultContentIdBytes = {0x5A, 0x3C, 0x9E, 0x17, 0xB2, 0xD4, 0xF6, 0x08, 0x11, 0xA2,
                                      0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, 0x2A, 0x3B, 0x4C};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Length 28, command 0x0303, four zero bytes, the PeerId.
Bytes KnownSchedulerDatagram() {
  return Concat({{0x00, 0x1C, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00}, AsBytes(kPeerIdForDraws)});
}

// Length 48, command 9, four zero bytes, the PeerId, then the ContentId.
Bytes KnownHighSpeedDatagram() {
  return Concat({{0x00, 0x30, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}, AsBytes(kPeerIdForDraws),
                 kDefaultContentIdBytes});
}

bool DefaultContentId() { return std::string(config::kContentId) == kDefaultContentId; }

TEST(PeerIdKnownAnswers, DigitsFromTheDrawsAfterTheDiscardedOne) {
  struct Case {
    std::vector<int> draws;
    std::string peerId;
  } const cases[] = {
      {kPeerIdDraws, kPeerIdForDraws},
      {{5, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4}, "TALU0069FEDCBA987654"},
      {{0, 32767, 32766, 32765, 32764, 32763, 32762, 32761, 32760, 32759, 32758, 32757, 32756},
       "TALU0069FEDCBA987654"},
  };
  for (const Case& c : cases) {
    ScopedProbeDraws recorded(c.draws);
    std::array<std::uint8_t, kPeerIdSize> id{};
    GeneratePeerId(id.data());
    EXPECT_EQ(std::string(id.begin(), id.end()), c.peerId);
    EXPECT_EQ(recorded.taken(), 13u);
    EXPECT_FALSE(recorded.overrun());
  }
}

TEST(SchedulerDatagramKnownAnswers, BothDatagramsByteForByte) {
  {
    ScopedProbeDraws recorded(kPeerIdDraws);
    std::array<std::uint8_t, kSchedulerProbeDatagramSize> datagram;
    datagram.fill(0xEE);
    BuildSchedulerProbeDatagram(datagram.data());
    EXPECT_EQ(Bytes(datagram.begin(), datagram.end()), KnownSchedulerDatagram());
    EXPECT_FALSE(recorded.overrun());
  }
  if (!DefaultContentId()) GTEST_SKIP() << "built with another ContentId";
  ScopedProbeDraws recorded(kPeerIdDraws);
  std::array<std::uint8_t, kHighSpeedProbeDatagramSize> datagram;
  datagram.fill(0xEE);
  BuildHighSpeedProbeDatagram(datagram.data());
  EXPECT_EQ(Bytes(datagram.begin(), datagram.end()), KnownHighSpeedDatagram());
  EXPECT_FALSE(recorded.overrun());
}

// What reaches the scheduler: the probe runs on this thread, so its one
// datagram is built from the recorded draws.
TEST(SchedulerDatagramKnownAnswers, TheProbesSendExactlyThoseBytes) {
  if (!DefaultContentId()) GTEST_SKIP() << "built with another ContentId";
  struct Case {
    const char* name;
    UdpProbeSettings (*settings)();
    Bytes expected;
  } const cases[] = {
      {"row 3", SchedulerProbeSettings, KnownSchedulerDatagram()},
      {"row 5", HighSpeedSchedulerProbeSettings, KnownHighSpeedDatagram()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    responders::UdpTestResponder responder;
    ASSERT_TRUE(responder.ok());
    RecordingResultTable table;
    // The scheduler probe sends none of the peer packets.
    CheckRunState state(table, CheckWorkers{}, ProbePacketTable{});
    UdpProbeSettings settings = c.settings();
    settings.host = probe_test::kLoopbackHost;
    settings.port = responder.port();
    ScopedProbeDraws recorded(kPeerIdDraws);

    RunUdpProbe(&state, settings);

    const auto received = responder.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, c.expected);
    EXPECT_EQ(table.History(settings.row).back(), "正常");
    EXPECT_FALSE(recorded.overrun());
  }
}

}  // namespace
}  // namespace talu
