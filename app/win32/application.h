// The application frame on Windows: common controls, the socket layer, one
// copy per session, and the main dialog run modally.
#pragma once

#include "app/check_suite.h"
#include "platform/win32/windows_headers.h"

namespace talu::win32app {

// The single-instance event; a second copy finds it and ends at once.
inline constexpr const char* kSingleInstanceEventName = "TALU_NETWORK_CHECK_2.0";

class CTaluNetworkCheckApp {
 public:
  explicit CTaluNetworkCheckApp(const CheckSuite& suite) : m_suite(suite) {}

  // Start-up, the dialog and shutdown. Returns false in every case: there is
  // no message loop of the application's own to run afterwards.
  bool InitInstance(HINSTANCE instance);

 private:
  const CheckSuite m_suite;
};

}  // namespace talu::win32app
