#include "platform/ipv4_endpoint.h"

namespace talu::platform {

namespace {

constexpr std::size_t kQuadParts = 4;
constexpr std::size_t kMostPartDigits = 3;
constexpr unsigned kLargestPart = 255;

// One part of a dotted quad, or nullopt.
std::optional<unsigned> ParsePart(std::string_view part) {
  if (part.empty() || part.size() > kMostPartDigits) return std::nullopt;
  if (part.size() > 1 && part.front() == '0') return std::nullopt;
  unsigned value = 0;
  for (const char digit : part) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  if (value > kLargestPart) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < kQuadParts; ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == kQuadParts;
    // The last part runs to the end; every other one ends at a dot.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto part = ParsePart(text.substr(0, dot));
    if (!part) return std::nullopt;
    address = (address << 8) | *part;
    text.remove_prefix(last ? text.size() : dot + 1);
  }
  return address;
}

std::string FormatDottedIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string FormatEndpoint(const Ipv4Endpoint& endpoint) {
  return FormatDottedIpv4(endpoint.address) + ":" + std::to_string(endpoint.port);
}

std::ostream& operator<<(std::ostream& stream, const Ipv4Endpoint& endpoint) {
  return stream << FormatEndpoint(endpoint);
}

}  // namespace talu::platform
