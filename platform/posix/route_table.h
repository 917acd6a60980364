// The IPv4 routing table's default routes and the interfaces they leave by:
// where the link kind and the default gateways come from on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/routes.h"

namespace talu::platform {

struct DefaultRoute {
  std::string interfaceName;
  std::uint32_t gateway = 0;  // host byte order; 0 for a route without a gateway
};

// Parses the text of /proc/net/route; lines that do not parse are skipped.
std::vector<DefaultRoute> ParseDefaultRoutes(std::string_view routeTable);
std::vector<DefaultRoute> ReadDefaultRoutes();

struct InterfaceInfo {
  bool up = false;
  bool pointToPoint = false;  // a PPP link: the modem of a dial-up or DSL connection
};
InterfaceInfo ReadInterfaceInfo(const std::string& interfaceName);

// A default route through an up PPP interface counts as a modem link, through
// any other up interface as a LAN link; routes through down interfaces count
// as nothing.
struct RouteLink {
  DefaultRoute route;
  InterfaceInfo interface;
};
LinkState LinkStateFromRoutes(const std::vector<RouteLink>& routes);

}  // namespace talu::platform
