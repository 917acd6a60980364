#include "responders/tcp_test_server.h"

#include <chrono>

namespace talu::responders {

namespace {

// Tests open a handful of connections at once; the backlog only has to hold
// those that arrive while the accept thread starts the previous one.
constexpr int kListenBacklog = 16;
// How often the accept thread looks at the stop flag; it bounds how long the
// destructor waits, nothing else.
constexpr std::chrono::milliseconds kStopPollInterval{20};

}  // namespace

TcpTestServer::TcpTestServer(Handler handler, std::uint32_t address, std::uint16_t port)
    : handler_(std::move(handler)) {
  listenSocket_ = platform::CreateSocket(platform::SocketType::Tcp);
  if (listenSocket_ == platform::kInvalidSocket) return;
  platform::SetReuseAddress(listenSocket_);
  if (!platform::BindIpv4(listenSocket_, address, port) ||
      !platform::Listen(listenSocket_, kListenBacklog)) {
    platform::CloseSocket(listenSocket_);
    listenSocket_ = platform::kInvalidSocket;
    return;
  }
  port_ = platform::LocalPort(listenSocket_);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TcpTestServer::~TcpTestServer() {
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    // Under the lock so that no socket is shut down after its connection
    // thread closed it (and the handle was handed to someone else).
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_) {
      if (!connection.closed) platform::ShutdownBoth(connection.socket);
    }
  }
  // No new entries can appear now that the accept thread has ended.
  for (auto& connection : connections_) {
    if (connection.thread.joinable()) connection.thread.join();
  }
  platform::CloseSocket(listenSocket_);
}

std::size_t TcpTestServer::acceptedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

void TcpTestServer::AcceptLoop() {
  while (!stopping_) {
    bool readable = false;
    if (platform::WaitReadableAny(&listenSocket_, &readable, 1, kStopPollInterval) <= 0) continue;
    if (stopping_) return;
    const platform::Socket socket = platform::Accept(listenSocket_, nullptr, nullptr);
    if (socket == platform::kInvalidSocket) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    ++accepted_;
    Connection& connection = connections_.emplace_back();
    connection.socket = socket;
    connection.thread = std::thread([this, entry = &connection] { Serve(entry); });
  }
}

void TcpTestServer::Serve(Connection* connection) {
  // The entry is complete once the accept thread releases the lock.
  platform::Socket socket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket = connection->socket;
  }
  if (handler_) handler_(socket);
  std::lock_guard<std::mutex> lock(mutex_);
  platform::CloseSocket(socket);
  connection->closed = true;
}

UnansweringHttpServer::UnansweringHttpServer() : m_server([this](platform::Socket fd) { Serve(fd); }) {}

std::string UnansweringHttpServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(m_server.port()) + "/";
}

void UnansweringHttpServer::Serve(platform::Socket fd) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const long got = platform::Receive(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  m_requestReceived = true;
  // Nothing is ever sent: only the client can end this connection (or the
  // server's own end, when nobody looks any more).
  while (platform::Receive(fd, buffer, sizeof buffer) > 0) {
  }
  m_closedByClient = true;
}

}  // namespace talu::responders
