// The texts the client puts on the wire, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "upnp/device_description.h"
#include "upnp/soap_actions.h"
#include "upnp/ssdp_search.h"
#include "upnp/tests/known_requests.h"

namespace talu::upnp {
namespace {

TEST(SearchRequestTest, IsTheMSearchTextForEachServiceTypeInSearchOrder) {
  ASSERT_EQ(kSearchedServiceTypes[0], kWanPppServiceType);
  ASSERT_EQ(kSearchedServiceTypes[1], kWanIpServiceType);
  EXPECT_EQ(BuildSearchRequest(kWanPppServiceType), testing::kKnownPppSearch);
  EXPECT_EQ(testing::kKnownPppSearch.size(), 133u);
  EXPECT_EQ(BuildSearchRequest(kWanIpServiceType), testing::kKnownIpSearch);
  EXPECT_EQ(testing::kKnownIpSearch.size(), 132u);
}

TEST(SearchRequestTest, AServiceTypeThatWouldOverflowTheBufferGivesNoRequest) {
  EXPECT_TRUE(BuildSearchRequest(std::string(1000, 'x')).empty());
}

TEST(DescriptionRequestTest, NamesThePathAndTheHostAndPort) {
  EXPECT_EQ(BuildDescriptionRequest("/rootDesc.xml", "192.168.1.1:5000"),
            "GET /rootDesc.xml HTTP/1.1\r\nHost: 192.168.1.1:5000\r\n\r\n");
}

TEST(DescriptionRequestTest, IsRefusedWhenItWouldNotFitItsBuffer) {
  // 25 bytes of fixed text: a request of exactly 255 characters still fits.
  const std::string hostAndPort = "192.168.1.1:5000";
  const std::string fits = "/" + std::string(255 - 25 - hostAndPort.size() - 1, 'p');
  ASSERT_TRUE(BuildDescriptionRequest(fits, hostAndPort));
  EXPECT_EQ(BuildDescriptionRequest(fits, hostAndPort)->size(), 255u);
  EXPECT_FALSE(BuildDescriptionRequest(fits + "p", hostAndPort));
}

PortMappingCall ExampleCall(std::string_view protocol) {
  PortMappingCall call;
  call.host = "192.168.1.1";
  call.port = 5000;
  call.controlUrl = "/ctl/IPConn";
  call.serviceType = kWanIpServiceType;
  call.protocol = protocol;
  call.externalPort = 20099;
  call.internalPort = 20099;
  call.internalClient = "192.168.1.100";
  call.description = "TaluNetworkCheck2.0";
  return call;
}

// The body is what follows the blank line that ends the head.
std::size_t BodySize(const std::string& request) {
  return request.size() - (request.find("\r\n\r\n") + 4);
}

TEST(SoapRequestTest, DeletePortMappingIsByteForByteWithContentLength398) {
  const std::string expected = testing::KnownDeleteRequest("192.168.1.1:5000", "TCP");
  ASSERT_EQ(BodySize(expected), 398u);
  EXPECT_EQ(BuildSoapRequest(SoapAction::DeletePortMapping, ExampleCall("TCP")), expected);
}

TEST(SoapRequestTest, AddPortMappingIsByteForByteWithContentLength632) {
  const std::string expected = testing::KnownAddRequest("192.168.1.1:5000", "TCP");
  ASSERT_EQ(BodySize(expected), 632u);
  EXPECT_EQ(BuildSoapRequest(SoapAction::AddPortMapping, ExampleCall("TCP")), expected);
}

TEST(SoapRequestTest, BodyLengthGrowsWithEachInsertedText) {
  // Fixed parts: 344 bytes for a delete, 541 for an add.
  PortMappingCall call = ExampleCall("UDP");
  call.serviceType = "st";
  call.externalPort = 7;
  call.internalPort = 65535;
  call.internalClient = "0.0.0.0";
  call.description = "";
  EXPECT_EQ(BuildSoapBody(SoapAction::DeletePortMapping, call).size(), 344u + 2 + 1 + 3);
  EXPECT_EQ(BuildSoapBody(SoapAction::AddPortMapping, call).size(), 541u + 2 + 1 + 5 + 3 + 7);
}

TEST(SoapRequestTest, CarriesThePppServiceTypeInTheActionHeaderAndElement) {
  PortMappingCall call = ExampleCall("TCP");
  call.serviceType = kWanPppServiceType;
  const std::string request = BuildSoapRequest(SoapAction::AddPortMapping, call);
  EXPECT_NE(request.find("SOAPACTION: \"urn:schemas-upnp-org:service:WANPPPConnection:1"
                         "#AddPortMapping\"\r\n"),
            std::string::npos);
  EXPECT_NE(request.find("<u:AddPortMapping "
                         "xmlns:u=\"urn:schemas-upnp-org:service:WANPPPConnection:1\">\r\n"),
            std::string::npos);
}

TEST(SoapRequestTest, AnEmptyControlUrlLeavesTwoSpacesInTheRequestLine) {
  PortMappingCall call = ExampleCall("TCP");
  call.controlUrl = "";
  EXPECT_EQ(BuildSoapRequest(SoapAction::DeletePortMapping, call).rfind("POST  HTTP/1.1\r\n", 0),
            0u);
}

TEST(SoapReplyTest, AnAddCountsAsAcceptedWhenTheReplySays200OkAnywhere) {
  EXPECT_TRUE(ReplyAcceptsAction("HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_TRUE(ReplyAcceptsAction("HTTP/1.0 500 Error\r\n\r\n<status>200 OK</status>"));
  EXPECT_FALSE(ReplyAcceptsAction("HTTP/1.1 200 ok\r\n\r\n"));
  EXPECT_FALSE(ReplyAcceptsAction(""));
}

}  // namespace
}  // namespace talu::upnp
