#include "platform/routes.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/adapters.h"

#include <wininet.h>

namespace talu::platform {

namespace win32 {

namespace {

// The texts of an IP_ADDR_STRING are NUL-terminated inside a fixed array;
// a text that fills it is taken as far as it goes.
std::string AddressText(const IP_ADDR_STRING& entry) {
  const char* text = entry.IpAddress.String;
  return std::string(text, strnlen(text, sizeof entry.IpAddress.String));
}

}  // namespace

LinkState LinkStateFromConnectedState(bool connected, unsigned long flags) {
  if (!connected) return {};
  return {(flags & INTERNET_CONNECTION_LAN) != 0, (flags & INTERNET_CONNECTION_MODEM) != 0};
}

std::vector<std::string> GatewayTextsFromAdapters(const IP_ADAPTER_INFO* adapters) {
  std::vector<std::string> gateways;
  for (const IP_ADAPTER_INFO* adapter = adapters; adapter; adapter = adapter->Next) {
    for (const IP_ADDR_STRING* entry = &adapter->GatewayList; entry; entry = entry->Next) {
      std::string text = AddressText(*entry);
      if (text.empty() || text == "0.0.0.0") continue;
      if (std::find(gateways.begin(), gateways.end(), text) == gateways.end()) {
        gateways.push_back(std::move(text));
      }
    }
  }
  return gateways;
}

}  // namespace win32

LinkState QueryLinkState() {
  DWORD flags = 0;
  const BOOL connected = InternetGetConnectedState(&flags, 0);
  return win32::LinkStateFromConnectedState(connected != FALSE, flags);
}

// Asks for the size first, then for the list in a buffer of that size from
// the process heap; any other answer means no gateways.
std::vector<std::string> DefaultGatewayTexts() {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return {};
  auto* adapters = static_cast<IP_ADAPTER_INFO*>(HeapAlloc(GetProcessHeap(), 0, size));
  if (!adapters) return {};
  std::vector<std::string> gateways;
  if (GetAdaptersInfo(adapters, &size) == ERROR_SUCCESS) {
    gateways = win32::GatewayTextsFromAdapters(adapters);
  }
  HeapFree(GetProcessHeap(), 0, adapters);
  return gateways;
}

}  // namespace talu::platform
