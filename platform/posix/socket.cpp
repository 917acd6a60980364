#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/socket_faults.h"

namespace talu::platform {

const int SocketErrors::kTimedOut = EAGAIN;
const int SocketErrors::kAddressInUse = EADDRINUSE;
const int SocketErrors::kAddressNotAvailable = EADDRNOTAVAIL;
const int SocketErrors::kConnectionRefused = ECONNREFUSED;
const int SocketErrors::kConnectionReset = ECONNRESET;
const int SocketErrors::kAddressFamilyNotSupported = EAFNOSUPPORT;
const int SocketErrors::kHostDown = EHOSTDOWN;
const int SocketErrors::kHostUnreachable = EHOSTUNREACH;
const int SocketErrors::kNotASocket = ENOTSOCK;
const int SocketErrors::kNotConnected = ENOTCONN;
const int SocketErrors::kInterrupted = EINTR;
const int SocketErrors::kConnectionAborted = ECONNABORTED;

namespace {

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  result.sin_addr.s_addr = htonl(address);
  return result;
}

bool SetTimeout(Socket socket, int option, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) == 0;
}

std::chrono::nanoseconds RealtimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// Nothing to start on this system.
SocketLayer::SocketLayer() : m_started(true) {}
SocketLayer::~SocketLayer() = default;

Socket CreateSocket(SocketType type) {
  const int kind = type == SocketType::Udp ? SOCK_DGRAM : SOCK_STREAM;
  const int protocol = type == SocketType::Udp ? IPPROTO_UDP : IPPROTO_TCP;
  const int socket = ::socket(AF_INET, kind | SOCK_CLOEXEC, protocol);
  return socket < 0 ? kInvalidSocket : socket;
}

void CloseSocket(Socket socket) {
  if (socket != kInvalidSocket) ::close(socket);
}

bool SetReceiveTimeout(Socket socket, std::chrono::milliseconds timeout) {
  return SetTimeout(socket, SO_RCVTIMEO, timeout);
}

bool SetSendTimeout(Socket socket, std::chrono::milliseconds timeout) {
  return SetTimeout(socket, SO_SNDTIMEO, timeout);
}

bool SetMulticastTtl(Socket socket, int ttl) {
  return setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

bool SetMulticastLoop(Socket socket, bool loop) {
  const int value = loop ? 1 : 0;
  return setsockopt(socket, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

bool BindIpv4(Socket socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in local = MakeAddress(address, port);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool ConnectIpv4(Socket socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in remote = MakeAddress(address, port);
  int result;
  do {
    result = ::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::uint16_t PeerPort(Socket socket) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
  return ntohs(peer.sin_port);
}

std::uint16_t LocalPort(Socket socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

long SendTo(Socket socket, const void* bytes, std::size_t length, std::uint32_t address,
            std::uint16_t port) {
  if (InjectedSendFailure(port)) return -1;
  const sockaddr_in remote = MakeAddress(address, port);
  return ::sendto(socket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&remote),
                  sizeof remote);
}

long ReceiveFrom(Socket socket, void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                 std::uint16_t* fromPort) {
  sockaddr_in remote{};
  socklen_t length = sizeof remote;
  const long received =
      ::recvfrom(socket, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&remote), &length);
  if (received >= 0) {
    if (fromAddress) *fromAddress = ntohl(remote.sin_addr.s_addr);
    if (fromPort) *fromPort = ntohs(remote.sin_port);
  }
  return received;
}

long Send(Socket socket, const void* bytes, std::size_t length) {
  if (InjectedPeerSendFailure(socket)) return -1;
  // A peer that has closed must show up as a failed send, not as SIGPIPE.
  return ::send(socket, bytes, length, MSG_NOSIGNAL);
}

long Receive(Socket socket, void* buffer, std::size_t capacity) {
  return ::recv(socket, buffer, capacity, 0);
}

bool SetReuseAddress(Socket socket) {
  const int on = 1;
  return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool Listen(Socket socket, int backlog) { return ::listen(socket, backlog) == 0; }

Socket Accept(Socket listening, std::uint32_t* fromAddress, std::uint16_t* fromPort) {
  sockaddr_in remote{};
  socklen_t length = sizeof remote;
  const int accepted =
      ::accept4(listening, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
  if (accepted < 0) return kInvalidSocket;
  if (fromAddress) *fromAddress = ntohl(remote.sin_addr.s_addr);
  if (fromPort) *fromPort = ntohs(remote.sin_port);
  return accepted;
}

void ShutdownBoth(Socket socket) { ::shutdown(socket, SHUT_RDWR); }

bool SetNonBlocking(Socket socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool JoinMulticastGroup(Socket socket, std::uint32_t group, std::uint32_t interfaceAddress) {
  ip_mreq membership{};
  membership.imr_multiaddr.s_addr = htonl(group);
  membership.imr_interface.s_addr = htonl(interfaceAddress);
  return ::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
}

int WaitReadableOrWritable(Socket socket, bool wantWritable, std::chrono::milliseconds timeout,
                           bool* readable) {
  pollfd watched{socket, static_cast<short>(POLLIN | (wantWritable ? POLLOUT : 0)), 0};
  const int readyCount = ::poll(&watched, 1, static_cast<int>(timeout.count()));
  *readable = readyCount > 0 && (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  return readyCount;
}

bool EnableArrivalStamps(Socket socket) {
  const int on = 1;
  return setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

long ReceiveFromStamped(Socket socket, void* buffer, std::size_t capacity,
                        std::uint32_t* fromAddress, std::uint16_t* fromPort,
                        std::chrono::nanoseconds* arrival) {
  sockaddr_in remote{};
  iovec part{buffer, capacity};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + 64] = {};
  msghdr message{};
  message.msg_name = &remote;
  message.msg_namelen = sizeof remote;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const long received = ::recvmsg(socket, &message, 0);
  if (received < 0) return received;
  if (fromAddress) *fromAddress = ntohl(remote.sin_addr.s_addr);
  if (fromPort) *fromPort = ntohs(remote.sin_port);
  if (arrival) {
    *arrival = RealtimeNow();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        *arrival = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
      }
    }
  }
  return received;
}

int WaitReadableAny(const Socket* sockets, bool* ready, std::size_t count,
                    std::chrono::milliseconds timeout) {
  // poll rather than select: no FD_SETSIZE limit on the descriptor numbers.
  std::vector<pollfd> watched(count);
  for (std::size_t i = 0; i < count; ++i) watched[i] = {sockets[i], POLLIN, 0};
  const int readyCount = ::poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
  for (std::size_t i = 0; i < count; ++i) {
    ready[i] = readyCount > 0 && (watched[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  }
  return readyCount;
}

int LastSocketError() { return errno; }
void SetLastSocketError(int error) { errno = error; }

std::string SocketErrorText(int error) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

bool IsTimeoutError(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

std::uint32_t ParseDottedIpv4(const std::string& text) {
  return ntohl(inet_addr(text.c_str()));
}

}  // namespace talu::platform
