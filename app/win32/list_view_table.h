// The window-side ResultTable of the Windows dialog: the report list view
// (control 1000), the re-check button (control 1) and the dialog's own
// timers. Every call must come on the window thread; the checks reach it
// through a SerializedResultTable.
#pragma once

#include "checkrun/result_table.h"
#include "platform/win32/windows_headers.h"

namespace talu::win32app {

class ListViewResultTable final : public ResultTable {
 public:
  // dialog: the main dialog window, owner of the controls and the timers;
  // given once the window exists, before any run starts.
  void Attach(HWND dialog) { m_dialog = dialog; }

  void InsertRow(int row, const std::string& stepText) override;
  void SetResultText(int row, const std::string& text) override;
  std::string GetResultText(int row) override;
  void DeleteAllRows() override;
  void EnableRecheckButton(bool enabled) override;
  void StartTimer(int timerId, std::chrono::milliseconds period) override;
  void StopTimer(int timerId) override;

 private:
  HWND List() const;
  HWND m_dialog = nullptr;
};

}  // namespace talu::win32app
