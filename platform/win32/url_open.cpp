#include "platform/url_open.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/thread_start.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_headers.h"

#include <wininet.h>

namespace talu::platform {

namespace {

// Handles of one request, released children first.
struct InternetHandles {
  HINTERNET internet = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  ~InternetHandles() {
    for (HINTERNET handle : {request, connection, internet}) {
      if (handle) InternetCloseHandle(handle);
    }
  }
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

// The client handle takes the system's proxy settings; the reload flag sends
// the request to the origin server past every cache. The request counts as
// opened once its response's headers have come; nothing of the body is read.
//
// The request is made in the steps that a one-call URL open takes inside,
// so that the time-outs can be set on the request itself: WinINet's own
// would let a dead network hold the check for minutes, and Wine takes no
// time-out from the client handle. The connect time-out bounds the
// connection, the receive and send time-outs the wait for the response.
bool OpenOnce(const UrlParts& parts, const std::wstring& agent, const UrlOpenSettings& settings) {
  InternetHandles handles;
  handles.internet = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!handles.internet) return false;
  SetTimeouts(handles.internet, settings);
  handles.connection = InternetConnectW(handles.internet, parts.host.c_str(), parts.port, nullptr,
                                        nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!handles.connection) return false;
  DWORD flags = INTERNET_FLAG_RELOAD;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  handles.request = HttpOpenRequestW(handles.connection, L"GET", parts.target.c_str(), nullptr,
                                     nullptr, nullptr, flags, 0);
  if (!handles.request) return false;
  SetTimeouts(handles.request, settings);
  return HttpSendRequestW(handles.request, nullptr, 0, nullptr, 0) != FALSE;
}

// What the caller and the thread that makes the request share; whichever
// leaves last frees it.
struct PendingOpen {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool opened = false;
};

}  // namespace

// Exit must not wait for a request on a dead network (UrlOpenAbort). A
// blocked WinINet call cannot be relied on to return when another thread
// closes its handle (Wine's does not), so the request runs on a thread of its
// own and an abort stops the wait for it: the caller returns at once, and the
// abandoned request ends by its own time-outs or with the process.
bool OpenUrl(const std::string& url, const UrlOpenSettings& settings, UrlOpenAbort& abort) {
  UrlParts parts;
  if (!CrackUrl(win32::WideFromUtf8(url), &parts)) return false;
  const std::wstring agent = win32::WideFromUtf8(settings.agent);
  const auto pending = std::make_shared<PendingOpen>();
  // The waiter looks at Aborted under the lock: taking it here first means
  // the wake-up cannot fall between its look and its wait.
  if (!abort.Attach([pending] {
        { std::lock_guard lock(pending->mutex); }
        pending->changed.notify_all();
      })) {
    return false;
  }
  struct DetachOnReturn {
    UrlOpenAbort& abort;
    ~DetachOnReturn() { abort.Detach(); }
  } const detach{abort};
  std::thread request = StartThread([pending, parts, agent, settings] {
    const bool opened = OpenOnce(parts, agent, settings);
    {
      std::lock_guard lock(pending->mutex);
      pending->finished = true;
      pending->opened = opened;
    }
    pending->changed.notify_all();
  });
  if (!request.joinable()) return false;
  request.detach();
  std::unique_lock lock(pending->mutex);
  pending->changed.wait(lock, [&] { return pending->finished || abort.Aborted(); });
  return pending->finished && pending->opened && !abort.Aborted();
}

}  // namespace talu::platform
