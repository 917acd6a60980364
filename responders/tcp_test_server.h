// A TCP server on a loopback address that a test starts in-process: each accepted
// connection gets its own thread running the test's handler, so a test can
// play any peer (an HTTP server, a silent peer, one that closes early).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace talu::responders {

class TcpTestServer {
 public:
  static constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

  // Runs once per connection on that connection's own thread. The server owns
  // the socket: the handler must not close it; the server closes it when the
  // handler returns.
  using Handler = std::function<void(platform::Socket socket)>;

  // Listens on a loopback address (127.0.0.1 unless told), on a port the
  // system picks unless told (host byte order). ok() is false when that
  // cannot be bound.
  explicit TcpTestServer(Handler handler, std::uint32_t address = kLoopback,
                         std::uint16_t port = 0);
  // Stops accepting, shuts every open connection down (so that handlers
  // blocked in a receive or send return) and joins every thread.
  ~TcpTestServer();

  TcpTestServer(const TcpTestServer&) = delete;
  TcpTestServer& operator=(const TcpTestServer&) = delete;

  // False when the listening socket could not be set up; port() is 0 then.
  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::size_t acceptedCount() const;

 private:
  struct Connection {
    platform::Socket socket = platform::kInvalidSocket;
    bool closed = false;
    std::thread thread;
  };

  void AcceptLoop();
  void Serve(Connection* connection);

  Handler handler_;
  platform::Socket listenSocket_ = platform::kInvalidSocket;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::list<Connection> connections_;  // a list: Serve keeps a pointer to its entry
  std::size_t accepted_ = 0;
  std::thread acceptThread_;
};

// An HTTP server that takes a request and never answers it: a dead network
// as the client sees it once connected. The client has to time out or be
// broken off; the server notes when the request came and when the client
// hung up.
class UnansweringHttpServer {
 public:
  UnansweringHttpServer();

  bool ok() const { return m_server.ok(); }
  std::string Url() const;  // http://127.0.0.1:port/
  std::size_t acceptedCount() const { return m_server.acceptedCount(); }
  bool RequestReceived() const { return m_requestReceived; }
  bool ClosedByClient() const { return m_closedByClient; }

 private:
  void Serve(platform::Socket fd);

  std::atomic<bool> m_requestReceived{false};
  std::atomic<bool> m_closedByClient{false};
  TcpTestServer m_server;  // last: its threads use the flags above
};

}  // namespace talu::responders
