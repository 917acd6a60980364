// Where the client turns for a device's description and for its actions when
// the answer to the search comes from another address than the one its
// location names: the description from whoever answered, the actions to the
// gateway in the location.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upnp/tests/fake_network.h"
#include "upnp/upnp.h"
#include "platform/testing/process_resources.h"

namespace talu::upnp::testing {
namespace {

TEST(UpnpDescriptionSourceTest, TheDescriptionComesFromTheSenderAndTheActionsGoToTheLocation) {
  TALU_SKIP_WHERE_LOOPBACK_ADDRESSES_SHARE_UDP_PORTS();
  // The gateway carries out actions on its control URL, but a description
  // fetched from it would name another one, which it refuses.
  GatewayBehaviour gatewaySide;
  gatewaySide.description = DeviceDescription(kIpServiceType, "/ctl/NotFromTheSender");
  FakeNetwork net(gatewaySide);
  // The gateway's SSDP side stays silent; the answer comes from the group's
  // address, naming the gateway's HTTP side as its location.
  net.SetGatewayAnswers([](const std::string&) { return std::vector<std::string>{}; });
  net.SetGroupAnswers([&](const std::string& searchedType) -> std::vector<std::string> {
    if (searchedType != kIpServiceType) return {};
    return {SearchAnswerText(net.Location(), kIpServiceType)};
  });
  // The sender serves, on the location's port, a description that names the
  // gateway's real control URL.
  FakeGatewayHttp sender(GatewayBehaviour{}, kGroupAddress, net.http.port());
  ASSERT_TRUE(sender.ok()) << "port " << net.http.port() << " is taken on the group's address";
  auto client = net.MakeClient();

  EXPECT_EQ(client->MapPort(20099, 20099), 0);

  const std::vector<std::string> fetched = sender.Exchanges();
  ASSERT_FALSE(fetched.empty()) << "the description was not fetched from the sender";
  EXPECT_EQ(fetched, std::vector<std::string>(fetched.size(), "GET /rootDesc.xml"));
  EXPECT_EQ(net.http.Exchanges(),
            (std::vector<std::string>{
                "DeletePortMapping TCP 20099", "AddPortMapping TCP 20099",
                "DeletePortMapping TCP 20099", "DeletePortMapping UDP 20099",
                "AddPortMapping UDP 20099", "DeletePortMapping UDP 20099"}));
  const std::string gatewayHost =
      std::string("\r\nHOST: ") + kGatewayText + ":" + std::to_string(net.http.port()) + "\r\n";
  for (const std::string& request : net.http.Requests()) {
    EXPECT_EQ(request.rfind("POST /ctl/IPConn HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find(gatewayHost), std::string::npos) << request;
  }
}

}  // namespace
}  // namespace talu::upnp::testing
