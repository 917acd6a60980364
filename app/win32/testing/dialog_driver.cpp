// dialog_driver: drives the Windows dialog from outside, as a user would, for
// the tests under Wine. It finds the window by its title and talks to it with
// window and list-view messages; the list view's texts are read across the
// process boundary through memory allocated in the dialog's process.
// Build it for the same processor as the program it drives (the list view's
// item structure holds pointers).
//
//   dialog_driver COMMAND [--title TEXT] [--timeout-ms N] [options]
//
// --title defaults to the main window's title "Talu网络环境检测 2.0" (for the
// about commands to the About box's); only visible windows count, so a
// command waits until the dialog has shown itself after its initialisation;
// --timeout-ms (default 10000) bounds every wait. Output is UTF-8 with LF line
// ends. Exit status: 0 done, 1 not found or timed out, 2 bad command line.
//
//   wait-window                  waits until a visible window with the title exists
//   wait-gone                    waits until no visible window with the title exists
//   rows [--wait-enabled 1]      prints every row as "step<TAB>result"; with
//        [--wait-ended 1]        --wait-enabled 1 first waits until the re-check
//        [--wait-rows N]         button (control 1) is enabled, with --wait-ended 1
//                                until the run has ended either way (re-check
//                                enabled, or row 0 alone reading "连接Internet失败"),
//                                with --wait-rows until at least N rows exist
//   headers                      prints the column headings as "text<TAB>width"
//   button --id N                prints "enabled" or "disabled" for control N
//   wait-button --id N --state enabled|disabled
//   click --id N                 clicks control N (BM_CLICK, posted)
//   close                        posts WM_CLOSE (the title bar's close button)
//   syscommand --id N            posts WM_SYSCOMMAND N (16: About, 61536: Close)
//   key --vk N [--alt 1]         posts key N down and up to the window with the
//                                focus (27: Escape, 13: Enter, 115 with --alt: Alt+F4)
//   watch --row R --ms N         reads row R's result every 10 ms for N ms and
//                                prints each text that differs from the last one
//   about                        waits for the About box ("关于 TaluNetworkCheck")
//                                and prints "class<TAB>id<TAB>text" per control
//                                (its title first, class #32770; "(icon)" for an icon)
//   about-close                  clicks the About box's OK button
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "app/win32/resource.h"

#include <commctrl.h>

namespace {

constexpr const wchar_t* kMainTitle = L"Talu网络环境检测 2.0";
constexpr const wchar_t* kAboutTitle = L"关于 TaluNetworkCheck";
constexpr const wchar_t* kDialogClass = L"#32770";
constexpr const wchar_t* kInternetFailed = L"连接Internet失败";
constexpr int kListId = IDC_RESULT_LIST;
constexpr int kRecheckId = IDOK;  // control 1 of the template: re-check
constexpr DWORD kDefaultTimeoutMs = 10000;
// Between two looks while waiting for something to happen.
constexpr DWORD kPollMs = 10;
// One message to a busy dialog; its window thread may be in the exit wait.
constexpr UINT kMessageTimeoutMs = 2000;
constexpr int kTextCapacity = 1024;

using Options = std::map<std::wstring, std::wstring>;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// Straight to the handle: the exact bytes, with no CR that the C runtime's
// text mode would put before each LF.
void PrintLine(const std::wstring& line) {
  const std::string bytes = Utf8(line) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

std::wstring Option(const Options& options, const wchar_t* name, const wchar_t* fallback) {
  const auto found = options.find(name);
  return found == options.end() ? fallback : found->second;
}

long NumberOption(const Options& options, const wchar_t* name, long fallback) {
  const auto found = options.find(name);
  return found == options.end() ? fallback : std::wcstol(found->second.c_str(), nullptr, 0);
}

std::wstring WindowText(HWND window) {
  wchar_t text[kTextCapacity] = {};
  GetWindowTextW(window, text, kTextCapacity);
  return text;
}

struct Search {
  const std::wstring* title;
  bool visibleOnly;
  HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wcscmp(className, kDialogClass) != 0) return TRUE;
  if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
  if (WindowText(window) != *search->title) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindDialog(const std::wstring& title, bool visibleOnly) {
  Search search{&title, visibleOnly, nullptr};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

template <typename Condition>
bool WaitFor(DWORD timeoutMs, Condition condition) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

// Memory in the dialog's process for one list-view item and its text.
class RemoteItem {
 public:
  explicit RemoteItem(HWND list) {
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (m_process) {
      m_memory = static_cast<char*>(VirtualAllocEx(m_process, nullptr, kSize, MEM_COMMIT | MEM_RESERVE,
                                                    PAGE_READWRITE));
    }
  }
  ~RemoteItem() {
    if (m_memory) VirtualFreeEx(m_process, m_memory, 0, MEM_RELEASE);
    if (m_process) CloseHandle(m_process);
  }
  RemoteItem(const RemoteItem&) = delete;
  RemoteItem& operator=(const RemoteItem&) = delete;
  bool Usable() const { return m_memory != nullptr; }

  // The text of one cell, or false when the dialog did not answer.
  bool ItemText(HWND list, int row, int column, std::wstring* text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<LPWSTR>(m_memory + sizeof(LVITEMW));
    item.cchTextMax = kTextCapacity;
    return Exchange(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), &item, sizeof item, text);
  }

  // A column's heading and width.
  bool ColumnText(HWND list, int column, std::wstring* text, int* width) {
    LVCOLUMNW heading{};
    heading.mask = LVCF_TEXT | LVCF_WIDTH;
    heading.pszText = reinterpret_cast<LPWSTR>(m_memory + sizeof(LVCOLUMNW));
    heading.cchTextMax = kTextCapacity;
    if (!Exchange(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), &heading, sizeof heading, text)) return false;
    SIZE_T read = 0;
    if (!ReadProcessMemory(m_process, m_memory, &heading, sizeof heading, &read)) return false;
    *width = heading.cx;
    return true;
  }

 private:
  static constexpr SIZE_T kSize = 4096 + kTextCapacity * sizeof(wchar_t);

  // Writes the structure, sends the message, and reads back the text that
  // follows the structure in the remote block.
  bool Exchange(HWND list, UINT message, WPARAM wParam, const void* structure, SIZE_T size, std::wstring* text) {
    const wchar_t empty = L'\0';
    SIZE_T written = 0;
    if (!WriteProcessMemory(m_process, m_memory, structure, size, &written)) return false;
    if (!WriteProcessMemory(m_process, m_memory + size, &empty, sizeof empty, &written)) return false;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(list, message, wParam, reinterpret_cast<LPARAM>(m_memory), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &result)) {
      return false;
    }
    std::vector<wchar_t> buffer(kTextCapacity + 1, L'\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(m_process, m_memory + size, buffer.data(), kTextCapacity * sizeof(wchar_t), &read)) {
      return false;
    }
    *text = buffer.data();
    return true;
  }

  HANDLE m_process = nullptr;
  char* m_memory = nullptr;
};

int RowCount(HWND list) {
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &count)) return -1;
  return static_cast<int>(count);
}

// A failed Internet check ends the run with row 0 alone and re-check disabled.
bool EndedAtRowZero(HWND list) {
  if (RowCount(list) != 1) return false;
  RemoteItem remote(list);
  std::wstring result;
  return remote.Usable() && remote.ItemText(list, 0, 1, &result) && result == kInternetFailed &&
         RowCount(list) == 1;
}

bool ControlEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

int Rows(HWND dialog, const Options& options, DWORD timeoutMs) {
  const HWND list = GetDlgItem(dialog, kListId);
  if (NumberOption(options, L"--wait-enabled", 0) != 0 &&
      !WaitFor(timeoutMs, [&] { return ControlEnabled(dialog, kRecheckId); })) {
    std::fprintf(stderr, "dialog_driver: the re-check button stayed disabled\n");
    return 1;
  }
  if (NumberOption(options, L"--wait-ended", 0) != 0 &&
      !WaitFor(timeoutMs, [&] { return ControlEnabled(dialog, kRecheckId) || EndedAtRowZero(list); })) {
    std::fprintf(stderr, "dialog_driver: the run did not end\n");
    return 1;
  }
  const long wantedRows = NumberOption(options, L"--wait-rows", 0);
  if (!WaitFor(timeoutMs, [&] { return RowCount(list) >= wantedRows; })) {
    std::fprintf(stderr, "dialog_driver: fewer than %ld rows\n", wantedRows);
    return 1;
  }
  RemoteItem remote(list);
  if (!remote.Usable()) return 1;
  const int count = RowCount(list);
  for (int row = 0; row < count; ++row) {
    std::wstring step, result;
    if (!remote.ItemText(list, row, 0, &step) || !remote.ItemText(list, row, 1, &result)) return 1;
    PrintLine(step + L"\t" + result);
  }
  return 0;
}

int Headers(HWND dialog) {
  const HWND list = GetDlgItem(dialog, kListId);
  RemoteItem remote(list);
  if (!remote.Usable()) return 1;
  for (int column = 0; column < 2; ++column) {
    std::wstring text;
    int width = 0;
    if (!remote.ColumnText(list, column, &text, &width)) return 1;
    PrintLine(text + L"\t" + std::to_wstring(width));
  }
  return 0;
}

int Watch(HWND dialog, const Options& options) {
  const HWND list = GetDlgItem(dialog, kListId);
  const int row = static_cast<int>(NumberOption(options, L"--row", 0));
  const DWORD duration = static_cast<DWORD>(NumberOption(options, L"--ms", 1000));
  RemoteItem remote(list);
  if (!remote.Usable()) return 1;
  std::wstring last;
  bool first = true;
  WaitFor(duration, [&] {
    std::wstring text;
    if (RowCount(list) > row && remote.ItemText(list, row, 1, &text) && (first || text != last)) {
      PrintLine(text);
      last = text;
      first = false;
    }
    return false;
  });
  return 0;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  wchar_t className[64] = {};
  GetClassNameW(control, className, 64);
  // An icon's text is the resource's number, not a text.
  const bool icon = (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                    std::wcscmp(className, L"Static") == 0;
  PrintLine(std::wstring(className) + L"\t" + std::to_wstring(GetDlgCtrlID(control)) + L"\t" +
            (icon ? L"(icon)" : WindowText(control)));
  return TRUE;
}

void PostKey(HWND dialog, UINT key, bool alt) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  HWND target = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : dialog;
  // Bit 29: the Alt key is down (a system key).
  constexpr LPARAM kAltDown = 1 << 29;
  constexpr LPARAM kKeyUpBits = static_cast<LPARAM>(0xC0000001u);
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
  PostMessageW(target, down, key, 1 | (alt ? kAltDown : 0));
  PostMessageW(target, up, key, kKeyUpBits | (alt ? kAltDown : 0));
}

int Usage() {
  std::fprintf(stderr, "usage: dialog_driver COMMAND [--title TEXT] [--timeout-ms N] [options]; "
                       "the commands are listed at the top of dialog_driver.cpp\n");
  return 2;
}

int Run(const std::wstring& command, const Options& options) {
  const std::wstring title = Option(options, L"--title", command.rfind(L"about", 0) == 0 ? kAboutTitle : kMainTitle);
  const DWORD timeoutMs = static_cast<DWORD>(NumberOption(options, L"--timeout-ms", kDefaultTimeoutMs));
  if (command == L"wait-gone") {
    return WaitFor(timeoutMs, [&] { return FindDialog(title, true) == nullptr; }) ? 0 : 1;
  }
  // Only a visible window: the dialog shows itself once its initialisation
  // (controls, columns, the first run started) is done.
  HWND dialog = nullptr;
  if (!WaitFor(timeoutMs, [&] { return (dialog = FindDialog(title, true)) != nullptr; })) {
    std::fprintf(stderr, "dialog_driver: no window \"%s\"\n", Utf8(title).c_str());
    return 1;
  }
  const int id = static_cast<int>(NumberOption(options, L"--id", 0));
  if (command == L"wait-window") return 0;
  if (command == L"rows") return Rows(dialog, options, timeoutMs);
  if (command == L"headers") return Headers(dialog);
  if (command == L"watch") return Watch(dialog, options);
  if (command == L"button") {
    PrintLine(ControlEnabled(dialog, id) ? L"enabled" : L"disabled");
    return 0;
  }
  if (command == L"wait-button") {
    const bool wanted = Option(options, L"--state", L"enabled") == L"enabled";
    return WaitFor(timeoutMs, [&] { return ControlEnabled(dialog, id) == wanted; }) ? 0 : 1;
  }
  if (command == L"click") return PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0) ? 0 : 1;
  if (command == L"close") return PostMessageW(dialog, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == L"syscommand") return PostMessageW(dialog, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0) ? 0 : 1;
  if (command == L"key") {
    PostKey(dialog, static_cast<UINT>(NumberOption(options, L"--vk", 0)), NumberOption(options, L"--alt", 0) != 0);
    return 0;
  }
  if (command == L"about") {
    PrintLine(L"#32770\t0\t" + WindowText(dialog));
    EnumChildWindows(dialog, PrintControl, 0);
    return 0;
  }
  if (command == L"about-close") return PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0) ? 0 : 1;
  return Usage();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  Options options;
  for (int i = 2; i < argc; ++i) {
    if (i + 1 >= argc || std::wcsncmp(argv[i], L"--", 2) != 0) return Usage();
    options[argv[i]] = argv[i + 1];
    ++i;
  }
  return Run(argv[1], options);
}
