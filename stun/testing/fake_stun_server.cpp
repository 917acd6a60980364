#include "stun/testing/fake_stun_server.h"

#include <cstring>

#include "platform/byte_order.h"

namespace talu::stun::testing {

namespace {

// Bounds how long the destructor waits for the serving thread.
constexpr std::chrono::milliseconds kStopPoll{50};
// Larger than anything a test sends, so nothing is cut short unnoticed.
constexpr std::size_t kMaxDatagram = 65536;
// Tries at finding a port free on both of the server's addresses.
constexpr int kPortAttempts = 50;
constexpr std::uint16_t kBindingResponse = 0x0101;

constexpr std::size_t Index(ServerSocket which) { return static_cast<std::size_t>(which); }

using platform::kInvalidSocket;
using platform::Socket;

Socket BoundSocket(std::uint32_t address, std::uint16_t port) {
  const Socket socket = platform::CreateSocket(platform::SocketType::Udp);
  if (socket == kInvalidSocket) return kInvalidSocket;
  platform::SetReuseAddress(socket);
  if (!platform::BindIpv4(socket, address, port) || !platform::EnableArrivalStamps(socket)) {
    platform::CloseSocket(socket);
    return kInvalidSocket;
  }
  return socket;
}

// One port bound on both addresses; the two sockets go to first and second.
bool BindOnBothAddresses(Socket& first, Socket& second, std::uint16_t& port) {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    first = BoundSocket(FakeStunServer::kPrimaryAddress, 0);
    if (first == kInvalidSocket) return false;
    port = platform::LocalPort(first);
    second = BoundSocket(FakeStunServer::kOtherAddress, port);
    if (second != kInvalidSocket) return true;
    platform::CloseSocket(first);
  }
  first = second = kInvalidSocket;
  return false;
}

void PutAddress(std::vector<std::uint8_t>& out, std::uint16_t type, const platform::Ipv4Endpoint& endpoint) {
  platform::AppendBe16(out, type);
  platform::AppendBe16(out, 8);
  out.push_back(0);  // reserved
  out.push_back(1);  // IPv4
  platform::AppendBe16(out, endpoint.port);
  platform::AppendBe32(out, endpoint.address);
}

// The ChangeRequest of a request, where its attributes can be walked.
std::optional<std::uint32_t> FindChangeRequest(const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 20;
  for (;;) {
    const auto type = platform::ReadBe16(bytes, at);
    const auto length = platform::ReadBe16(bytes, at + 2);
    if (!type || !length || at + 4 + *length > bytes.size()) break;
    if (*type == 0x0003 && *length == 4) return platform::ReadBe32(bytes, at + 4);
    at += 4 + *length;
  }
  return std::nullopt;
}

FakeStunRequest Describe(std::vector<std::uint8_t> bytes, const platform::Ipv4Endpoint& from,
                         ServerSocket arrivedAt, std::chrono::microseconds kernelTime) {
  FakeStunRequest request;
  if (bytes.size() >= 20) {
    request.messageType = platform::ReadBe16(bytes, 0).value_or(0);
    request.testNumber = bytes[4];
    request.changeRequest = FindChangeRequest(bytes);
  }
  request.bytes = std::move(bytes);
  request.from = from;
  request.arrivedAt = arrivedAt;
  request.kernelTime = kernelTime;
  return request;
}

}  // namespace

FakeStunServer::FakeStunServer(FakeStunScript script) : m_script(std::move(script)) {
  if (!m_script) {
    m_script = [](const FakeStunRequest& request, const FakeStunServer& server) {
      return std::vector<FakeStunAnswer>{StandardAnswer(request, server)};
    };
  }
  if (!BindOnBothAddresses(m_sockets[Index(ServerSocket::Primary)],
                           m_sockets[Index(ServerSocket::OtherIp)], m_port) ||
      !BindOnBothAddresses(m_sockets[Index(ServerSocket::OtherPort)],
                           m_sockets[Index(ServerSocket::OtherIpAndPort)], m_otherPort)) {
    return;
  }
  m_ok = true;
  m_thread = std::thread([this] { ServeLoop(); });
}

FakeStunServer::~FakeStunServer() {
  m_stopping = true;
  if (m_thread.joinable()) m_thread.join();
  for (const Socket socket : m_sockets) platform::CloseSocket(socket);
}

platform::Ipv4Endpoint FakeStunServer::Endpoint(ServerSocket which) const {
  switch (which) {
    case ServerSocket::Primary: return {m_port, kPrimaryAddress};
    case ServerSocket::OtherPort: return {m_otherPort, kPrimaryAddress};
    case ServerSocket::OtherIp: return {m_port, kOtherAddress};
    case ServerSocket::OtherIpAndPort: return {m_otherPort, kOtherAddress};
  }
  return {};
}

void FakeStunServer::SetScript(FakeStunScript script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script = std::move(script);
}

std::vector<FakeStunRequest> FakeStunServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::size_t FakeStunServer::CountOf(std::uint8_t testNumber) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::size_t count = 0;
  for (const FakeStunRequest& request : m_requests) count += request.testNumber == testNumber;
  return count;
}

bool FakeStunServer::WaitForCount(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_handled.wait_for(lock, bound, [&] { return m_handledCount >= count; });
}

void FakeStunServer::SendFrom(ServerSocket from, const std::vector<std::uint8_t>& bytes,
                              const platform::Ipv4Endpoint& to) const {
  platform::SendTo(m_sockets[Index(from)], bytes.data(), bytes.size(), to.address, to.port);
}

void FakeStunServer::ServeLoop() {
  std::vector<std::uint8_t> buffer(kMaxDatagram);
  while (!m_stopping) {
    bool ready[4] = {};
    if (platform::WaitReadableAny(m_sockets, ready, 4, kStopPoll) <= 0) continue;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!ready[i]) continue;
      platform::Ipv4Endpoint from;
      std::chrono::nanoseconds arrival{0};
      const long received = platform::ReceiveFromStamped(m_sockets[i], buffer.data(), buffer.size(),
                                                         &from.address, &from.port, &arrival);
      if (received < 0) continue;
      std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + received);
      Handle(Describe(std::move(bytes), from, static_cast<ServerSocket>(i),
                      std::chrono::duration_cast<std::chrono::microseconds>(arrival)));
    }
  }
}

void FakeStunServer::Handle(FakeStunRequest request) {
  FakeStunScript script;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    script = m_script;
  }
  for (const FakeStunAnswer& answer : script(request, *this)) {
    SendFrom(answer.from, answer.bytes, answer.to.value_or(request.from));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_handledCount;
  m_handled.notify_all();
}

ServerSocket SocketAskedFor(const FakeStunRequest& request) {
  const std::uint32_t flags = request.changeRequest.value_or(0);
  const bool otherIp = (flags & 0x4) != 0;
  const bool otherPort = (flags & 0x2) != 0;
  if (otherIp && otherPort) return ServerSocket::OtherIpAndPort;
  if (otherIp) return ServerSocket::OtherIp;
  if (otherPort) return ServerSocket::OtherPort;
  // No change asked: answer from where it came in (test I(2) reaches the other IP).
  return request.arrivedAt;
}

std::vector<std::uint8_t> BindingResponse(const FakeStunRequest& request,
                                          const BindingResponseFields& fields) {
  std::vector<std::uint8_t> out;
  platform::AppendBe16(out, kBindingResponse);
  platform::AppendBe16(out, 0);
  for (std::size_t i = 0; i < 16; ++i) {
    out.push_back(i + 4 < request.bytes.size() ? request.bytes[i + 4] : 0);
  }
  if (fields.mapped) PutAddress(out, 0x0001, *fields.mapped);
  if (fields.source) PutAddress(out, 0x0004, *fields.source);
  if (fields.changed) PutAddress(out, 0x0005, *fields.changed);
  platform::WriteBe16(out, 2, static_cast<std::uint16_t>(out.size() - 20));
  return out;
}

FakeStunAnswer AnswerMapping(const FakeStunRequest& request, const FakeStunServer& server,
                             const platform::Ipv4Endpoint& mapped) {
  const ServerSocket from = SocketAskedFor(request);
  return {from,
          BindingResponse(request, {mapped, server.Endpoint(from),
                                    server.Endpoint(ServerSocket::OtherIpAndPort)}),
          std::nullopt};
}

FakeStunAnswer StandardAnswer(const FakeStunRequest& request, const FakeStunServer& server) {
  return AnswerMapping(request, server, request.from);
}

std::uint16_t FindFreePortPair() {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    const Socket first = BoundSocket(0, 0);
    if (first == kInvalidSocket) return 0;
    const std::uint16_t port = platform::LocalPort(first);
    const Socket second =
        port < 65535 ? BoundSocket(0, static_cast<std::uint16_t>(port + 1)) : kInvalidSocket;
    platform::CloseSocket(first);
    if (second != kInvalidSocket) {
      platform::CloseSocket(second);
      return port;
    }
  }
  return 0;
}

}  // namespace talu::stun::testing
