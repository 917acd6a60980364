// The About box, on dialog template 100: the icon, the program's name and
// version, one line of notice, and OK. It has no state of its own.
#pragma once

#include "platform/win32/windows_headers.h"

namespace talu::win32app {

class CAboutDlg {
 public:
  explicit CAboutDlg(HINSTANCE instance) : m_instance(instance) {}

  // Shows the box modally over parent; returns once it is closed.
  INT_PTR DoModal(HWND parent);

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE m_instance;
};

}  // namespace talu::win32app
