// The link kind and the default gateways of the host's network adapters.
#pragma once

#include <string>
#include <vector>

namespace talu::platform {

// What the link-state query reports: like a connected-state flags word.
struct LinkState {
  bool lan = false;
  bool modem = false;
};
LinkState QueryLinkState();

// Dotted texts of the default gateways, each once, none empty or 0.0.0.0.
std::vector<std::string> DefaultGatewayTexts();

}  // namespace talu::platform
