#include "platform/url_open.h"

#include <mutex>

#include "platform/win32/text.h"
#include "platform/win32/windows_headers.h"

#include <wininet.h>

namespace talu::platform {

namespace {

// Handles of one request, released children first. Exit may close them from
// another thread while a call on them blocks: closing a WinINet handle makes
// the blocked call return at once. Whoever closes a handle clears it, under
// the lock, so that no handle is closed twice.
class InternetHandles {
 public:
  ~InternetHandles() { CloseAll(); }
  // False, with the handle closed, once the request has been broken off.
  bool Keep(HINTERNET* slot, HINTERNET handle) {
    std::lock_guard lock(m_mutex);
    if (m_brokenOff) {
      InternetCloseHandle(handle);
      return false;
    }
    *slot = handle;
    return true;
  }
  void BreakOff() {
    std::lock_guard lock(m_mutex);
    m_brokenOff = true;
    CloseAllLocked();
  }
  HINTERNET internet = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

 private:
  void CloseAll() {
    std::lock_guard lock(m_mutex);
    CloseAllLocked();
  }
  void CloseAllLocked() {
    for (HINTERNET* handle : {&request, &connection, &internet}) {
      if (*handle) InternetCloseHandle(*handle);
      *handle = nullptr;
    }
  }
  std::mutex m_mutex;
  bool m_brokenOff = false;
};

struct UrlParts {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  std::wstring target;  // path and query
  bool secure = false;
};

bool CrackUrl(const std::wstring& url, UrlParts* parts) {
  URL_COMPONENTSW components{};
  components.dwStructSize = sizeof components;
  // Non-zero lengths ask for pointers into the URL itself.
  components.dwSchemeLength = 1;
  components.dwHostNameLength = 1;
  components.dwUrlPathLength = 1;
  components.dwExtraInfoLength = 1;
  if (!InternetCrackUrlW(url.c_str(), 0, 0, &components) || !components.lpszHostName) return false;
  parts->host.assign(components.lpszHostName, components.dwHostNameLength);
  parts->port = components.nPort;
  if (components.lpszUrlPath) parts->target.assign(components.lpszUrlPath, components.dwUrlPathLength);
  if (components.lpszExtraInfo) {
    parts->target.append(components.lpszExtraInfo, components.dwExtraInfoLength);
  }
  if (parts->target.empty()) parts->target = L"/";
  parts->secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

void SetTimeoutOption(HINTERNET handle, DWORD option, std::chrono::milliseconds timeout) {
  DWORD milliseconds = static_cast<DWORD>(timeout.count());
  InternetSetOptionW(handle, option, &milliseconds, sizeof milliseconds);
}

void SetTimeouts(HINTERNET handle, const UrlOpenSettings& settings) {
  SetTimeoutOption(handle, INTERNET_OPTION_CONNECT_TIMEOUT, settings.connectTimeout);
  SetTimeoutOption(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, settings.totalTimeout);
  SetTimeoutOption(handle, INTERNET_OPTION_SEND_TIMEOUT, settings.totalTimeout);
}

}  // namespace

// The client handle takes the system's proxy settings; the reload flag sends
// the request to the origin server past every cache. The request counts as
// opened once its response's headers have come; nothing of the body is read.
//
// The request is made in the steps that a one-call URL open takes inside,
// so that the time-outs can be set on the request itself: WinINet's own
// would let a dead network hold the check for minutes, and Wine takes no
// time-out from the client handle. The connect time-out bounds the
// connection, the receive and send time-outs the wait for the response.
// Exit breaks the request off by closing its handles (UrlOpenAbort).
bool OpenUrl(const std::string& url, const UrlOpenSettings& settings, UrlOpenAbort& abort) {
  UrlParts parts;
  if (!CrackUrl(win32::WideFromUtf8(url), &parts)) return false;
  const std::wstring agent = win32::WideFromUtf8(settings.agent);
  InternetHandles handles;
  if (!abort.Attach([&handles] { handles.BreakOff(); })) return false;
  struct DetachOnReturn {
    UrlOpenAbort& abort;
    ~DetachOnReturn() { abort.Detach(); }
  } const detach{abort};
  const HINTERNET internet =
      InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!internet || !handles.Keep(&handles.internet, internet)) return false;
  SetTimeouts(internet, settings);
  const HINTERNET connection = InternetConnectW(internet, parts.host.c_str(), parts.port, nullptr,
                                                nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection || !handles.Keep(&handles.connection, connection)) return false;
  DWORD flags = INTERNET_FLAG_RELOAD;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  const HINTERNET request = HttpOpenRequestW(connection, L"GET", parts.target.c_str(), nullptr,
                                             nullptr, nullptr, flags, 0);
  if (!request || !handles.Keep(&handles.request, request)) return false;
  SetTimeouts(request, settings);
  return HttpSendRequestW(request, nullptr, 0, nullptr, 0) != FALSE && !abort.Aborted();
}

}  // namespace talu::platform
