// Opening a web address the way the Internet check needs it: the request is
// sent and the response's status line arrives, and nothing more is read.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace talu::platform {

struct UrlOpenSettings {
  std::string agent;
  std::chrono::milliseconds connectTimeout;
  std::chrono::milliseconds totalTimeout;
};

// Breaks off an open that another thread has in progress, so that leaving the
// program never waits for a dead network's time-outs. Once aborted it stays
// aborted: every later open with it fails at once without a request.
class UrlOpenAbort {
 public:
  UrlOpenAbort() = default;
  UrlOpenAbort(const UrlOpenAbort&) = delete;
  UrlOpenAbort& operator=(const UrlOpenAbort&) = delete;

  // Any thread; returns without waiting for the open to end.
  void Abort() {
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    if (m_endRequest) m_endRequest();
  }
  bool Aborted() const { return m_aborted; }

  // The opener's side. While its request is in flight, endRequest is how
  // another thread breaks it off: it may only wake the opener (which then
  // sees Aborted), or close the request's handle outright (closing a WinINet
  // handle makes a blocked WinINet call return at once). It runs on the
  // aborting thread and must not block. Attach is false when the abort came
  // first: make no request then. Once Detach has returned, endRequest is not
  // called any more, so the opener may release what it uses.
  bool Attach(std::function<void()> endRequest) {
    std::lock_guard lock(m_mutex);
    if (m_aborted) return false;
    m_endRequest = std::move(endRequest);
    return true;
  }
  void Detach() {
    std::lock_guard lock(m_mutex);
    m_endRequest = nullptr;
  }

 private:
  std::mutex m_mutex;
  std::atomic<bool> m_aborted{false};
  std::function<void()> m_endRequest;
};

// True once a response has begun, whatever its status code; false when the
// address did not open in time or the open was aborted. Proxy settings come
// from the environment (http_proxy, no_proxy, ...); no cache answers.
bool OpenUrl(const std::string& url, const UrlOpenSettings& settings, UrlOpenAbort& abort);

}  // namespace talu::platform
