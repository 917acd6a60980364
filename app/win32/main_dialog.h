// The main window on Windows: dialog template 102 with the report list of the
// check runs and its two buttons, re-check and exit. The window thread is the
// checks' window thread: every table operation of a worker is carried over to
// it and done there as a list-view message to control 1000.
#pragma once

#include <memory>

#include "app/check_suite.h"
#include "app/win32/about_dialog.h"
#include "app/win32/list_view_table.h"
#include "checkrun/check_run.h"
#include "checkrun/serialized_table.h"
#include "checkrun/window_dispatcher.h"
#include "platform/win32/windows_headers.h"

namespace talu::win32app {

class CTaluNetworkCheckDlg {
 public:
  CTaluNetworkCheckDlg(HINSTANCE instance, const CheckSuite& suite);
  ~CTaluNetworkCheckDlg();  // runs the exit steps if no exit route has
  CTaluNetworkCheckDlg(const CTaluNetworkCheckDlg&) = delete;
  CTaluNetworkCheckDlg& operator=(const CTaluNetworkCheckDlg&) = delete;

  // Creates the window and runs its message loop until the exit path posts
  // the quit message; returns the quit message's code.
  int DoModal();
  void DestroyWindow();

 private:
  // The message map: each message to its handler.
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnInitDialog();
  // Returns false when the default handling is to have the command.
  bool OnSysCommand(WPARAM id);
  // Returns false when the default painting is to run.
  bool OnPaint();
  HICON OnQueryDragIcon() const { return m_hIcon; }
  void OnRecheck();
  // Every exit route ends here: hide at once, stop flag, wait for the
  // workers, end the modal loop.
  void OnExit();
  void OnClose() { OnExit(); }
  bool OnTimer(UINT_PTR timerId);
  void RunExitSteps();

  HINSTANCE m_instance;
  const CheckSuite m_suite;
  HWND m_hWnd = nullptr;
  HICON m_hIcon;
  ListViewResultTable m_windowTable;
  WindowDispatcher m_dispatcher;
  SerializedResultTable m_table;
  std::unique_ptr<CheckRunState> m_state;
  bool m_exited = false;
  bool m_exitStepsDone = false;
};

}  // namespace talu::win32app
