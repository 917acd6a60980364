#include "app/terminal_front_end.h"

#include <chrono>
#include <string>

#include "app/table_text.h"
#include "app/ui_texts.h"
#include "peerprobe/probe_packets.h"
#include "platform/terminal.h"

namespace talu {

namespace {

using namespace std::chrono_literals;
using platform::kNoDescriptor;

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

// Waits until one of the descriptors is readable (kNoDescriptor entries are
// ignored); timeoutMs < 0 waits without limit. Returns the readable flags.
struct Readable {
  bool input = false;
  bool change = false;
  bool signal = false;
};
Readable WaitForEvents(int input, int change, int signal, int timeoutMs) {
  const int descriptors[] = {input, change, signal};
  bool ready[3] = {};
  platform::WaitReadableDescriptors(descriptors, ready, 3, timeoutMs);
  return {ready[0], ready[1], ready[2]};
}

// The terminal as the live table needs it: keys one at a time without echo
// (Ctrl+C arrives as a key, so it exits through the same steps as q), and the
// alternate screen so that the user's scroll-back stays as it was.
class LiveTerminal {
 public:
  LiveTerminal() { platform::WriteToStandardOutput(kEnterAlternateScreen); }
  ~LiveTerminal() { Leave(); }
  LiveTerminal(const LiveTerminal&) = delete;
  LiveTerminal& operator=(const LiveTerminal&) = delete;

  void Draw(const std::vector<std::string>& lines) {
    std::string frame = kCursorHome;
    for (const std::string& line : lines) frame += kClearLine + line + "\r\n";
    frame += kClearToEnd;
    platform::WriteToStandardOutput(frame);
  }

  // Back to the screen the user had; safe to call twice.
  void Leave() {
    if (m_left) return;
    m_left = true;
    platform::WriteToStandardOutput(kLeaveAlternateScreen);
    m_keyboard.Restore();
  }

 private:
  platform::RawKeyboard m_keyboard;
  bool m_left = false;
};

enum class KeyAction { None, Recheck, Exit };

// Reads what the keyboard sent and tells what it asks for.
KeyAction ReadKeys(int input, bool* inputClosed) {
  char bytes[kReadChunk];
  const std::size_t got = platform::ReadAvailable(input, bytes, sizeof bytes, inputClosed);
  KeyAction action = KeyAction::None;
  for (std::size_t i = 0; i < got; ++i) {
    const char key = bytes[i];
    if (key == 'q' || key == 'Q' || key == kCtrlC) return KeyAction::Exit;
    if (key == '\r' || key == '\n') action = KeyAction::Recheck;
    if (key == kEscape) {
      const bool lastOfChunk = i + 1 == got;
      if (lastOfChunk && !platform::InputFollowsWithin(input, kEscapeSequenceGapMs)) {
        return KeyAction::Exit;
      }
      // The start of a key's sequence: the rest of it means nothing here.
      if (lastOfChunk) {
        bool closedMeanwhile = false;
        platform::ReadAvailable(input, bytes, sizeof bytes, &closedMeanwhile);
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

int RunPiped(const CheckSuite& suite, platform::ExitSignals& exitSignals) {
  platform::WakePipe changed;
  WindowlessCheckRun run(suite.workers, MakeProbePacketTable(),
                         [&changed](const WindowlessCheckRun::Snapshot&) { changed.Ring(); });
  WindowlessCheckRun::Snapshot snapshot = OpenRun(suite, run);
  while (!WindowlessCheckRun::RunHasEnded(snapshot)) {
    const Readable ready = WaitForEvents(kNoDescriptor, changed.ReadDescriptor(), exitSignals.ReadDescriptor(), -1);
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
  platform::WriteToStandardOutput(TabSeparatedRows(snapshot.rows));
  run.Exit();
  return 0;
}

// Enter: re-check, as the button does, and nothing while it is disabled.
// Only this thread disables re-check (by starting a run), so a run found
// finished here is still finished when the next one starts, and none of its
// checks writes any more: the diagnostics held so far are that run's, and go.
void Recheck(WindowlessCheckRun& run, platform::StandardErrorHold& diagnostics) {
  if (!run.Take().recheckEnabled) return;
  diagnostics.StartOver();
  run.Recheck();
}

int RunLive(const CheckSuite& suite, platform::ExitSignals& exitSignals) {
  platform::WakePipe changed;
  WindowlessCheckRun run(suite.workers, MakeProbePacketTable(),
                         [&changed](const WindowlessCheckRun::Snapshot&) { changed.Ring(); });
  LiveTerminal terminal;
  // The NAT detection's diagnostic lines would land inside the table.
  platform::StandardErrorHold diagnostics(kKeptDiagnosticBytes);
  WindowlessCheckRun::Snapshot snapshot = OpenRun(suite, run);
  terminal.Draw(LiveScreenLines(snapshot, platform::TerminalColumns(kAssumedTerminalWidth)));

  int input = platform::StandardInputDescriptor();
  bool exitRequested = false;
  while (!exitRequested) {
    const Readable ready =
        WaitForEvents(input, changed.ReadDescriptor(), exitSignals.ReadDescriptor(), -1);
    if (ready.signal && exitSignals.TakeSignal() != 0) exitRequested = true;
    if (ready.input) {
      bool inputClosed = false;
      const KeyAction action = ReadKeys(input, &inputClosed);
      if (inputClosed) input = kNoDescriptor;  // no keyboard: only a signal ends the program
      if (action == KeyAction::Exit) exitRequested = true;
      if (action == KeyAction::Recheck) Recheck(run, diagnostics);
    }
    if (ready.change || ready.input) {
      changed.Drain();
      snapshot = run.Take();
      terminal.Draw(LiveScreenLines(snapshot, platform::TerminalColumns(kAssumedTerminalWidth)));
    }
  }

  // The exit steps: the table goes at once, then the workers are waited for.
  // What it last showed stays on the user's screen, for a support request.
  terminal.Leave();
  diagnostics.Release();
  std::string lastTable;
  for (const std::string& line : BorderedTableLines(snapshot.rows)) lastTable += line + "\n";
  platform::WriteToStandardOutput(lastTable);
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

int RunTerminalFrontEnd(const CheckSuite& suite, platform::ExitSignals& exitSignals) {
  return platform::StandardOutputIsTerminal() ? RunLive(suite, exitSignals) : RunPiped(suite, exitSignals);
}

}  // namespace talu
