// Multi-byte fields of wire formats, at explicit byte offsets. Network input
// is hostile: a field that does not lie wholly inside its buffer is refused
// (a read gives nullopt, a write returns false and leaves the buffer as it
// was), never read or written past the end. The peer protocol and STUN are
// big-endian; the peer protocol's frame encoding keeps its keys
// little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace talu::platform {

namespace byte_order_detail {

template <typename Value>
constexpr bool Fits(std::size_t size, std::size_t offset) {
  return offset <= size && size - offset >= sizeof(Value);
}

// Byte i of the result is the (i)th most significant for big-endian, the
// (i)th least significant for little-endian.
template <typename Value, bool BigEndian>
constexpr std::array<std::uint8_t, sizeof(Value)> Split(Value value) {
  std::array<std::uint8_t, sizeof(Value)> bytes{};
  for (std::size_t i = 0; i < sizeof(Value); ++i) {
    const std::size_t shift = 8 * (BigEndian ? sizeof(Value) - 1 - i : i);
    bytes[i] = static_cast<std::uint8_t>(value >> shift);
  }
  return bytes;
}

template <typename Value, bool BigEndian>
constexpr std::optional<Value> Read(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (!Fits<Value>(bytes.size(), offset)) return std::nullopt;
  Value value = 0;
  for (std::size_t i = 0; i < sizeof(Value); ++i) {
    const std::size_t shift = 8 * (BigEndian ? sizeof(Value) - 1 - i : i);
    value = static_cast<Value>(value | static_cast<Value>(Value{bytes[offset + i]} << shift));
  }
  return value;
}

template <typename Value, bool BigEndian>
constexpr bool Write(std::span<std::uint8_t> bytes, std::size_t offset, Value value) {
  if (!Fits<Value>(bytes.size(), offset)) return false;
  const auto split = Split<Value, BigEndian>(value);
  for (std::size_t i = 0; i < split.size(); ++i) bytes[offset + i] = split[i];
  return true;
}

}  // namespace byte_order_detail

// The bytes of a value in wire order, for writers that place them themselves.
constexpr std::array<std::uint8_t, 2> Be16Bytes(std::uint16_t value) {
  return byte_order_detail::Split<std::uint16_t, true>(value);
}
constexpr std::array<std::uint8_t, 4> Be32Bytes(std::uint32_t value) {
  return byte_order_detail::Split<std::uint32_t, true>(value);
}

// The value with its four bytes in reverse order: a number read from the
// other end of its bytes.
constexpr std::uint32_t ReversedBytes32(std::uint32_t value) {
  return byte_order_detail::Read<std::uint32_t, false>(Be32Bytes(value), 0).value_or(0);
}

constexpr std::optional<std::uint16_t> ReadBe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return byte_order_detail::Read<std::uint16_t, true>(bytes, offset);
}
constexpr std::optional<std::uint32_t> ReadBe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return byte_order_detail::Read<std::uint32_t, true>(bytes, offset);
}
constexpr std::optional<std::uint32_t> ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return byte_order_detail::Read<std::uint32_t, false>(bytes, offset);
}

constexpr bool WriteBe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  return byte_order_detail::Write<std::uint16_t, true>(bytes, offset, value);
}
constexpr bool WriteBe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  return byte_order_detail::Write<std::uint32_t, true>(bytes, offset, value);
}
constexpr bool WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  return byte_order_detail::Write<std::uint32_t, false>(bytes, offset, value);
}

// For messages built by appending.
inline void AppendBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  const auto bytes = Be16Bytes(value);
  out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const auto bytes = Be32Bytes(value);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace talu::platform
