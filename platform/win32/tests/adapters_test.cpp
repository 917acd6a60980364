// The Windows link-state flags and adapter list, read into the platform's terms.
#include "platform/win32/adapters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace talu::platform::win32 {
namespace {

TEST(WindowsLinkState, OnlyTheLanAndModemBitsOfAConnectedStateCount) {
  struct Case {
    bool connected;
    unsigned long flags;
    bool lan;
    bool modem;
  };
  // Bits: 1 modem, 2 LAN, 4 proxy, 0x10 RAS installed, 0x20 offline.
  for (const Case& c : {Case{false, 0x03, false, false}, Case{true, 0x03, true, true},
                        Case{true, 0x12, true, false}, Case{true, 0x01, false, true},
                        Case{true, 0x04, false, false}, Case{true, 0x30, false, false}}) {
    const LinkState state = LinkStateFromConnectedState(c.connected, c.flags);
    EXPECT_EQ(state.lan, c.lan) << c.connected << " " << c.flags;
    EXPECT_EQ(state.modem, c.modem) << c.connected << " " << c.flags;
  }
}

void SetText(IP_ADDR_STRING& entry, const char* text) {
  std::memset(entry.IpAddress.String, 0, sizeof entry.IpAddress.String);
  std::memcpy(entry.IpAddress.String, text, std::strlen(text));
}

// Two adapters as the system lists them: the first with an empty gateway
// and a second gateway chained behind 0.0.0.0, the second with a gateway
// the first has too; the adapters' own addresses never count.
TEST(WindowsAdapters, EveryGatewayOfEveryAdapterOnceWithoutEmptyOrZeroEntries) {
  IP_ADAPTER_INFO first{};
  IP_ADAPTER_INFO second{};
  IP_ADDR_STRING firstSecondGateway{};
  IP_ADDR_STRING firstThirdGateway{};
  first.Next = &second;
  SetText(first.IpAddressList, "192.168.1.23");
  SetText(first.GatewayList, "");
  first.GatewayList.Next = &firstSecondGateway;
  SetText(firstSecondGateway, "0.0.0.0");
  firstSecondGateway.Next = &firstThirdGateway;
  SetText(firstThirdGateway, "192.168.1.1");
  SetText(second.IpAddressList, "10.0.0.5");
  SetText(second.GatewayList, "10.0.0.1");
  IP_ADDR_STRING secondRepeat{};
  second.GatewayList.Next = &secondRepeat;
  SetText(secondRepeat, "192.168.1.1");

  EXPECT_EQ(GatewayTextsFromAdapters(&first), (std::vector<std::string>{"192.168.1.1", "10.0.0.1"}));
  EXPECT_TRUE(GatewayTextsFromAdapters(nullptr).empty());
}

// A text that fills its array without a terminator is read no further.
TEST(WindowsAdapters, AnAddressTextThatFillsItsArrayStaysInside) {
  IP_ADAPTER_INFO only{};
  std::memset(only.GatewayList.IpAddress.String, '1', sizeof only.GatewayList.IpAddress.String);
  const std::vector<std::string> gateways = GatewayTextsFromAdapters(&only);
  ASSERT_EQ(gateways.size(), 1u);
  EXPECT_EQ(gateways[0].size(), sizeof only.GatewayList.IpAddress.String);
}

}  // namespace
}  // namespace talu::platform::win32
