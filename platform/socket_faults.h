// The socket calls' side of the fault seam (injected_faults.h), shared by the
// implementations of every system: true when a test has told this call to
// fail, with the call's error number already set.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace talu::platform {

bool InjectedSendFailure(std::uint16_t destinationPort);
// For a connected socket: the fault is looked up by the peer's port.
bool InjectedPeerSendFailure(Socket socket);
bool InjectedWaitFailure();

}  // namespace talu::platform
