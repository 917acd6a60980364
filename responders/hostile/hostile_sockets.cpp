#include "responders/hostile/hostile_sockets.h"

#include <cstdio>

#include "platform/ipv4_endpoint.h"
#include "upnp/ssdp_address.h"

namespace talu::responders::hostile {

namespace {

using upnp::kSsdpMulticastAddress;
using upnp::kSsdpPort;

platform::Socket Fail(platform::Socket socket, const char* what, std::uint32_t address,
                      std::uint16_t port) {
  const int error = platform::LastSocketError();
  std::fprintf(stderr, "%s %s: %s\n", what, platform::FormatEndpoint({port, address}).c_str(),
               platform::SocketErrorText(error).c_str());
  if (socket != platform::kInvalidSocket) platform::CloseSocket(socket);
  return platform::kInvalidSocket;
}

}  // namespace

platform::Socket OpenSsdpListener(std::uint32_t interfaceAddress) {
  const platform::Socket socket = platform::CreateSocket(platform::SocketType::Udp);
  if (socket == platform::kInvalidSocket) {
    return Fail(socket, "cannot create a socket for", kSsdpMulticastAddress, kSsdpPort);
  }
  // The real gateway holds the port already; both must hear the searches.
  if (!platform::SetReuseAddress(socket) || !platform::BindIpv4(socket, 0, kSsdpPort)) {
    return Fail(socket, "cannot bind", 0, kSsdpPort);
  }
  if (!platform::JoinMulticastGroup(socket, kSsdpMulticastAddress, interfaceAddress)) {
    return Fail(socket, "cannot join the SSDP group on", interfaceAddress, kSsdpPort);
  }
  return socket;
}

platform::Socket OpenBoundUdp(std::uint32_t address, std::uint16_t port) {
  const platform::Socket socket = platform::CreateSocket(platform::SocketType::Udp);
  if (socket == platform::kInvalidSocket || !platform::BindIpv4(socket, address, port)) {
    return Fail(socket, "cannot bind UDP", address, port);
  }
  return socket;
}

}  // namespace talu::responders::hostile
