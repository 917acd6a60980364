// Another program started by a test, the way a user or a script starts it:
// standard input empty, standard output and standard error each on a pipe of
// their own, and an environment of the test's choosing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talu::platform::testing {

// How a child ended: it exited with a code, or a signal ended it.
struct ChildExit {
  int code = -1;   // the exit code; -1 when a signal ended it
  int signal = 0;  // the signal that ended it; 0 when it exited
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still running is killed and collected: a failed test leaves no
  // program behind.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program (a path, or a name looked up in PATH) with these
  // arguments and exactly this environment ("NAME=value" each). False when
  // it cannot be started; one start per object.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment);

  // Waits, at most the bound, until the child has ended and its output is in;
  // nothing on time-out.
  std::optional<ChildExit> WaitForExit(std::chrono::milliseconds bound);
  // Whether it has ended, without waiting for it.
  bool HasExited();

  // Ask the child to end, as the system's "terminate" and as Ctrl-C do.
  void Terminate();
  void Interrupt();

  // Everything the child wrote, complete once it has ended.
  const std::string& Output() const { return m_output; }
  const std::string& ErrorOutput() const { return m_errorOutput; }

 private:
  void Collect(int status);
  void Signal(int number);

  int m_pid = -1;
  std::optional<ChildExit> m_exit;
  // Each pipe is drained as the child writes, so that a chatty child never
  // stops on a full pipe while the test waits for it to end.
  std::thread m_outputReader;
  std::thread m_errorReader;
  std::string m_output;
  std::string m_errorOutput;
};

}  // namespace talu::platform::testing
