#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/ipv4_endpoint.h"

namespace talu::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields away from offset 0, so that an offset that is ignored or applied
// twice reads or writes the wrong bytes.
TEST(ByteOrderTest, ReadsFieldsAtTheirOffset) {
  const Bytes bytes = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xBB};
  EXPECT_EQ(ReadBe16(bytes, 1), 0x0102);
  EXPECT_EQ(ReadBe16(bytes, 4), 0x04BB);
  EXPECT_EQ(ReadBe32(bytes, 1), 0x01020304u);
  EXPECT_EQ(ReadBe32(bytes, 2), 0x020304BBu);
  EXPECT_EQ(ReadLe32(bytes, 1), 0x04030201u);
  EXPECT_EQ(ReadLe32(bytes, 0), 0x030201AAu);
}

TEST(ByteOrderTest, WritesFieldsAtTheirOffsetAndNothingElse) {
  Bytes be16(5, 0x00);
  EXPECT_TRUE(WriteBe16(be16, 2, 0xBEEF));
  EXPECT_EQ(be16, (Bytes{0x00, 0x00, 0xBE, 0xEF, 0x00}));

  Bytes be32(6, 0x00);
  EXPECT_TRUE(WriteBe32(be32, 1, 0x0A0B0C0D));
  EXPECT_EQ(be32, (Bytes{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x00}));

  Bytes le32(6, 0x00);
  EXPECT_TRUE(WriteLe32(le32, 1, 0x0A0B0C0D));
  EXPECT_EQ(le32, (Bytes{0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x00}));

  EXPECT_EQ(ReversedBytes32(0xC0A80102), 0x0201A8C0u);

  Bytes appended = {0x7F};
  AppendBe16(appended, 0x0101);
  AppendBe32(appended, 0xC0A80102);
  EXPECT_EQ(appended, (Bytes{0x7F, 0x01, 0x01, 0xC0, 0xA8, 0x01, 0x02}));
}

// A field that reaches one byte past the end, starts past it, or whose
// offset would wrap around is refused; one that ends exactly at the end is not.
TEST(ByteOrderTest, RefusesFieldsThatDoNotFit) {
  const Bytes four = {0x11, 0x22, 0x33, 0x44};
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(ReadBe16(four, 2), 0x3344);
  EXPECT_EQ(ReadBe32(four, 0), 0x11223344u);
  EXPECT_EQ(ReadBe16(four, 3), std::nullopt);
  EXPECT_EQ(ReadBe32(four, 1), std::nullopt);
  EXPECT_EQ(ReadLe32(four, 1), std::nullopt);
  EXPECT_EQ(ReadBe16(four, 5), std::nullopt);
  EXPECT_EQ(ReadBe32(four, kHuge), std::nullopt);
  EXPECT_EQ(ReadBe16(Bytes{}, 0), std::nullopt);

  Bytes buffer = {0x11, 0x22, 0x33, 0x44};
  EXPECT_FALSE(WriteBe16(buffer, 3, 0xFFFF));
  EXPECT_FALSE(WriteBe32(buffer, 1, 0xFFFFFFFF));
  EXPECT_FALSE(WriteLe32(buffer, 1, 0xFFFFFFFF));
  EXPECT_FALSE(WriteBe32(buffer, kHuge - 1, 0xFFFFFFFF));
  EXPECT_EQ(buffer, four) << "a refused write must leave every byte as it was";
}

TEST(Ipv4EndpointTest, FormatsDottedFromTheTopByte) {
  EXPECT_EQ(FormatDottedIpv4(0xC0A80102), "192.168.1.2");
  EXPECT_EQ(FormatEndpoint({8080, 0xC0A80102}), "192.168.1.2:8080");
  EXPECT_EQ(FormatEndpoint({0, 0}), "0.0.0.0:0");
  EXPECT_EQ(FormatEndpoint({65535, 0xFFFFFFFF}), "255.255.255.255:65535");
  std::ostringstream line;
  line << "to " << Ipv4Endpoint{3478, 0x7F000001} << ".";
  EXPECT_EQ(line.str(), "to 127.0.0.1:3478.");
}

TEST(Ipv4EndpointTest, ParsesOnlyPlainDottedQuads) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> address;
  };
  const Case cases[] = {
      {"192.168.1.2", 0xC0A80102},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"10.0.200.9", 0x0A00C809},
      {"256.1.1.1", std::nullopt},
      {"1.2.3.256", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"01.2.3.4", std::nullopt},
      {"1.2.3.0004", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"-1.2.3.4", std::nullopt},
      {"127.1", std::nullopt},
      {"localhost", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDottedQuad(c.text), c.address) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace talu::platform
