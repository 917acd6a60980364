// The table operations on the real list view of dialog template 102, made in
// this process (no display is needed: Wine's null graphics driver has windows,
// messages and timers all the same).
#include "app/win32/list_view_table.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "app/win32/resource.h"

namespace {

using talu::win32app::ListViewResultTable;

// Bounds a wait for a timer's tick; the period is 300 ms.
constexpr ULONGLONG kTickBoundMs = 5000;

INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class ListViewTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    m_dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TALUNETWORKCHECK_DIALOG),
                                  nullptr, PlainDialog, 0);
    ASSERT_NE(m_dialog, nullptr);
    m_list = GetDlgItem(m_dialog, IDC_RESULT_LIST);
    // Two columns, as the dialog adds them when it opens.
    for (int column = 0; column < 2; ++column) {
      LVCOLUMNW heading{};
      heading.mask = LVCF_WIDTH;
      heading.cx = 100;
      SendMessageW(m_list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&heading));
    }
    m_table.Attach(m_dialog);
  }
  void TearDown() override {
    if (m_dialog) DestroyWindow(m_dialog);
  }

  int RowCount() const { return static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0)); }
  std::wstring Cell(int row, int column) const {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // Pumps this thread's messages until a WM_TIMER for the dialog arrives;
  // returns its id, or 0 when none came within the bound.
  UINT_PTR NextTick(ULONGLONG boundMs) {
    const ULONGLONG end = GetTickCount64() + boundMs;
    MSG message{};
    while (GetTickCount64() < end) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_TIMER && message.hwnd == m_dialog) return message.wParam;
        DispatchMessageW(&message);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return 0;
  }

  HWND m_dialog = nullptr;
  HWND m_list = nullptr;
  ListViewResultTable m_table;
};

TEST_F(ListViewTableTest, RowsTakeTheirStepTextAndAnEmptyResult) {
  m_table.InsertRow(0, "检查网络...");
  m_table.InsertRow(1, "检测  BT  协议通讯...");
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Cell(0, 0), L"检查网络...");
  EXPECT_EQ(Cell(1, 0), L"检测  BT  协议通讯...");
  EXPECT_EQ(Cell(1, 1), L"");
  m_table.SetResultText(1, "正在检测.");
  EXPECT_EQ(Cell(1, 1), L"正在检测.");
  EXPECT_EQ(m_table.GetResultText(1), "正在检测.");
  EXPECT_EQ(Cell(1, 0), L"检测  BT  协议通讯...") << "the step text is left alone";
}

TEST_F(ListViewTableTest, ALongResultIsReadWhole) {
  m_table.InsertRow(0, "检测  P2P 协议通讯...");
  // Longer than the first read's buffer, and longer than twice that.
  std::string text;
  for (int i = 0; i < 50; ++i) text += "正常 HS 包";
  m_table.SetResultText(0, text);
  EXPECT_EQ(m_table.GetResultText(0), text);
}

TEST_F(ListViewTableTest, MissingRowsReadEmptyAndIgnoreWrites) {
  m_table.InsertRow(0, "检查网络...");
  m_table.SetResultText(0, "连接Internet成功");
  for (const int row : {-1, 1, 8}) {
    m_table.SetResultText(row, "正常");
    EXPECT_EQ(m_table.GetResultText(row), "") << row;
  }
  EXPECT_EQ(RowCount(), 1);
  EXPECT_EQ(m_table.GetResultText(0), "连接Internet成功");
  m_table.DeleteAllRows();
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(m_table.GetResultText(0), "");
}

TEST_F(ListViewTableTest, TheRecheckButtonIsControlOne) {
  const HWND recheck = GetDlgItem(m_dialog, IDOK);
  m_table.EnableRecheckButton(false);
  EXPECT_FALSE(IsWindowEnabled(recheck));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_dialog, IDCANCEL)));
  m_table.EnableRecheckButton(true);
  EXPECT_TRUE(IsWindowEnabled(recheck));
}

TEST_F(ListViewTableTest, TimersTickAsWindowMessagesUntilStopped) {
  m_table.StartTimer(2, std::chrono::milliseconds(300));
  EXPECT_EQ(NextTick(kTickBoundMs), 2u);
  m_table.StopTimer(2);
  // A tick already queued may still come once; none after that.
  NextTick(0);
  EXPECT_EQ(NextTick(1000), 0u);
}

}  // namespace
