#include "platform/socket.h"

#include <thread>

#include "platform/socket_faults.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_headers.h"

namespace talu::platform {

const int SocketErrors::kTimedOut = WSAETIMEDOUT;
const int SocketErrors::kAddressInUse = WSAEADDRINUSE;
const int SocketErrors::kAddressNotAvailable = WSAEADDRNOTAVAIL;
const int SocketErrors::kConnectionRefused = WSAECONNREFUSED;
const int SocketErrors::kConnectionReset = WSAECONNRESET;
const int SocketErrors::kAddressFamilyNotSupported = WSAEAFNOSUPPORT;
const int SocketErrors::kHostDown = WSAEHOSTDOWN;
const int SocketErrors::kHostUnreachable = WSAEHOSTUNREACH;
const int SocketErrors::kNotASocket = WSAENOTSOCK;
const int SocketErrors::kNotConnected = WSAENOTCONN;
const int SocketErrors::kInterrupted = WSAEINTR;
const int SocketErrors::kConnectionAborted = WSAECONNABORTED;

namespace {

constexpr WORD kSocketLayerVersion = MAKEWORD(2, 2);

// Texts for the numbers that the checks meet, where the system has none of
// its own (Wine has none for several of them).
struct FallbackText {
  int error;
  const char* text;
};
constexpr FallbackText kFallbackTexts[] = {
    {WSAETIMEDOUT, "The operation timed out"},
    {WSAEADDRINUSE, "The address is already in use"},
    {WSAEADDRNOTAVAIL, "The address is not available on this computer"},
    {WSAENETUNREACH, "The network cannot be reached"},
    {WSAEHOSTUNREACH, "The host cannot be reached"},
    {WSAECONNREFUSED, "The connection was refused"},
    {WSAECONNRESET, "The connection was reset by the remote side"},
    {WSAENOTSOCK, "The handle is not a socket"},
    {WSAENOTCONN, "The socket is not connected"},
    {WSAEMSGSIZE, "The datagram was larger than the buffer"},
    {WSANOTINITIALISED, "The socket layer has not been started"},
};

SOCKET Native(Socket socket) { return static_cast<SOCKET>(socket); }

timeval SelectLimit(std::chrono::milliseconds timeout) {
  timeval limit{};
  limit.tv_sec = static_cast<long>(timeout.count() / 1000);
  limit.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
  return limit;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  result.sin_addr.s_addr = htonl(address);
  return result;
}

// Windows takes the socket time-outs as a DWORD of milliseconds.
bool SetTimeout(Socket socket, int option, std::chrono::milliseconds timeout) {
  const DWORD value = static_cast<DWORD>(timeout.count());
  return setsockopt(Native(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                    sizeof value) == 0;
}

bool SetIntOption(Socket socket, int level, int option, DWORD value) {
  return setsockopt(Native(socket), level, option, reinterpret_cast<const char*>(&value),
                    sizeof value) == 0;
}

int ClampedLength(std::size_t length) {
  constexpr std::size_t kLargest = 0x7FFFFFFF;
  return static_cast<int>(length < kLargest ? length : kLargest);
}

// A datagram larger than the buffer arrives cut to its size, as on the other
// systems; Windows reports it as an error after filling the buffer.
long ReceivedOrCut(int received, std::size_t capacity) {
  if (received == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) {
    return static_cast<long>(capacity);
  }
  return received;
}

}  // namespace

SocketLayer::SocketLayer() {
  WSADATA data{};
  m_started = WSAStartup(kSocketLayerVersion, &data) == 0;
}

SocketLayer::~SocketLayer() {
  if (m_started) WSACleanup();
}

Socket CreateSocket(SocketType type) {
  const int kind = type == SocketType::Udp ? SOCK_DGRAM : SOCK_STREAM;
  const int protocol = type == SocketType::Udp ? IPPROTO_UDP : IPPROTO_TCP;
  const SOCKET socket = ::socket(AF_INET, kind, protocol);
  return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<Socket>(socket);
}

void CloseSocket(Socket socket) {
  if (socket != kInvalidSocket) closesocket(Native(socket));
}

bool SetReceiveTimeout(Socket socket, std::chrono::milliseconds timeout) {
  return SetTimeout(socket, SO_RCVTIMEO, timeout);
}

bool SetSendTimeout(Socket socket, std::chrono::milliseconds timeout) {
  return SetTimeout(socket, SO_SNDTIMEO, timeout);
}

bool SetMulticastTtl(Socket socket, int ttl) {
  return SetIntOption(socket, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<DWORD>(ttl));
}

bool SetMulticastLoop(Socket socket, bool loop) {
  return SetIntOption(socket, IPPROTO_IP, IP_MULTICAST_LOOP, loop ? 1 : 0);
}

bool BindIpv4(Socket socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in local = MakeAddress(address, port);
  return ::bind(Native(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool ConnectIpv4(Socket socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in remote = MakeAddress(address, port);
  return ::connect(Native(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

std::uint16_t PeerPort(Socket socket) {
  sockaddr_in peer{};
  int length = sizeof peer;
  if (getpeername(Native(socket), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
  return ntohs(peer.sin_port);
}

std::uint16_t LocalPort(Socket socket) {
  sockaddr_in local{};
  int length = sizeof local;
  if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

long SendTo(Socket socket, const void* bytes, std::size_t length, std::uint32_t address,
            std::uint16_t port) {
  if (InjectedSendFailure(port)) return -1;
  const sockaddr_in remote = MakeAddress(address, port);
  return ::sendto(Native(socket), static_cast<const char*>(bytes), ClampedLength(length), 0,
                  reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
}

long ReceiveFrom(Socket socket, void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                 std::uint16_t* fromPort) {
  sockaddr_in remote{};
  int length = sizeof remote;
  const long received = ReceivedOrCut(
      ::recvfrom(Native(socket), static_cast<char*>(buffer), ClampedLength(capacity), 0,
                 reinterpret_cast<sockaddr*>(&remote), &length),
      capacity);
  if (received >= 0) {
    if (fromAddress) *fromAddress = ntohl(remote.sin_addr.s_addr);
    if (fromPort) *fromPort = ntohs(remote.sin_port);
  }
  return received;
}

long Send(Socket socket, const void* bytes, std::size_t length) {
  if (InjectedPeerSendFailure(socket)) return -1;
  return ::send(Native(socket), static_cast<const char*>(bytes), ClampedLength(length), 0);
}

long Receive(Socket socket, void* buffer, std::size_t capacity) {
  return ReceivedOrCut(
      ::recv(Native(socket), static_cast<char*>(buffer), ClampedLength(capacity), 0), capacity);
}

// On Windows this also lets a second socket share a port in use: only test
// peers ask for it, to bind one port on several loopback addresses (which
// Wine otherwise refuses).
bool SetReuseAddress(Socket socket) {
  return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool Listen(Socket socket, int backlog) { return ::listen(Native(socket), backlog) == 0; }

Socket Accept(Socket listening, std::uint32_t* fromAddress, std::uint16_t* fromPort) {
  sockaddr_in remote{};
  int length = sizeof remote;
  const SOCKET accepted =
      ::accept(Native(listening), reinterpret_cast<sockaddr*>(&remote), &length);
  if (accepted == INVALID_SOCKET) return kInvalidSocket;
  if (fromAddress) *fromAddress = ntohl(remote.sin_addr.s_addr);
  if (fromPort) *fromPort = ntohs(remote.sin_port);
  return static_cast<Socket>(accepted);
}

// Windows (and Wine) may leave a call blocked in the socket waiting after a
// shutdown; cancelling the socket's pending I/O makes every such call return.
void ShutdownBoth(Socket socket) {
  ::shutdown(Native(socket), SD_BOTH);
  CancelIoEx(reinterpret_cast<HANDLE>(Native(socket)), nullptr);
}

bool SetNonBlocking(Socket socket) {
  u_long on = 1;
  return ::ioctlsocket(Native(socket), FIONBIO, &on) == 0;
}

bool JoinMulticastGroup(Socket socket, std::uint32_t group, std::uint32_t interfaceAddress) {
  ip_mreq membership{};
  membership.imr_multiaddr.s_addr = htonl(group);
  membership.imr_interface.s_addr = htonl(interfaceAddress);
  return ::setsockopt(Native(socket), IPPROTO_IP, IP_ADD_MEMBERSHIP,
                      reinterpret_cast<const char*>(&membership), sizeof membership) == 0;
}

int WaitReadableOrWritable(Socket socket, bool wantWritable, std::chrono::milliseconds timeout,
                           bool* readable) {
  fd_set readSet;
  fd_set writeSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_SET(Native(socket), &readSet);
  if (wantWritable) FD_SET(Native(socket), &writeSet);
  timeval limit = SelectLimit(timeout);
  const int readyCount = ::select(0, &readSet, &writeSet, nullptr, &limit);
  *readable = readyCount > 0 && FD_ISSET(Native(socket), &readSet);
  return readyCount > 0 ? 1 : readyCount;
}

// Windows keeps no receive stamp: the time at which the receive returned.
bool EnableArrivalStamps(Socket) { return true; }

long ReceiveFromStamped(Socket socket, void* buffer, std::size_t capacity,
                        std::uint32_t* fromAddress, std::uint16_t* fromPort,
                        std::chrono::nanoseconds* arrival) {
  const long received = ReceiveFrom(socket, buffer, capacity, fromAddress, fromPort);
  if (received >= 0 && arrival) {
    *arrival = std::chrono::steady_clock::now().time_since_epoch();
  }
  return received;
}

int WaitReadableAny(const Socket* sockets, bool* ready, std::size_t count,
                    std::chrono::milliseconds timeout) {
  fd_set readable;
  FD_ZERO(&readable);
  std::size_t watched = 0;
  for (std::size_t i = 0; i < count; ++i) {
    ready[i] = false;
    if (sockets[i] == kInvalidSocket || watched == FD_SETSIZE) continue;
    FD_SET(Native(sockets[i]), &readable);
    ++watched;
  }
  // select refuses an empty set instead of waiting.
  if (watched == 0) {
    std::this_thread::sleep_for(timeout);
    return 0;
  }
  timeval limit = SelectLimit(timeout);
  const int readyCount = ::select(0, &readable, nullptr, nullptr, &limit);
  if (readyCount <= 0) return readyCount;
  for (std::size_t i = 0; i < count; ++i) {
    ready[i] = sockets[i] != kInvalidSocket && FD_ISSET(Native(sockets[i]), &readable);
  }
  return readyCount;
}

int LastSocketError() { return WSAGetLastError(); }
void SetLastSocketError(int error) { WSASetLastError(error); }

std::string SocketErrorText(int error) {
  std::string text = win32::SystemMessageText(static_cast<unsigned long>(error));
  if (!text.empty()) return text;
  for (const FallbackText& fallback : kFallbackTexts) {
    if (fallback.error == error) return fallback.text;
  }
  return "Windows Sockets error " + std::to_string(error);
}

bool IsTimeoutError(int error) { return error == WSAETIMEDOUT; }

std::uint32_t ParseDottedIpv4(const std::string& text) {
  return ntohl(inet_addr(text.c_str()));
}

}  // namespace talu::platform
