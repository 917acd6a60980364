#include "platform/single_instance.h"

#include "platform/win32/text.h"
#include "platform/win32/windows_headers.h"

namespace talu::platform {

namespace {

// Event names may not hold the path separators of a directory.
std::string EventNameFor(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  std::string folded = directory;
  for (char& c : folded) {
    if (c == '\\' || c == '/' || c == ':') c = '_';
  }
  return name + "@" + folded;
}

}  // namespace

std::string SingleInstanceMarker::DefaultPath(const std::string& name) { return name; }

SingleInstanceMarker::SingleInstanceMarker(const std::string& name)
    : SingleInstanceMarker(std::string(), name) {}

// Manual reset, initially signalled, default security, in the session's own
// namespace. The handle stays open for the life of the marker; the event goes
// when its last holder ends.
SingleInstanceMarker::SingleInstanceMarker(const std::string& directory, const std::string& name) {
  const std::wstring eventName = win32::WideFromUtf8(EventNameFor(directory, name));
  const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, eventName.c_str());
  const DWORD error = GetLastError();
  if (!event) {
    m_claim = Claim::NotDetected;
    return;
  }
  m_marker = reinterpret_cast<std::intptr_t>(event);
  m_claim = error == ERROR_ALREADY_EXISTS ? Claim::AlreadyRunning : Claim::First;
}

SingleInstanceMarker::~SingleInstanceMarker() {
  if (m_marker != -1) CloseHandle(reinterpret_cast<HANDLE>(m_marker));
}

}  // namespace talu::platform
