#include "platform/testing/process_resources.h"

#include "platform/win32/windows_headers.h"

namespace talu::platform::testing {

// Sockets are handles of the process too. Wine answers 0 whatever the
// process holds (and its own handles come and go as it caches them), so
// under Wine a leak check compares nothing: real Windows does the checking.
std::size_t OpenHandleCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return 0;
  return count;
}

// Releases the socket layer as often as it was started, so that the next
// socket fails with WSANOTINITIALISED; starts it as often again at the end.
NoSocketsToBeHad::NoSocketsToBeHad() {
  m_saved = 0;
  while (WSACleanup() == 0) ++m_saved;
  const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  m_ok = m_saved > 0 && probe == INVALID_SOCKET;
  if (probe != INVALID_SOCKET) closesocket(probe);
}

NoSocketsToBeHad::~NoSocketsToBeHad() {
  for (long i = 0; i < m_saved; ++i) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  }
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

NotASocket::NotASocket() {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event) m_handle = reinterpret_cast<Socket>(event);
}

NotASocket::~NotASocket() {
  if (m_handle != kInvalidSocket) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

}  // namespace talu::platform::testing
