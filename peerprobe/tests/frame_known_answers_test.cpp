// The seven packets and their frames for recorded draws, held against bytes
// worked out without our encoder (frame_known_answers.py), and single
// scrambling passes worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "config/build_config.h"
#include "peerprobe/frame_codec.h"
#include "peerprobe/probe_packets.h"
#include "peerprobe/tests/frame_known_answers.h"
#include "schedprobe/probe_random.h"

namespace talu {
namespace {

using Bytes = std::vector<std::uint8_t>;
using known_answers::KnownFrame;
using known_answers::kKnownFrames;

// The expected bytes hold for one rotation table and one ContentId; a build
// configured with another ContentId has other handshakes.
bool ConfiguredAsTheAnswers() { return std::string(config::kContentId) == known_answers::kContentIdText; }

TEST(FrameKnownAnswers, HoldForTheRotationTableInUse) {
  EXPECT_EQ(RotationTable, known_answers::kRotationTable);
}

// The packets and frames in table order, each packet's draws and then its
// frame's taken from one recorded sequence, as the P2P probe takes them.
TEST(FrameKnownAnswers, TheSevenPacketsAndFramesForRecordedDraws) {
  if (!ConfiguredAsTheAnswers()) GTEST_SKIP() << "built with another ContentId";
  std::vector<int> draws;
  for (const KnownFrame& known : kKnownFrames) {
    draws.insert(draws.end(), known.packetDraws.begin(), known.packetDraws.end());
    draws.insert(draws.end(), known.frameDraws.begin(), known.frameDraws.end());
  }
  const ProbePacketTable table = MakeProbePacketTable();
  ScopedProbeDraws recorded(draws);
  for (std::size_t i = 0; i < kProbePacketCount; ++i) {
    const KnownFrame& known = kKnownFrames[i];
    SCOPED_TRACE(known.name);
    std::array<std::uint8_t, 1024> buffer{};
    std::size_t length = buffer.size();
    table[i].builder(buffer.data(), &length);
    ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(length)), known.packet);
    ScrambleFrame(buffer.data(), &length);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(length)), known.frame);
  }
  EXPECT_EQ(recorded.taken(), draws.size());
  EXPECT_FALSE(recorded.overrun()) << "more draws than the packets and frames take";
}

// Single passes small enough to work out on paper with the table's first
// two amounts (7 and 13).
TEST(ScrambleBlockKnownAnswers, RotateRightChainAndTrailingBytes) {
  struct Case {
    const char* name;
    Bytes region;
    std::uint32_t key;
    Bytes expected;
  } const cases[] = {
      // 0x00000080 rotated right by 7 is 1, XOR the key 0x1234. The top byte
      // 0 keeps index 0, so the first single byte is not rotated: 0xAB ^ 0x34
      // = 0x9F; its low three bits (7) rotate the next: 0xCD -> 0x9B, ^ 0x12.
      {"one word, two single bytes", {0x80, 0, 0, 0, 0xAB, 0xCD}, 0x1234,
       {0x35, 0x12, 0x00, 0x00, 0x9F, 0x89}},
      // 0x80000000 rotated right by 7 is 0x01000000; its top byte 1 picks
      // amount 13 for the next word: 1 rotated right by 13 is 0x00080000,
      // XOR the first output word gives 0x01080000.
      {"the output's top byte picks the next amount", {0, 0, 0, 0x80, 0x01, 0, 0, 0}, 0,
       {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x08, 0x01}},
      // No word: the first single byte is not rotated, 0x01 ^ 0xEE = 0xEF;
      // then 0x02 rotated right by 7 is 0x04, ^ 0xFF; then 0x03 rotated right
      // by 3 (0xFB's low bits) is 0x60, ^ 0xC0. Key bytes 0, 1, 2 in turn.
      {"three single bytes", {0x01, 0x02, 0x03}, 0x00C0FFEE, {0xEF, 0xFB, 0xA0}},
  };
  for (const Case& c : cases) {
    Bytes region = c.region;
    ScrambleBlock(region.data(), region.size(), c.key);
    EXPECT_EQ(region, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace talu
