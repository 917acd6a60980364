#include "app/win32/list_view_table.h"

#include <commctrl.h>

#include <vector>

#include "app/win32/resource.h"
#include "platform/win32/text.h"

namespace talu::win32app {

namespace {

constexpr int kStepColumn = 0;
constexpr int kResultColumn = 1;
// The first read of a result cell; results are short, and a longer one makes
// the buffer grow until it fits.
constexpr int kFirstTextCapacity = 64;

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

}  // namespace

HWND ListViewResultTable::List() const { return GetDlgItem(m_dialog, IDC_RESULT_LIST); }

void ListViewResultTable::InsertRow(int row, const std::string& stepText) {
  std::wstring text = WideFromUtf8(stepText);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = kStepColumn;
  item.pszText = text.data();
  SendMessageW(List(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ListViewResultTable::SetResultText(int row, const std::string& text) {
  std::wstring wide = WideFromUtf8(text);
  LVITEMW item{};
  item.iSubItem = kResultColumn;
  item.pszText = wide.data();
  // The list view ignores an item that does not exist.
  SendMessageW(List(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string ListViewResultTable::GetResultText(int row) {
  const HWND list = List();
  if (row < 0 || row >= static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0))) return {};
  std::vector<wchar_t> buffer(kFirstTextCapacity);
  for (;;) {
    LVITEMW item{};
    item.iSubItem = kResultColumn;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const auto length = static_cast<std::size_t>(
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    // A text that filled the buffer may have been cut: read it again, larger.
    if (length + 1 < buffer.size()) return Utf8FromWide(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

void ListViewResultTable::DeleteAllRows() { SendMessageW(List(), LVM_DELETEALLITEMS, 0, 0); }

void ListViewResultTable::EnableRecheckButton(bool enabled) {
  EnableWindow(GetDlgItem(m_dialog, IDOK), enabled ? TRUE : FALSE);
}

void ListViewResultTable::StartTimer(int timerId, std::chrono::milliseconds period) {
  // No callback: the ticks arrive as WM_TIMER. Setting a running timer again
  // starts its period afresh.
  SetTimer(m_dialog, static_cast<UINT_PTR>(timerId), static_cast<UINT>(period.count()), nullptr);
}

void ListViewResultTable::StopTimer(int timerId) { KillTimer(m_dialog, static_cast<UINT_PTR>(timerId)); }

}  // namespace talu::win32app
