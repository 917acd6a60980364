// The parts of the socket layer that are the same on every system.
#include "platform/socket.h"

#include <optional>

#include "platform/injected_faults.h"
#include "platform/socket_faults.h"

namespace talu::platform {

namespace {

bool FailsWith(std::optional<int> fault) {
  if (!fault) return false;
  SetLastSocketError(*fault);
  return true;
}

}  // namespace

bool InjectedSendFailure(std::uint16_t destinationPort) {
  return FailsWith(TakeSendFault(destinationPort));
}

bool InjectedPeerSendFailure(Socket socket) {
  // Only a test that armed faults pays for asking the peer's port.
  return FaultsArmed() && InjectedSendFailure(PeerPort(socket));
}

bool InjectedWaitFailure() { return FailsWith(TakeWaitFault()); }

int WaitReadable(Socket first, Socket second, std::chrono::milliseconds timeout, bool* firstReady,
                 bool* secondReady) {
  if (InjectedWaitFailure()) return -1;
  const Socket sockets[2] = {first, second};
  bool ready[2] = {};
  const int readyCount = WaitReadableAny(sockets, ready, 2, timeout);
  if (readyCount >= 0) {
    if (firstReady) *firstReady = ready[0];
    if (secondReady) *secondReady = ready[1];
  }
  return readyCount;
}

int WaitUntilReadable(Socket socket, std::chrono::milliseconds timeout) {
  bool readable = false;
  return WaitReadableOrWritable(socket, false, timeout, &readable);
}

}  // namespace talu::platform
