#include "app/application.h"

#include <cstdlib>

#include "app/terminal_front_end.h"
#include "platform/exit_signals.h"
#include "platform/malloc_arenas.h"
#include "platform/single_instance.h"
#include "platform/socket.h"
#include "platform/utf8_locale.h"

namespace talu {

namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] != '\0';
}

}  // namespace

bool CTaluNetworkCheckApp::HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

int CTaluNetworkCheckApp::InitInstance(const char* programName) {
  // Before any thread: a re-check's new threads then reuse what the last
  // run freed instead of spreading over arenas of their own.
  platform::UseOneMallocArena();
  platform::UseUtf8Locale();
  // Started before the single-instance marker and released after the front
  // end has waited for the checks, as the checks need it in between.
  const platform::SocketLayer socketLayer;
  // Held until the process ends, whichever way it ends.
  static platform::SingleInstanceMarker marker(kSingleInstanceName);
  if (marker.Result() == platform::SingleInstanceMarker::Claim::AlreadyRunning) return 0;
  if (HasDisplay() && m_runWindow) return m_runWindow(m_suite, programName);
  platform::ExitSignals exitSignals;
  return RunTerminalFrontEnd(m_suite, exitSignals);
}

}  // namespace talu
