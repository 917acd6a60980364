#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace talu::platform::testing {

namespace {

// How often a bounded wait looks whether the child has ended: small against
// any bound a test gives, large enough not to load the machine.
constexpr auto kExitPollPause = std::chrono::milliseconds(20);

// Pointers into the strings, ended by a null pointer, as exec wants them.
// Made before the child starts, so that it allocates nothing in between.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads the pipe's read end to its end of file, then closes it.
std::thread DrainInto(int descriptor, std::string* text) {
  return std::thread([descriptor, text] {
    char chunk[4096];
    for (;;) {
      const ssize_t got = read(descriptor, chunk, sizeof chunk);
      if (got > 0) {
        text->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    close(descriptor);
  });
}

struct Pipe {
  int read = -1;
  int write = -1;
};

// Both ends close on exec: the child gets only the copies it is handed as its
// standard output and error, and no other child inherits them, which would
// keep the reader from seeing the end of the output.
bool OpenPipe(Pipe* pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  *pipe = {ends[0], ends[1]};
  return true;
}

void ClosePipe(const Pipe& pipe) {
  if (pipe.read >= 0) close(pipe.read);
  if (pipe.write >= 0) close(pipe.write);
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  if (m_pid > 0 || m_exit) return false;
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentStrings = environment;
  const std::vector<char*> argv = NullTerminated(argumentStrings);
  const std::vector<char*> envp = NullTerminated(environmentStrings);

  Pipe output, errorOutput;
  if (!OpenPipe(&output) || !OpenPipe(&errorOutput)) {
    ClosePipe(output);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorOutput.write, STDERR_FILENO);
  pid_t pid = -1;
  // Without a slash the name is looked up in PATH, as a shell would.
  const bool searchPath = program.find('/') == std::string::npos;
  const int failed = searchPath
                         ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                         : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output.write);
  close(errorOutput.write);
  if (failed != 0) {
    close(output.read);
    close(errorOutput.read);
    return false;
  }
  m_pid = pid;
  m_outputReader = DrainInto(output.read, &m_output);
  m_errorReader = DrainInto(errorOutput.read, &m_errorOutput);
  return true;
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_exit) {
    Signal(SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    Collect(status);
  }
}

void ChildProcess::Collect(int status) {
  ChildExit exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  m_exit = exit;
  // The pipes reach their end once the child is gone (unless it handed them
  // on to a program that outlives it).
  if (m_outputReader.joinable()) m_outputReader.join();
  if (m_errorReader.joinable()) m_errorReader.join();
}

bool ChildProcess::HasExited() {
  if (m_exit) return true;
  if (m_pid <= 0) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
  Collect(status);
  return true;
}

std::optional<ChildExit> ChildProcess::WaitForExit(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!HasExited()) {
    if (m_pid <= 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(kExitPollPause);
  }
  return m_exit;
}

void ChildProcess::Signal(int number) {
  if (m_pid > 0 && !m_exit) kill(m_pid, number);
}

void ChildProcess::Terminate() { Signal(SIGTERM); }
void ChildProcess::Interrupt() { Signal(SIGINT); }

}  // namespace talu::platform::testing
