#include "app/win32/about_dialog.h"

#include "app/win32/resource.h"

namespace talu::win32app {

INT_PTR CAboutDlg::DoModal(HWND parent) {
  return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), parent, DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // OK, Enter, Escape and the close box.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace talu::win32app
