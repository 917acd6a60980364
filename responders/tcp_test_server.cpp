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

TcpTestServer::TcpTestServer(Handler handler, std::uint32_t address) : handler_(std::move(handler)) {
  listenSocket_ = platform::CreateSocket(platform::SocketType::Tcp);
  if (listenSocket_ == platform::kInvalidSocket) return;
  platform::SetReuseAddress(listenSocket_);
  if (!platform::BindIpv4(listenSocket_, address, 0) ||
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

}  // namespace talu::responders
