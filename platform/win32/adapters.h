// What the Windows link-state and adapter queries report, read into the
// platform's own terms. Apart from the queries so that tests can feed them.
#pragma once

#include <string>
#include <vector>

#include "platform/routes.h"
#include "platform/win32/windows_headers.h"

#include <iphlpapi.h>

namespace talu::platform::win32 {

// The connected-state result and its flags: the LAN bit and the modem bit
// count, nothing else does.
LinkState LinkStateFromConnectedState(bool connected, unsigned long flags);

// Every adapter's gateway list (not its own addresses), each address once in
// the order met, never an empty text or 0.0.0.0.
std::vector<std::string> GatewayTextsFromAdapters(const IP_ADAPTER_INFO* adapters);

}  // namespace talu::platform::win32
