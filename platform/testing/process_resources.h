// What tests need to know and to take away of the process's resources:
// whether a check left a socket open, and what a check does when no socket
// can be had.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/socket.h"

namespace talu::platform::testing {

// Descriptors (or handles) the process holds now.
std::size_t OpenHandleCount();

// While it lives, the next socket the process asks for cannot be created: on
// Linux every free descriptor number is taken (under a lowered limit, so
// only a handful are), on Windows the socket layer is released. Nothing else
// may use sockets meanwhile.
class NoSocketsToBeHad {
 public:
  NoSocketsToBeHad();
  ~NoSocketsToBeHad();
  NoSocketsToBeHad(const NoSocketsToBeHad&) = delete;
  NoSocketsToBeHad& operator=(const NoSocketsToBeHad&) = delete;

  bool ok() const { return m_ok; }

 private:
  bool m_ok = false;
  long m_saved = -1;  // what to restore: the descriptor limit, or how often the layer was started
  std::vector<int> m_taken;  // descriptors that fill the table
};

// Wine stands in for Windows here, and differs from it in a few things
// (binding to an address of no interface succeeds, for one); a test says so
// where it expects the other outcome there.
bool RunningUnderWine();

// Wine binds every UDP socket on a loopback address to all of them, so a fake
// that stands on several loopback addresses with one port cannot tell where
// a datagram was sent; the tests that need one run on Linux and Windows.
#define TALU_SKIP_WHERE_LOOPBACK_ADDRESSES_SHARE_UDP_PORTS()                          \
  if (::talu::platform::testing::RunningUnderWine())                                  \
  GTEST_SKIP() << "Wine binds a UDP socket on any loopback address to all of them"

// A handle of the process that is not a socket (a pipe end, or an event on
// Windows), for the socket calls' "not a socket" paths.
class NotASocket {
 public:
  NotASocket();
  ~NotASocket();
  NotASocket(const NotASocket&) = delete;
  NotASocket& operator=(const NotASocket&) = delete;

  Socket handle() const { return m_handle; }

 private:
  Socket m_handle = kInvalidSocket;
  Socket m_other = kInvalidSocket;  // the pipe's other end, where there is one
};

}  // namespace talu::platform::testing
