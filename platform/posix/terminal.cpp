#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace talu::platform {

namespace {

constexpr std::size_t kReadChunk = 256;

void WriteAll(int descriptor, const std::string& text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const ssize_t written = write(descriptor, text.data() + offset, text.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    offset += static_cast<std::size_t>(written);
  }
}

}  // namespace

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
int StandardInputDescriptor() { return STDIN_FILENO; }

void WriteToStandardOutput(const std::string& text) { WriteAll(STDOUT_FILENO, text); }

int TerminalColumns(int fallback) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return fallback;
}

void WaitReadableDescriptors(const int* descriptors, bool* ready, std::size_t count, int timeoutMs) {
  std::vector<pollfd> watched(count);
  for (std::size_t i = 0; i < count; ++i) {
    watched[i] = {descriptors[i], POLLIN, 0};  // poll ignores negative descriptors
    ready[i] = false;
  }
  if (poll(watched.data(), watched.size(), timeoutMs) <= 0) return;
  constexpr short kReadyEvents = POLLIN | POLLHUP | POLLERR;
  for (std::size_t i = 0; i < count; ++i) ready[i] = (watched[i].revents & kReadyEvents) != 0;
}

bool InputFollowsWithin(int descriptor, int timeoutMs) {
  pollfd watched{descriptor, POLLIN, 0};
  return poll(&watched, 1, timeoutMs) > 0;
}

std::size_t ReadAvailable(int descriptor, char* bytes, std::size_t capacity, bool* closed) {
  const ssize_t got = read(descriptor, bytes, capacity);
  if (got <= 0) {
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) *closed = true;
    return 0;
  }
  return static_cast<std::size_t>(got);
}

struct RawKeyboard::Saved {
  termios settings{};
};

RawKeyboard::RawKeyboard() {
  auto saved = std::make_unique<Saved>();
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved->settings) != 0) return;
  termios raw = saved->settings;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  m_saved = std::move(saved);
}

RawKeyboard::~RawKeyboard() { Restore(); }

void RawKeyboard::Restore() {
  if (!m_saved) return;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved->settings);
  m_saved.reset();
}

// Drains one pipe on a thread of its own, so that a writer never waits on
// it, and keeps the newest keptBytes of what came through.
class StandardErrorHold::Drain {
 public:
  // Takes the read end; the thread closes it once every write end is closed.
  Drain(int readEnd, std::size_t keptBytes)
      : m_keptBytes(keptBytes), m_thread([this, readEnd] { Collect(readEnd); }) {}
  ~Drain() {
    if (m_thread.joinable()) m_thread.join();
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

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
      if (m_text.size() > m_keptBytes) m_text.erase(0, m_text.size() - m_keptBytes);
    }
    close(readEnd);
  }

  const std::size_t m_keptBytes;
  std::string m_text;    // the thread's until it has been joined
  std::thread m_thread;  // last: it starts writing into m_text at once
};

StandardErrorHold::StandardErrorHold(std::size_t keptBytes) : m_keptBytes(keptBytes) {
  if (!isatty(STDERR_FILENO)) return;
  m_savedStderr = dup(STDERR_FILENO);
  if (m_savedStderr >= 0 && !HoldInNewPipe()) {
    close(m_savedStderr);
    m_savedStderr = kNoDescriptor;
  }
}

StandardErrorHold::~StandardErrorHold() { Release(); }

void StandardErrorHold::StartOver() {
  if (m_savedStderr < 0) return;
  std::unique_ptr<Drain> earlier = std::move(m_drain);
  if (!HoldInNewPipe()) {
    m_drain = std::move(earlier);  // still held, in the earlier pipe
    return;
  }
  earlier->Finish();  // standard error was its last write end: it ends at once
}

void StandardErrorHold::Release() {
  if (m_savedStderr < 0) return;
  dup2(m_savedStderr, STDERR_FILENO);  // closes the last write end: the drain sees its end
  WriteAll(m_savedStderr, m_drain->Finish());
  m_drain.reset();
  close(m_savedStderr);
  m_savedStderr = kNoDescriptor;
}

// Points standard error at a new pipe with a drain of its own; false (and
// standard error as it was) when either cannot be had.
bool StandardErrorHold::HoldInNewPipe() {
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::unique_ptr<Drain> drain;
  try {
    drain = std::make_unique<Drain>(ends[0], m_keptBytes);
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

}  // namespace talu::platform
