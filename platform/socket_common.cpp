// The parts of the socket layer that are the same on every system.
#include "platform/socket.h"

namespace talu::platform {

int WaitReadable(Socket first, Socket second, std::chrono::milliseconds timeout, bool* firstReady,
                 bool* secondReady) {
  const Socket sockets[2] = {first, second};
  bool ready[2] = {};
  const int readyCount = WaitReadableAny(sockets, ready, 2, timeout);
  if (readyCount >= 0) {
    if (firstReady) *firstReady = ready[0];
    if (secondReady) *secondReady = ready[1];
  }
  return readyCount;
}

std::string FormatDottedIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace talu::platform
