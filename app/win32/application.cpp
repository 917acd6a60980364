#include "app/win32/application.h"

#include <commctrl.h>

#include <optional>

#include "app/win32/main_dialog.h"
#include "platform/single_instance.h"
#include "platform/socket.h"

namespace talu::win32app {

namespace {

// The list view, tree view, bars, tabs, up-down, progress, hot key and
// animation classes, in the structure's first (8-byte) form.
constexpr DWORD kCommonControlClasses = ICC_WIN95_CLASSES;
constexpr DWORD kCommonControlsStructureSize = 8;

}  // namespace

bool CTaluNetworkCheckApp::InitInstance(HINSTANCE instance) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = kCommonControlsStructureSize;
  controls.dwICC = kCommonControlClasses;
  InitCommonControlsEx(&controls);

  // Version 2.2; a failed start is not looked at: the checks that need
  // sockets then report their own failures in their rows.
  std::optional<platform::SocketLayer> socketLayer;
  socketLayer.emplace();

  // Held until the process ends: only then may another copy start.
  static platform::SingleInstanceMarker marker(kSingleInstanceEventName);
  if (marker.Result() == platform::SingleInstanceMarker::Claim::AlreadyRunning) return false;

  CTaluNetworkCheckDlg dialog(instance, m_suite);
  dialog.DoModal();
  // The exit path has waited for every worker: no socket is in use now.
  socketLayer.reset();
  dialog.DestroyWindow();
  return false;
}

}  // namespace talu::win32app
