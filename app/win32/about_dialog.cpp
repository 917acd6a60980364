#include "app/win32/about_dialog.h"

#include "app/win32/resource.h"

namespace talu::win32app {

INT_PTR CAboutDlg::DoModal(HWND parent) {
  return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), parent, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void CAboutDlg::Close() {
  if (m_hWnd) EndDialog(m_hWnd, IDCANCEL);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      reinterpret_cast<CAboutDlg*>(lParam)->m_hWnd = window;
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return TRUE;
    case WM_COMMAND:
      // OK, Enter, Escape and the close box.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        if (auto* about = reinterpret_cast<CAboutDlg*>(GetWindowLongPtrW(window, DWLP_USER))) {
          about->m_hWnd = nullptr;
        }
        EndDialog(window, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace talu::win32app
