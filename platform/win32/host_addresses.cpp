#include "platform/host_addresses.h"

#include <array>
#include <cstring>

#include "platform/win32/windows_headers.h"

namespace talu::platform {

namespace {

constexpr std::size_t kHostNameBuffer = 256;
constexpr int kIpv4Length = 4;

}  // namespace

// On Windows the host's name resolves to the addresses of its interfaces, in
// the system's order. gethostbyname keeps its answer per thread, so two
// threads asking at once each read their own.
std::vector<std::uint32_t> HostIpv4Addresses() {
  std::array<char, kHostNameBuffer> name{};
  if (gethostname(name.data(), static_cast<int>(name.size())) == SOCKET_ERROR) return {};
  const hostent* host = gethostbyname(name.data());
  if (!host || host->h_addrtype != AF_INET || host->h_length != kIpv4Length) return {};
  std::vector<std::uint32_t> addresses;
  for (char* const* entry = host->h_addr_list; entry && *entry; ++entry) {
    std::uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, *entry, kIpv4Length);
    addresses.push_back(ntohl(networkOrder));
  }
  return addresses;
}

}  // namespace talu::platform
