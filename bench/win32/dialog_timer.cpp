// Times one whole run of the Windows dialog for bench/run: starts the
// program, waits for its window, and reports when the first row appeared and
// when the run ended (the re-check button enabled again with all nine rows).
// Then it waits for one line on standard input, so that the caller can read
// the process's CPU time and memory from outside, and closes the window.
//
//   dialog_timer PROGRAM.exe
//
// Prints, one per line: "window_ms X" (the dialog exists), "first_row_ms X",
// "run_ms X" (all from just before the program was started), then "ended"
// and, after the window was closed, "exit_code N". Each line is flushed at
// once, so that the caller can look at the process at that moment.
// Exit status 0 when every step came through, 1 otherwise (with a line on
// standard error saying which step failed).
//
// The program's standard streams are this helper's, so that its diagnostic
// lines reach whoever started the helper.
#include <cstdio>
#include <string>

#include "platform/win32/windows_headers.h"

#include <commctrl.h>

namespace {

// Control ids of the main dialog: the re-check button and the result list.
constexpr int kRecheckButtonId = 1;
constexpr int kResultListId = 1000;
constexpr LRESULT kRowCount = 9;
// Until the first row, the list is asked often, so that the time is exact to
// about a millisecond; the few dozen questions cost the program nothing to
// speak of. After it, only the button's style is read, which Wine answers
// from its server without disturbing the program's threads, at a spacing that
// keeps the measured end within 2 ms.
constexpr DWORD kFirstRowPollMs = 1;
constexpr DWORD kRunEndPollMs = 2;
// Bounds: a whole run ends by its own time-outs well within these.
constexpr DWORD kWindowBoundMs = 20000;
constexpr DWORD kRunBoundMs = 120000;
constexpr DWORD kExitBoundMs = 30000;
// A message to the list that the dialog does not answer within this is
// treated as "not yet".
constexpr UINT kMessageBoundMs = 1000;

struct Clock {
  LARGE_INTEGER start{};
  LARGE_INTEGER frequency{};
  Clock() {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
  }
  double ElapsedMs() const {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
  }
};

struct WindowSearch {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id && GetDlgItem(window, kResultListId) != nullptr) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The program's main dialog: its top-level window that holds the list.
HWND FindDialog(DWORD process_id) {
  WindowSearch search{process_id, nullptr};
  EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The number of rows, or -1 while the dialog does not answer.
LRESULT RowCount(HWND dialog) {
  DWORD_PTR count = 0;
  if (SendMessageTimeoutW(GetDlgItem(dialog, kResultListId), LVM_GETITEMCOUNT, 0, 0,
                          SMTO_ABORTIFHUNG, kMessageBoundMs, &count) == 0) {
    return -1;
  }
  return static_cast<LRESULT>(count);
}

void Report(const char* name, double value) {
  std::printf("%s %.1f\n", name, value);
  std::fflush(stdout);
}

bool Fail(const char* step) {
  std::fprintf(stderr, "dialog_timer: %s\n", step);
  return false;
}

// Waits until predicate() holds, polling every poll_ms, for at most bound_ms.
template <typename Predicate>
bool WaitFor(const Clock& clock, DWORD poll_ms, DWORD bound_ms, Predicate predicate) {
  while (!predicate()) {
    if (clock.ElapsedMs() > bound_ms) return false;
    Sleep(poll_ms);
  }
  return true;
}

bool TimeOneRun(const std::wstring& program) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring command_line = L"\"" + program + L"\"";
  const Clock clock;
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return Fail("the program did not start");
  }
  CloseHandle(process.hThread);
  HWND dialog = nullptr;
  const bool timed =
      WaitFor(clock, kFirstRowPollMs, kWindowBoundMs, [&] {
        dialog = FindDialog(process.dwProcessId);
        return dialog != nullptr;
      }) &&
      (Report("window_ms", clock.ElapsedMs()), true) &&
      WaitFor(clock, kFirstRowPollMs, kWindowBoundMs, [&] { return RowCount(dialog) >= 1; }) &&
      (Report("first_row_ms", clock.ElapsedMs()), true) &&
      WaitFor(clock, kRunEndPollMs, kRunBoundMs, [&] {
        return IsWindowEnabled(GetDlgItem(dialog, kRecheckButtonId)) != FALSE &&
               RowCount(dialog) == kRowCount;
      });
  if (timed) {
    Report("run_ms", clock.ElapsedMs());
    std::printf("ended\n");
    std::fflush(stdout);
    // The caller reads what it needs from outside, then answers.
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr) Fail("no answer on standard input");
  } else {
    Fail(dialog == nullptr ? "no dialog with the result list" : "the run did not end in time");
  }
  if (dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
  DWORD exit_code = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, kExitBoundMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exit_code);
    std::printf("exit_code %lu\n", static_cast<unsigned long>(exit_code));
  } else {
    TerminateProcess(process.hProcess, 1);
    Fail("the program did not end after WM_CLOSE");
  }
  CloseHandle(process.hProcess);
  std::fflush(stdout);
  return timed && exit_code == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialog_timer PROGRAM.exe\n");
    return 2;
  }
  return TimeOneRun(argv[1]) ? 0 : 1;
}
