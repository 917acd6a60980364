#include "upnp/tcp_exchange.h"

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"

namespace talu::upnp {

namespace {

// The end of an exchange that has a time-out. Before each step the socket is
// given what is left, so that all steps together keep within the time-out.
class ExchangeDeadline {
 public:
  explicit ExchangeDeadline(std::optional<std::chrono::milliseconds> timeout) {
    if (timeout) m_endMs = platform::ProcessClockMs() + timeout->count();
  }

  // False when the time is up or the socket refused the time-outs. Never
  // hands the socket 0, which would mean no limit at all.
  bool Arm(platform::Socket socket) const {
    if (!m_endMs) return true;
    const std::int64_t left = *m_endMs - platform::ProcessClockMs();
    if (left <= 0) return false;
    const std::chrono::milliseconds timeout{left};
    return platform::SetReceiveTimeout(socket, timeout) &&
           platform::SetSendTimeout(socket, timeout);
  }

 private:
  std::optional<std::int64_t> m_endMs;
};

// Reads until the peer closes or the buffer is full; false on a receive error
// or when the exchange's time is up.
bool ReceiveUntilClosedOrFull(platform::Socket socket, const ExchangeDeadline& deadline,
                              std::vector<char>& buffer, std::size_t* received) {
  *received = 0;
  while (*received < buffer.size()) {
    if (!deadline.Arm(socket)) return false;
    const long piece =
        platform::Receive(socket, buffer.data() + *received, buffer.size() - *received);
    if (piece < 0) return false;
    if (piece == 0) return true;
    *received += static_cast<std::size_t>(piece);
  }
  return true;
}

}  // namespace

ExchangeOutcome ExchangeOverTcp(std::uint32_t address, std::uint16_t port, std::string_view request,
                                std::size_t replyCapacity,
                                std::optional<std::chrono::milliseconds> timeout) {
  ExchangeOutcome outcome;
  const ExchangeDeadline deadline(timeout);
  const platform::Socket socket = platform::CreateSocket(platform::SocketType::Tcp);
  if (socket == platform::kInvalidSocket) return outcome;
  // The connect keeps to the send time-out.
  if (!deadline.Arm(socket) || !platform::ConnectIpv4(socket, address, port)) {
    platform::CloseSocket(socket);
    return outcome;
  }
  if (!deadline.Arm(socket) || platform::Send(socket, request.data(), request.size()) < 0) {
    platform::CloseSocket(socket);
    outcome.status = ExchangeStatus::SendFailed;
    return outcome;
  }
  std::vector<char> buffer(replyCapacity);
  std::size_t received = 0;
  const bool receivedAll = ReceiveUntilClosedOrFull(socket, deadline, buffer, &received);
  platform::CloseSocket(socket);
  if (!receivedAll) {
    outcome.status = ExchangeStatus::ReceiveFailed;
    return outcome;
  }
  outcome.status = ExchangeStatus::Completed;
  outcome.reply.assign(buffer.data(), received);
  outcome.filled = received == replyCapacity;
  return outcome;
}

}  // namespace talu::upnp
