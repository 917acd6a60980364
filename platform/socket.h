// Thin BSD-style socket layer. The check code reaches the operating system's
// sockets only through these calls, so that another platform's socket API can
// sit behind the same names. Addresses and ports are in host byte order.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ipv4_endpoint.h"

namespace talu::platform {

#if defined(_WIN32)
using Socket = std::uintptr_t;  // the system's SOCKET handle
inline constexpr Socket kInvalidSocket = ~Socket{0};
#else
using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
#endif

// The socket layer is in use for as long as one of these lives: started
// (version 2.2) where the system wants it started, and released again at
// the end. The program holds one from start-up to shutdown, a test program
// around all of its tests.
class SocketLayer {
 public:
  SocketLayer();
  ~SocketLayer();
  SocketLayer(const SocketLayer&) = delete;
  SocketLayer& operator=(const SocketLayer&) = delete;
  bool Started() const { return m_started; }

 private:
  bool m_started = false;
};

enum class SocketType { Udp, Tcp };

// Platform error numbers that callers tell apart: the errno values on Linux,
// the Winsock numbers on Windows (10060, 10048, 10054, ...), so that a row's
// failure text shows the number a user of that system would see.
struct SocketErrors {
  static const int kTimedOut;
  static const int kAddressInUse;
  static const int kAddressNotAvailable;
  static const int kConnectionRefused;
  static const int kConnectionReset;
  static const int kAddressFamilyNotSupported;
  static const int kHostDown;
  static const int kHostUnreachable;
  static const int kNotASocket;
  static const int kNotConnected;
  static const int kInterrupted;
  static const int kConnectionAborted;
};

Socket CreateSocket(SocketType type);
void CloseSocket(Socket socket);

// Time-outs bound every blocking receive and send, and on Linux a connect too.
bool SetReceiveTimeout(Socket socket, std::chrono::milliseconds timeout);
bool SetSendTimeout(Socket socket, std::chrono::milliseconds timeout);
bool SetMulticastTtl(Socket socket, int ttl);
bool SetMulticastLoop(Socket socket, bool loop);

bool BindIpv4(Socket socket, std::uint32_t address, std::uint16_t port);
bool ConnectIpv4(Socket socket, std::uint32_t address, std::uint16_t port);
// The local port a socket is bound to, 0 when unknown.
std::uint16_t LocalPort(Socket socket);
// The port of a connected socket's peer, 0 when unknown.
std::uint16_t PeerPort(Socket socket);

// Each returns the byte count, or -1 with LastSocketError() set.
long SendTo(Socket socket, const void* bytes, std::size_t length, std::uint32_t address,
            std::uint16_t port);
long ReceiveFrom(Socket socket, void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                 std::uint16_t* fromPort);
long Send(Socket socket, const void* bytes, std::size_t length);
long Receive(Socket socket, void* buffer, std::size_t capacity);

// Test peers and daemons: listening, accepting and ending connections.
// SetReuseAddress: a port is free again at once after its socket closed; on
// Windows also shared with other sockets that ask for the same.
bool SetReuseAddress(Socket socket);
bool Listen(Socket socket, int backlog);
// The accepted connection, or kInvalidSocket; the peer's address if asked.
Socket Accept(Socket listening, std::uint32_t* fromAddress, std::uint16_t* fromPort);
// Ends both directions: calls blocked in the socket on other threads return.
void ShutdownBoth(Socket socket);
// Sends and receives return at once; one that would wait fails with an
// error that IsTimeoutError accepts.
bool SetNonBlocking(Socket socket);
// Receives the group's datagrams on the interface that holds interfaceAddress.
bool JoinMulticastGroup(Socket socket, std::uint32_t group, std::uint32_t interfaceAddress);
// Waits until the socket is readable or, when wantWritable, writable. Returns
// 1 when either, 0 on time-out, -1 with LastSocketError() set; *readable
// tells whether it is readable (an error or the peer's end count as that).
int WaitReadableOrWritable(Socket socket, bool wantWritable, std::chrono::milliseconds timeout,
                           bool* readable);
// Waits until one socket is readable: 1, 0 on time-out, -1 with
// LastSocketError() set.
int WaitUntilReadable(Socket socket, std::chrono::milliseconds timeout);

// Arrival times of datagrams, for tests that measure the gaps between them:
// the system's own receive stamp where it keeps one, otherwise the time at
// which the receive returned. Only gaps between stamps of one process mean
// anything.
bool EnableArrivalStamps(Socket socket);
long ReceiveFromStamped(Socket socket, void* buffer, std::size_t capacity,
                        std::uint32_t* fromAddress, std::uint16_t* fromPort,
                        std::chrono::nanoseconds* arrival);

// Waits until one of the sockets is readable; ready[i] tells about
// sockets[i]. Returns the number of readable sockets (0 on time-out) or -1
// with LastSocketError() set.
int WaitReadableAny(const Socket* sockets, bool* ready, std::size_t count,
                    std::chrono::milliseconds timeout);
// Waits until one of two sockets is readable. Returns the number of readable
// sockets (0 on time-out) or -1 with LastSocketError() set.
int WaitReadable(Socket first, Socket second, std::chrono::milliseconds timeout, bool* firstReady,
                 bool* secondReady);

// The calling thread's last socket error number and the platform's text for it.
int LastSocketError();
void SetLastSocketError(int error);
std::string SocketErrorText(int error);
// True for the error that a send or receive time-out reports.
bool IsTimeoutError(int error);

// The platform's dotted-address parser: 255.255.255.255 when it rejects the text.
std::uint32_t ParseDottedIpv4(const std::string& text);

}  // namespace talu::platform
