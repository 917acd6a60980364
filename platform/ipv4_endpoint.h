// An IPv4 address and a port, both in host order, and the one way they are
// written as text. Plain data: every layer above may use it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace talu::platform {

// A server, where a datagram goes or where one came from. Address 0 means none.
struct Ipv4Endpoint {
  std::uint16_t port = 0;
  std::uint32_t address = 0;

  // Ordered so that endpoints can key a map; the order means nothing else.
  friend auto operator<=>(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

// The address of exactly four decimal numbers from 0 to 255 joined by dots,
// none with a leading zero; nullopt for any other text (no short forms, no
// octal or hexadecimal, no names).
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);
// "a.b.c.d", the first number from the address's top byte.
std::string FormatDottedIpv4(std::uint32_t address);
// "a.b.c.d:port".
std::string FormatEndpoint(const Ipv4Endpoint& endpoint);
std::ostream& operator<<(std::ostream& stream, const Ipv4Endpoint& endpoint);

}  // namespace talu::platform
