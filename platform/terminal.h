// The terminal as the text front-end needs it: the standard streams, keys
// one at a time, the width, waiting on several descriptors at once, and
// holding back what others write to standard error while a table is shown.
// Only the Linux terminal program uses it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace talu::platform {

inline constexpr int kNoDescriptor = -1;

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
int StandardInputDescriptor();

// Writes all of text to standard output; stops quietly when the terminal has
// gone, since nothing is left to show it to.
void WriteToStandardOutput(const std::string& text);
// Columns of the terminal on standard output, or fallback when it tells none.
int TerminalColumns(int fallback);

// Waits until descriptors become readable (kNoDescriptor entries are left
// out); timeoutMs < 0 waits without limit. ready[i] tells about descriptors[i].
void WaitReadableDescriptors(const int* descriptors, bool* ready, std::size_t count, int timeoutMs);
// Bytes that follow on the descriptor within the time.
bool InputFollowsWithin(int descriptor, int timeoutMs);
// Reads what is there; closed is set when the input has ended for good.
std::size_t ReadAvailable(int descriptor, char* bytes, std::size_t capacity, bool* closed);

// Standard input without line editing, echo or signal keys for as long as it
// lives (Ctrl+C then arrives as a key), when standard input is a terminal.
class RawKeyboard {
 public:
  RawKeyboard();
  ~RawKeyboard();
  RawKeyboard(const RawKeyboard&) = delete;
  RawKeyboard& operator=(const RawKeyboard&) = delete;
  // Back to the settings the user had; safe to call twice.
  void Restore();

 private:
  struct Saved;
  std::unique_ptr<Saved> m_saved;  // the terminal's settings as they were; none when not raw
};

// While it lives, lines written to standard error land in a buffer instead of
// the terminal (when standard error is one); Release writes them out. A
// thread keeps the pipe drained, so a writer never waits on it; past
// keptBytes the oldest go.
class StandardErrorHold {
 public:
  explicit StandardErrorHold(std::size_t keptBytes);
  ~StandardErrorHold();
  StandardErrorHold(const StandardErrorHold&) = delete;
  StandardErrorHold& operator=(const StandardErrorHold&) = delete;
  // Lets go of what was held so far: standard error moves to a new pipe, so
  // that nothing written before this point can reach what is held after it.
  // For a new run, once no writer of the earlier one writes any more.
  void StartOver();
  // Standard error goes to the terminal again, after what was held back.
  void Release();

 private:
  class Drain;
  bool HoldInNewPipe();

  std::size_t m_keptBytes;
  // Both set while standard error is held, neither otherwise.
  int m_savedStderr = kNoDescriptor;
  std::unique_ptr<Drain> m_drain;
};

}  // namespace talu::platform
