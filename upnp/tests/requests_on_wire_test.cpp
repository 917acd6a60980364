// What a passing gateway receives from the client, byte for byte: the
// searches, the description request and the six SOAP actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upnp/tests/fake_network.h"
#include "upnp/tests/known_requests.h"
#include "upnp/upnp.h"
#include "platform/testing/process_resources.h"

namespace talu::upnp::testing {
namespace {

TEST(UpnpRequestsOnTheWire, APassingGatewayGetsEveryRequestByteForByte) {
  TALU_SKIP_WHERE_LOOPBACK_ADDRESSES_SHARE_UDP_PORTS();
  FakeNetwork net;
  ASSERT_TRUE(net.http.ok() && net.ssdp.ok());
  {
    auto client = net.MakeClient();
    EXPECT_EQ(client->MapPort(20099, 20099), 0);
  }  // waits for the receiving thread to end

  // The gateway answered the first pass's WANIPConnection search; the run
  // ended before a second pass.
  const std::vector<FakeSsdpListener::Search> searches = net.ssdp.Searches();
  ASSERT_EQ(searches.size(), 4u);
  const std::vector<std::pair<std::uint32_t, std::string>> expectedSearches = {
      {kGroupAddress, kKnownPppSearch}, {kGatewayAddress, kKnownPppSearch},
      {kGroupAddress, kKnownIpSearch}, {kGatewayAddress, kKnownIpSearch}};
  for (std::size_t i = 0; i < searches.size(); ++i) {
    EXPECT_EQ(searches[i].to, expectedSearches[i].first) << "datagram " << i;
    EXPECT_EQ(searches[i].text, expectedSearches[i].second) << "datagram " << i;
  }
  EXPECT_EQ(kKnownPppSearch.size(), 133u);
  EXPECT_EQ(kKnownIpSearch.size(), 132u);

  const std::string hostAndPort = std::string(kGatewayText) + ":" + std::to_string(net.http.port());
  const std::vector<std::string> expectedRequests = {
      "GET /rootDesc.xml HTTP/1.1\r\nHost: " + hostAndPort + "\r\n\r\n",
      KnownDeleteRequest(hostAndPort, "TCP"),
      KnownAddRequest(hostAndPort, "TCP"),
      KnownDeleteRequest(hostAndPort, "TCP"),
      KnownDeleteRequest(hostAndPort, "UDP"),
      KnownAddRequest(hostAndPort, "UDP"),
      KnownDeleteRequest(hostAndPort, "UDP"),
  };
  const std::vector<std::string> requests = net.http.Requests();
  ASSERT_EQ(requests.size(), expectedRequests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i], expectedRequests[i]) << "request " << i;
  }
}

}  // namespace
}  // namespace talu::upnp::testing
