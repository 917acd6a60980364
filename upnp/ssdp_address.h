// Where SSDP is spoken: the group and port (host byte order) that the client
// searches, and that gateways and the lab's hand tool listen on or search.
#pragma once

#include <cstdint>

namespace talu::upnp {

inline constexpr std::uint32_t kSsdpMulticastAddress = 0xEFFFFFFA;  // 239.255.255.250
inline constexpr std::uint16_t kSsdpPort = 1900;

}  // namespace talu::upnp
