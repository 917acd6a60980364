// Socket set-up that only the hostile peers need: a second listener on the
// SSDP port beside a real gateway's, and a UDP socket bound to one endpoint.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace talu::responders::hostile {

// UDP on 0.0.0.0:1900, shared with whatever gateway already listens there,
// joined to the SSDP group on the interface that holds interfaceAddress.
// kInvalidSocket (and a message on stderr) on failure.
platform::Socket OpenSsdpListener(std::uint32_t interfaceAddress);

// UDP bound to address:port, kInvalidSocket (and a message) on failure.
platform::Socket OpenBoundUdp(std::uint32_t address, std::uint16_t port);

}  // namespace talu::responders::hostile
