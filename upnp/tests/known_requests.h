// The client's requests as a gateway receives them, written out by hand from
// their layouts, never built with the client's own code: a fault in the
// builders cannot hide in the expected text.
#pragma once

#include <string>

namespace talu::upnp::testing {

// The two searches, WANPPPConnection first; 133 and 132 bytes.
inline const std::string kKnownPppSearch =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 6\r\n"
    "ST: urn:schemas-upnp-org:service:WANPPPConnection:1\r\n"
    "\r\n";
inline const std::string kKnownIpSearch =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 6\r\n"
    "ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
    "\r\n";

// The actions of the fake network's client (internal client 192.168.1.100,
// port 20099 both ways) on a WANIPConnection:1 service at /ctl/IPConn. The
// bodies are 398 and 632 bytes with either protocol, which has three letters.
inline std::string KnownDeleteRequest(const std::string& hostAndPort, const std::string& protocol) {
  return "POST /ctl/IPConn HTTP/1.1\r\n"
         "HOST: " + hostAndPort + "\r\n"
         "Content-Length: 398\r\n"
         "CONTENT-TYPE: text/xml;charset=\"utf-8\"\r\n"
         "SOAPACTION: \"urn:schemas-upnp-org:service:WANIPConnection:1#DeletePortMapping\"\r\n"
         "\r\n"
         "<?xml version=\"1.0\"?>\r\n"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
         "<s:Body>\r\n"
         "<u:DeletePortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
         "<NewRemoteHost></NewRemoteHost>\r\n"
         "<NewExternalPort>20099</NewExternalPort>\r\n"
         "<NewProtocol>" + protocol + "</NewProtocol>\r\n"
         "</u:DeletePortMapping>\r\n"
         "</s:Body>\r\n"
         "</s:Envelope>\r\n\r\n";
}

inline std::string KnownAddRequest(const std::string& hostAndPort, const std::string& protocol) {
  return "POST /ctl/IPConn HTTP/1.1\r\n"
         "HOST: " + hostAndPort + "\r\n"
         "Content-Length: 632\r\n"
         "CONTENT-TYPE: text/xml;charset=\"utf-8\"\r\n"
         "SOAPACTION: \"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"\r\n"
         "\r\n"
         "<?xml version=\"1.0\"?>\r\n"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
         "<s:Body>\r\n"
         "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
         "<NewRemoteHost></NewRemoteHost>\r\n"
         "<NewExternalPort>20099</NewExternalPort>\r\n"
         "<NewProtocol>" + protocol + "</NewProtocol>\r\n"
         "<NewInternalPort>20099</NewInternalPort>\r\n"
         "<NewInternalClient>192.168.1.100</NewInternalClient>\r\n"
         "<NewEnabled>1</NewEnabled>\r\n"
         "<NewPortMappingDescription>TaluNetworkCheck2.0</NewPortMappingDescription>\r\n"
         "<NewLeaseDuration>0</NewLeaseDuration>\r\n"
         "</u:AddPortMapping>\r\n"
         "</s:Body>\r\n"
         "</s:Envelope>\r\n\r\n";
}

}  // namespace talu::upnp::testing
