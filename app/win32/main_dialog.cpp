#include "app/win32/main_dialog.h"

#include <commctrl.h>

#include <thread>

#include "app/ui_texts.h"
#include "app/win32/resource.h"
#include "peerprobe/probe_packets.h"
#include "platform/win32/text.h"

namespace talu::win32app {

namespace {

// Carries a table operation from a check's thread to the window thread; its
// lParam owns a std::function<void()>.
constexpr UINT kRunOnWindowThread = WM_APP + 1;

// The column widths are pixels, not dialog units.
constexpr int kStepColumnPixels = 250;
constexpr int kResultColumnPixels = 200;

// The system's menu commands carry their own meaning in the low four bits, so
// the About entry's command is known by the rest.
constexpr WPARAM kSystemCommandMask = 0xFFF0;

void AddColumn(HWND list, int index, const char* heading, int widthPixels) {
  std::wstring text = platform::win32::WideFromUtf8(heading);
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = widthPixels;
  column.pszText = text.data();
  column.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

}  // namespace

CTaluNetworkCheckDlg::CTaluNetworkCheckDlg(HINSTANCE instance, const CheckSuite& suite)
    : m_instance(instance),
      m_suite(suite),
      m_hIcon(LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME))),
      // Table calls from the checks' threads are posted to the window and
      // waited for; the dispatcher drops them once exit has begun, so that a
      // worker never waits on a window thread that waits for it. m_hWnd is
      // set before the first run starts a thread and cleared only after exit
      // has waited for all of them. A call whose post fails waits until exit
      // lets it go.
      m_dispatcher(
          [this](std::function<void()> task) {
            auto* owned = new std::function<void()>(std::move(task));
            if (!PostMessageW(m_hWnd, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(owned))) {
              delete owned;
            }
          },
          std::this_thread::get_id()),
      m_table(m_windowTable, m_dispatcher),
      m_state(std::make_unique<CheckRunState>(m_table, suite.workers, MakeProbePacketTable())) {}

CTaluNetworkCheckDlg::~CTaluNetworkCheckDlg() {
  RunExitSteps();
  DestroyWindow();
}

int CTaluNetworkCheckDlg::DoModal() {
  if (!CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_TALUNETWORKCHECK_DIALOG), nullptr,
                          DialogProc, reinterpret_cast<LPARAM>(this))) {
    return -1;
  }
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(m_hWnd, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

void CTaluNetworkCheckDlg::DestroyWindow() {
  if (!m_hWnd) return;
  ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

INT_PTR CALLBACK CTaluNetworkCheckDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CTaluNetworkCheckDlg*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    dialog->m_hWnd = window;
    dialog->m_windowTable.Attach(window);
  }
  auto* dialog = reinterpret_cast<CTaluNetworkCheckDlg*>(GetWindowLongPtrW(window, DWLP_USER));
  return dialog ? dialog->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CTaluNetworkCheckDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam) ? TRUE : FALSE;
    case WM_PAINT:
      return OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      // One of the few messages whose answer a dialog returns directly.
      return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        OnRecheck();
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnExit();
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_TIMER:
      return OnTimer(wParam) ? TRUE : FALSE;
    case kRunOnWindowThread: {
      const std::unique_ptr<std::function<void()>> task(
          reinterpret_cast<std::function<void()>*>(lParam));
      (*task)();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL CTaluNetworkCheckDlg::OnInitDialog() {
  // The controls exist now: the template made them.
  if (const HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE)) {
    const wchar_t* text = nullptr;
    // With a zero length the string table hands out its own read-only copy.
    const int length = LoadStringW(m_instance, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
    if (length > 0) {
      const std::wstring entry(text, static_cast<std::size_t>(length));
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, entry.c_str());
    }
  }
  SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  const HWND list = GetDlgItem(m_hWnd, IDC_RESULT_LIST);
  // A mask of 0 sets every extended style: full-row selection and nothing else.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  AddColumn(list, 0, ui::kStepColumn, kStepColumnPixels);
  AddColumn(list, 1, ui::kResultColumn, kResultColumnPixels);

  if (m_suite.prepareOnOpen) m_suite.prepareOnOpen();
  // Disables re-check, then starts the sequencer.
  StartCheckRun(m_state.get(), false);
  return TRUE;
}

bool CTaluNetworkCheckDlg::OnSysCommand(WPARAM id) {
  if ((id & kSystemCommandMask) != IDM_ABOUTBOX) return false;
  CAboutDlg about(m_instance);
  about.DoModal(m_hWnd);
  return true;
}

bool CTaluNetworkCheckDlg::OnPaint() {
  if (!IsIconic(m_hWnd)) return false;
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(m_hWnd, &paint);
  SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int iconWidth = GetSystemMetrics(SM_CXICON);
  const int iconHeight = GetSystemMetrics(SM_CYICON);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  // Integer division truncates toward zero, also for a client area smaller
  // than the icon.
  const int x = (client.right - client.left - iconWidth + 1) / 2;
  const int y = (client.bottom - client.top - iconHeight + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hWnd, &paint);
  return true;
}

void CTaluNetworkCheckDlg::OnRecheck() {
  // A disabled button cannot be clicked, and Enter reaches only an enabled
  // default button; a message sent straight to the dialog is held to that too.
  if (m_exited || !IsWindowEnabled(GetDlgItem(m_hWnd, IDOK))) return;
  StartCheckRun(m_state.get(), true);
}

void CTaluNetworkCheckDlg::OnExit() {
  if (m_exited) return;
  m_exited = true;
  // An open About box needs nothing here: its modal loop ends on the quit
  // message and leaves it for ours.
  ShowWindow(m_hWnd, SW_HIDE);
  RunExitSteps();
  PostQuitMessage(0);
}

void CTaluNetworkCheckDlg::RunExitSteps() {
  if (m_exitStepsDone) return;
  m_exitStepsDone = true;
  // Workers waiting for the window thread are let go first: the window
  // thread is about to wait for them.
  m_dispatcher.RequestStop();
  StopChecksForExit(m_state.get());
  if (m_hWnd) {
    KillTimer(m_hWnd, kUpnpTimerId);
    KillTimer(m_hWnd, kNatTypeTimerId);
  }
}

bool CTaluNetworkCheckDlg::OnTimer(UINT_PTR timerId) {
  return talu::OnTimer(m_state.get(), static_cast<int>(timerId));
}

}  // namespace talu::win32app
