#include "app/terminal_front_end.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "app/table_text.h"
#include "app/ui_texts.h"

namespace talu {

namespace {

using namespace std::chrono_literals;

// An Escape key arrives alone; the keys that send sequences starting with
// Escape (arrows, function keys) send the rest within a few milliseconds.
constexpr int kEscapeSequenceGapMs = 50;
// Diagnostics of one run held back while the table is shown; past this, the
// oldest go.
constexpr std::size_t kKeptDiagnosticBytes = 1 << 20;
constexpr std::size_t kReadChunk = 256;
// Used when the terminal does not tell its width.
constexpr int kAssumedTerminalWidth = 80;

constexpr char kEscape = '\x1b';
constexpr char kCtrlC = '\x03';
constexpr const char* kEnterAlternateScreen = "\x1b[?1049h\x1b[?25l";
constexpr const char* kLeaveAlternateScreen = "\x1b[?25h\x1b[?1049l";
constexpr const char* kCursorHome = "\x1b[H";
constexpr const char* kClearLine = "\x1b[2K";
constexpr const char* kClearToEnd = "\x1b[J";

constexpr const char* kKeysWithRecheck = "Enter: 重新检测    q / Esc: 退出";
constexpr const char* kKeysWithoutRecheck = "q / Esc: 退出";

void WriteAll(int descriptor, const std::string& text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const ssize_t written = write(descriptor, text.data() + offset, text.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the terminal has gone: nothing left to show
    offset += static_cast<std::size_t>(written);
  }
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kAssumedTerminalWidth;
}

// Waits until one of the descriptors is readable (-1 entries are ignored);
// timeoutMs < 0 waits without limit. Returns the readable flags.
struct Readable {
  bool input = false;
  bool change = false;
  bool signal = false;
};
Readable WaitForEvents(int input, int change, int signal, int timeoutMs) {
  pollfd fds[] = {{input, POLLIN, 0}, {change, POLLIN, 0}, {signal, POLLIN, 0}};
  if (poll(fds, 3, timeoutMs) <= 0) return {};
  constexpr short kReadyEvents = POLLIN | POLLHUP | POLLERR;
  return {(fds[0].revents & kReadyEvents) != 0, (fds[1].revents & kReadyEvents) != 0,
          (fds[2].revents & kReadyEvents) != 0};
}

bool InputFollowsWithin(int descriptor, int timeoutMs) {
  pollfd fd{descriptor, POLLIN, 0};
  return poll(&fd, 1, timeoutMs) > 0;
}

// The terminal as the live table needs it: keys one at a time without echo
// (Ctrl+C arrives as a key, so it exits through the same steps as q), and the
// alternate screen so that the user's scroll-back stays as it was.
class LiveTerminal {
 public:
  LiveTerminal() {
    m_rawInput = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0;
    if (m_rawInput) {
      termios raw = m_saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
      raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    }
    WriteAll(STDOUT_FILENO, kEnterAlternateScreen);
  }
  ~LiveTerminal() { Leave(); }
  LiveTerminal(const LiveTerminal&) = delete;
  LiveTerminal& operator=(const LiveTerminal&) = delete;

  void Draw(const std::vector<std::string>& lines) {
    std::string frame = kCursorHome;
    for (const std::string& line : lines) frame += kClearLine + line + "\r\n";
    frame += kClearToEnd;
    WriteAll(STDOUT_FILENO, frame);
  }

  // Back to the screen the user had; safe to call twice.
  void Leave() {
    if (m_left) return;
    m_left = true;
    WriteAll(STDOUT_FILENO, kLeaveAlternateScreen);
    if (m_rawInput) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
  }

 private:
  termios m_saved{};
  bool m_rawInput = false;
  bool m_left = false;
};

// Drains one pipe on a thread of its own, so that a writer never waits on
// it, and keeps the newest kKeptDiagnosticBytes of what came through.
class PipeDrain {
 public:
  // Takes the read end; the thread closes it once every write end is closed.
  explicit PipeDrain(int readEnd) : m_thread([this, readEnd] { Collect(readEnd); }) {}
  ~PipeDrain() {
    if (m_thread.joinable()) m_thread.join();
  }
  PipeDrain(const PipeDrain&) = delete;
  PipeDrain& operator=(const PipeDrain&) = delete;

  // Returns once the write ends are closed and the pipe is empty.
  std::string Finish() {
    m_thread.join();
    return std::move(m_text);
  }

 private:
  void Collect(int readEnd) {
    char chunk[kReadChunk];
    for (;;) {
      const ssize_t got = read(readEnd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      m_text.append(chunk, static_cast<std::size_t>(got));
      if (m_text.size() > kKeptDiagnosticBytes) {
        m_text.erase(0, m_text.size() - kKeptDiagnosticBytes);
      }
    }
    close(readEnd);
  }

  std::string m_text;    // the thread's until it has been joined
  std::thread m_thread;  // after m_text: it starts writing there at once
};

// While the table is on the screen, lines written to standard error (the NAT
// detection's diagnostics) would land inside it. When standard error is the
// terminal, they are collected meanwhile and written out once the table is
// gone. Only the lines of the run on the screen are kept: a re-check lets
// the earlier run's go, so that a session of many runs holds one run's
// lines, not all of them.
class DiagnosticsHold {
 public:
  DiagnosticsHold() {
    if (!isatty(STDERR_FILENO)) return;
    m_savedStderr = dup(STDERR_FILENO);
    if (m_savedStderr >= 0 && !HoldInNewPipe()) {
      close(m_savedStderr);
      m_savedStderr = -1;
    }
  }
  ~DiagnosticsHold() { Release(); }
  DiagnosticsHold(const DiagnosticsHold&) = delete;
  DiagnosticsHold& operator=(const DiagnosticsHold&) = delete;

  // A new run is about to start and no check of the earlier one writes any
  // more: what it wrote is let go. Standard error moves to a new pipe, so
  // that nothing written before this point can reach the new run's lines.
  void StartNewRun() {
    if (m_savedStderr < 0) return;
    std::unique_ptr<PipeDrain> earlier = std::move(m_drain);
    if (!HoldInNewPipe()) {
      m_drain = std::move(earlier);  // still held, in the earlier pipe
      return;
    }
    earlier->Finish();  // standard error was its last write end: it ends at once
  }

  // Standard error goes to the terminal again, after what was held back.
  void Release() {
    if (m_savedStderr < 0) return;
    dup2(m_savedStderr, STDERR_FILENO);  // closes the last write end: the drain sees its end
    WriteAll(m_savedStderr, m_drain->Finish());
    m_drain.reset();
    close(m_savedStderr);
    m_savedStderr = -1;
  }

 private:
  // Points standard error at a new pipe with a drain of its own; false (and
  // standard error as it was) when either cannot be had.
  bool HoldInNewPipe() {
    int ends[2];
    if (pipe(ends) != 0) return false;
    std::unique_ptr<PipeDrain> drain;
    try {
      drain = std::make_unique<PipeDrain>(ends[0]);
    } catch (const std::system_error&) {
      close(ends[0]);
      close(ends[1]);
      return false;
    }
    const bool redirected = dup2(ends[1], STDERR_FILENO) >= 0;
    close(ends[1]);
    if (!redirected) {
      drain->Finish();
      return false;
    }
    m_drain = std::move(drain);
    return true;
  }

  // Both set while standard error is held, neither otherwise.
  int m_savedStderr = -1;
  std::unique_ptr<PipeDrain> m_drain;
};

enum class KeyAction { None, Recheck, Exit };

// Reads what the keyboard sent and tells what it asks for.
KeyAction ReadKeys(int input, bool* inputClosed) {
  char bytes[kReadChunk];
  const ssize_t got = read(input, bytes, sizeof bytes);
  if (got <= 0) {
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) *inputClosed = true;
    return KeyAction::None;
  }
  KeyAction action = KeyAction::None;
  for (ssize_t i = 0; i < got; ++i) {
    const char key = bytes[i];
    if (key == 'q' || key == 'Q' || key == kCtrlC) return KeyAction::Exit;
    if (key == '\r' || key == '\n') action = KeyAction::Recheck;
    if (key == kEscape) {
      const bool lastOfChunk = i + 1 == got;
      if (lastOfChunk && !InputFollowsWithin(input, kEscapeSequenceGapMs)) return KeyAction::Exit;
      // The start of a key's sequence: the rest of it means nothing here.
      if (lastOfChunk) {
        [[maybe_unused]] const ssize_t rest = read(input, bytes, sizeof bytes);
      }
      break;
    }
  }
  return action;
}

WindowlessCheckRun::Snapshot OpenRun(const CheckSuite& suite, WindowlessCheckRun& run) {
  if (suite.prepareOnOpen) suite.prepareOnOpen();
  run.Open();
  return run.Take();
}

int RunPiped(const CheckSuite& suite, ExitSignals& exitSignals) {
  WakePipe changed;
  WindowlessCheckRun run(suite.workers, MakeProbePacketTable(),
                         [&changed](const WindowlessCheckRun::Snapshot&) { changed.Ring(); });
  WindowlessCheckRun::Snapshot snapshot = OpenRun(suite, run);
  while (!WindowlessCheckRun::RunHasEnded(snapshot)) {
    const Readable ready = WaitForEvents(-1, changed.ReadDescriptor(), exitSignals.ReadDescriptor(), -1);
    if (ready.signal) {
      const int signalNumber = exitSignals.TakeSignal();
      if (signalNumber != 0) {
        // Stopped before the run ended: no table, and a status that says so.
        run.Exit();
        constexpr int kKilledBySignalBase = 128;
        return kKilledBySignalBase + signalNumber;
      }
    }
    changed.Drain();
    snapshot = run.Take();
  }
  WriteAll(STDOUT_FILENO, TabSeparatedRows(snapshot.rows));
  run.Exit();
  return 0;
}

// Enter: re-check, as the button does, and nothing while it is disabled.
// Only this thread disables re-check (by starting a run), so a run found
// finished here is still finished when the next one starts, and none of its
// checks writes any more.
void Recheck(WindowlessCheckRun& run, DiagnosticsHold& diagnostics) {
  if (!run.Take().recheckEnabled) return;
  diagnostics.StartNewRun();
  run.Recheck();
}

int RunLive(const CheckSuite& suite, ExitSignals& exitSignals) {
  WakePipe changed;
  WindowlessCheckRun run(suite.workers, MakeProbePacketTable(),
                         [&changed](const WindowlessCheckRun::Snapshot&) { changed.Ring(); });
  LiveTerminal terminal;
  DiagnosticsHold diagnostics;
  WindowlessCheckRun::Snapshot snapshot = OpenRun(suite, run);
  terminal.Draw(LiveScreenLines(snapshot, TerminalWidth()));

  int input = STDIN_FILENO;
  bool exitRequested = false;
  while (!exitRequested) {
    const Readable ready =
        WaitForEvents(input, changed.ReadDescriptor(), exitSignals.ReadDescriptor(), -1);
    if (ready.signal && exitSignals.TakeSignal() != 0) exitRequested = true;
    if (ready.input) {
      bool inputClosed = false;
      const KeyAction action = ReadKeys(input, &inputClosed);
      if (inputClosed) input = -1;  // no keyboard: only a signal ends the program
      if (action == KeyAction::Exit) exitRequested = true;
      if (action == KeyAction::Recheck) Recheck(run, diagnostics);
    }
    if (ready.change || ready.input) {
      changed.Drain();
      snapshot = run.Take();
      terminal.Draw(LiveScreenLines(snapshot, TerminalWidth()));
    }
  }

  // The exit steps: the table goes at once, then the workers are waited for.
  // What it last showed stays on the user's screen, for a support request.
  terminal.Leave();
  diagnostics.Release();
  std::string lastTable;
  for (const std::string& line : BorderedTableLines(snapshot.rows)) lastTable += line + "\n";
  WriteAll(STDOUT_FILENO, lastTable);
  run.Exit();
  return 0;
}

}  // namespace

std::vector<std::string> LiveScreenLines(const WindowlessCheckRun::Snapshot& snapshot,
                                         int maxWidth) {
  std::vector<std::string> lines{ui::kMainTitle};
  for (std::string& line : BorderedTableLines(snapshot.rows)) lines.push_back(std::move(line));
  lines.push_back(snapshot.recheckEnabled ? kKeysWithRecheck : kKeysWithoutRecheck);
  for (std::string& line : lines) line = TruncateToWidth(line, maxWidth);
  return lines;
}

int RunTerminalFrontEnd(const CheckSuite& suite, ExitSignals& exitSignals) {
  return isatty(STDOUT_FILENO) ? RunLive(suite, exitSignals) : RunPiped(suite, exitSignals);
}

}  // namespace talu
