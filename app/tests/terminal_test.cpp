// The test twin of the program as a user runs it without a display: live in
// tmux, piped into another program, and twice at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/process_environment.h"
#include "platform/testing/temporary_directory.h"
#include "responders/tcp_test_server.h"

namespace {

using namespace std::chrono_literals;
using talu::platform::testing::ChildExit;
using talu::platform::testing::ChildProcess;

constexpr const char* kTwin = TALU_FAKES_BINARY;
// Generous bounds on waits for the twin; nothing here measures speed.
constexpr auto kWaitBound = 20s;
constexpr auto kPollPause = 50ms;
// Exit while row 0's page request waits for an answer: generous for a loaded
// machine, yet far inside the Internet check's own 15 s time-out, so that
// only a request broken off at exit ends the program within it.
constexpr auto kExitDuringInternetCheckBound = 5s;

// Polls, bounded, until the condition holds.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds bound = kWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return true;
}

const char* const kWholeLanRun =
    "检查网络...\t连接Internet成功\n"
    "检查UPnP映射...\tUPnp映射成功\n"
    "检测网络类型...\t网络类型为:1\n"
    "检查与Talu调度通信...\t正常\n"
    "跳过与缓存调度检测...\t\n"
    "检查与高速调度通信...\t正常\n"
    "检测  P2P 协议通讯...\t正常\n"
    "检测  BT  协议通讯...\t正常\n"
    "检测 Http 协议通讯...\t正常\n";

// The environment of a user without a display, with a runtime directory of
// the test's own (so that parallel tests do not share a single-instance marker).
std::vector<std::string> NoDisplayEnvironment(const std::string& runtimeDirectory,
                                              const std::vector<std::string>& extra) {
  std::vector<std::string> variables;
  // A variable given in extra replaces the inherited one: with both, the
  // program would read whichever comes first.
  const auto givenInExtra = [&extra](const std::string& name) {
    return std::any_of(extra.begin(), extra.end(), [&name](const std::string& variable) {
      return variable.rfind(name + "=", 0) == 0;
    });
  };
  for (const std::string& variable : talu::platform::testing::CurrentEnvironment()) {
    const std::string name = variable.substr(0, variable.find('='));
    if (givenInExtra(name)) continue;
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XDG_RUNTIME_DIR" ||
        name == "LC_ALL" || name == "LANG" || name.rfind("LC_", 0) == 0 || name.rfind("TMUX", 0) == 0) {
      continue;
    }
    variables.push_back(variable);
  }
  variables.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory);
  for (const std::string& variable : extra) variables.push_back(variable);
  return variables;
}

// The twin with standard output and standard error on pipes.
class PipedTwin : public ChildProcess {
 public:
  PipedTwin(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    Start(kTwin, arguments, environment);
  }
};

class TwinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(runtimeDirectory.empty()); }
  const talu::platform::testing::TemporaryDirectory runtime{"talu-app-test-"};
  const std::string runtimeDirectory = runtime.path().string();
};

using PipedOutputTest = TwinTest;

TEST_F(PipedOutputTest, PrintsTheFinishedTableOnceAsTabSeparatedLines) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string expected;
  };
  const std::string modemRun = std::string(kWholeLanRun).replace(
      std::string(kWholeLanRun).find("检查UPnP映射...\tUPnp映射成功"),
      std::strlen("检查UPnP映射...\tUPnp映射成功"), "跳过UPnP映射检查\t");
  const Case cases[] = {
      {"a whole run", {"--scenario=lan", "--worker-ms=200"}, {}, kWholeLanRun},
      {"no Internet: row 0 alone", {"--scenario=offline"}, {}, "检查网络...\t连接Internet失败\n"},
      {"a modem link", {"--scenario=modem"}, {}, modemRun},
      // Not a UTF-8 locale: the texts come out in UTF-8 all the same.
      {"a C locale", {"--scenario=lan"}, {"LANG=C"}, kWholeLanRun},
      {"a Latin-1 locale", {"--scenario=lan"}, {"LC_ALL=en_US.ISO-8859-1"}, kWholeLanRun},
  };
  for (const Case& c : cases) {
    PipedTwin twin(c.arguments, NoDisplayEnvironment(runtimeDirectory, c.environment));
    const std::optional<ChildExit> exit = twin.WaitForExit(kWaitBound);
    ASSERT_TRUE(exit) << c.what;
    EXPECT_EQ(exit->code, 0) << c.what;
    EXPECT_EQ(twin.Output(), c.expected) << c.what;
  }
}

TEST_F(PipedOutputTest, DiagnosticsStayOnStandardError) {
  PipedTwin twin({"--diagnostic=nat: test diagnostic"}, NoDisplayEnvironment(runtimeDirectory, {}));
  ASSERT_TRUE(twin.WaitForExit(kWaitBound));
  EXPECT_EQ(twin.Output(), kWholeLanRun);
  EXPECT_EQ(twin.ErrorOutput(), "nat: test diagnostic\n");
}

TEST_F(PipedOutputTest, ASignalBeforeTheEndRunsTheExitStepsAndPrintsNoTable) {
  struct Case {
    const char* what;
    void (ChildProcess::*send)();
    int signalNumber;  // the exit code is 128 and its number, as a shell reports it
  } const cases[] = {
      {"terminate", &ChildProcess::Terminate, SIGTERM},
      {"interrupt", &ChildProcess::Interrupt, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedTwin twin({"--worker-ms=1500"}, NoDisplayEnvironment(runtimeDirectory, {}));
    std::this_thread::sleep_for(300ms);
    (twin.*c.send)();
    const std::optional<ChildExit> exit = twin.WaitForExit(kWaitBound);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 128 + c.signalNumber);
    EXPECT_EQ(twin.Output(), "");
  }
}

// The twin's window without a display server.
std::vector<std::string> OffscreenWindowEnvironment() {
  std::vector<std::string> variables = {"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"};
#ifdef TALU_WINDOW_TSAN_OPTIONS
  variables.push_back("TSAN_OPTIONS=" TALU_WINDOW_TSAN_OPTIONS);
#endif
  return variables;
}

// Exit while row 0's page request waits for an answer that never comes: the
// request is broken off and the program ends at once, in the window as piped.
TEST_F(TwinTest, ExitDuringTheInternetCheckEndsTheProgramAtOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    int exitCode;
  } const cases[] = {
      {"piped", {}, 128 + SIGTERM},
      {"the window", OffscreenWindowEnvironment(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    talu::responders::UnansweringHttpServer page;
    ASSERT_TRUE(page.ok());
    PipedTwin twin({"--reachability-url=" + page.Url()},
                   NoDisplayEnvironment(runtimeDirectory, c.environment));
    ASSERT_TRUE(Eventually([&] { return page.RequestReceived(); }))
        << "no page request; the program wrote: " << (twin.HasExited() ? twin.ErrorOutput() : "(still running)");
    twin.Terminate();
    const std::optional<ChildExit> exit = twin.WaitForExit(kExitDuringInternetCheckBound);
    ASSERT_TRUE(exit) << "still running after the exit";
    EXPECT_EQ(exit->code, c.exitCode);
    EXPECT_EQ(twin.Output(), "");
  }
}

using SingleInstanceProcessTest = TwinTest;

TEST_F(SingleInstanceProcessTest, ASecondCopyEndsAtOnceSilentlyAndALaterOneRuns) {
  const auto environment = NoDisplayEnvironment(runtimeDirectory, {});
  PipedTwin first({"--worker-ms=3000"}, environment);
  // The first copy holds the marker once it writes its first row; give it a
  // moment to start.
  std::this_thread::sleep_for(500ms);
  PipedTwin second({"--worker-ms=0"}, environment);
  const std::optional<ChildExit> secondExit = second.WaitForExit(kWaitBound);
  ASSERT_TRUE(secondExit);
  EXPECT_FALSE(first.HasExited()) << "the second copy should end while the first runs";
  EXPECT_EQ(secondExit->code, 0);
  EXPECT_EQ(second.Output(), "");
  EXPECT_EQ(second.ErrorOutput(), "");

  ASSERT_TRUE(first.WaitForExit(kWaitBound));
  EXPECT_EQ(first.Output(), kWholeLanRun);
  PipedTwin later({}, environment);
  ASSERT_TRUE(later.WaitForExit(kWaitBound));
  EXPECT_EQ(later.Output(), kWholeLanRun);
}

// What a command wrote, standard output then standard error, and its exit
// code (-1 when it could not be started or did not end in time).
struct CommandResult {
  int code = -1;
  std::string output;
};

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& arguments) {
  ChildProcess command;
  if (!command.Start(program, arguments, talu::platform::testing::CurrentEnvironment())) return {};
  const std::optional<ChildExit> exit = command.WaitForExit(kWaitBound);
  return {exit ? exit->code : -1, command.Output() + command.ErrorOutput()};
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A tmux server of the test's own, with one pane running the twin. A small
// script runs it and keeps its exit status, which tmux itself does not always
// learn before it marks the pane dead.
class TmuxPane {
 public:
  TmuxPane(const std::string& directory, const std::vector<std::string>& environment,
           const std::string& twinArguments) {
    const std::string name = directory + "/pane-" + std::to_string(++s_panes);
    m_socket = name + ".sock";
    m_statusFile = name + ".status";
    const std::string config = name + ".conf";
    const std::string script = name + ".sh";
    std::ofstream(config) << "set -g remain-on-exit on\nset -g status off\n";
    std::ofstream runner(script);
    runner << "env -i";
    for (const std::string& variable : environment) runner << " '" << variable << "'";
    runner << " " << kTwin << " " << twinArguments << "\necho $? > '" << m_statusFile << "'\n";
    runner.close();
    Tmux({"-f", config, "new-session", "-d", "-x", "100", "-y", "30", "-s", "twin", "sh " + script});
  }
  std::string Tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-u", "-S", m_socket});
    return RunCommand("tmux", arguments).output;
  }
  std::string Screen() const { return Tmux({"capture-pane", "-p", "-t", "twin"}); }
  // The screen and what scrolled off it.
  std::string ScreenAndHistory() const { return Tmux({"capture-pane", "-p", "-S", "-", "-t", "twin"}); }
  void SendKeys(const std::string& key) const { Tmux({"send-keys", "-t", "twin", key}); }
  bool Dead() const { return Tmux({"display-message", "-p", "-t", "twin", "#{pane_dead}"}) == "1\n"; }
  // The twin's exit status once the pane is dead.
  std::string ExitStatus() const {
    std::ifstream file(m_statusFile);
    std::string status;
    std::getline(file, status);
    return status;
  }
  // The twin itself: the one child of the pane's shell.
  std::string TwinPid() const {
    const std::string shell = FirstLine(Tmux({"display-message", "-p", "-t", "twin", "#{pane_pid}"}));
    return FirstLine(RunCommand("pgrep", {"-P", shell}).output);
  }

  // Waits, bounded, until the screen satisfies the predicate; returns the
  // last screen seen.
  template <typename Predicate>
  std::string WaitForScreen(Predicate predicate, bool* satisfied) const {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    std::string screen;
    while (std::chrono::steady_clock::now() < deadline) {
      screen = Screen();
      if (predicate(screen)) {
        *satisfied = true;
        return screen;
      }
      std::this_thread::sleep_for(kPollPause);
    }
    *satisfied = false;
    return screen;
  }
  bool WaitUntilDead(std::chrono::milliseconds bound = kWaitBound) const {
    return Eventually([this] { return Dead(); }, bound);
  }

 private:
  // A server of its own per pane: a new one on the socket of one that is
  // still shutting down could meet the old one.
  static inline int s_panes = 0;
  std::string m_socket;
  std::string m_statusFile;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Terminal columns of the border characters on a line, by the C library's
// own character widths (independent of the program's).
std::vector<int> BorderColumns(const std::string& line) {
  std::vector<int> columns;
  std::mbstate_t state{};
  int column = 0;
  for (std::size_t offset = 0; offset < line.size();) {
    wchar_t character;
    const std::size_t length = std::mbrtowc(&character, line.data() + offset, line.size() - offset, &state);
    if (length == 0 || length > line.size()) return {};
    if (character == L'|' || character == L'+') columns.push_back(column);
    const int width = wcwidth(character);
    column += width > 0 ? width : 0;
    offset += length;
  }
  return columns;
}

// Every line of the table has its borders at the same columns: three of them.
::testing::AssertionResult TableIsAligned(const std::string& screen) {
  std::vector<int> expected;
  int tableLines = 0;
  for (const std::string& line : Lines(screen)) {
    if (line.empty() || (line[0] != '|' && line[0] != '+')) continue;
    const std::vector<int> columns = BorderColumns(line);
    if (expected.empty()) expected = columns;
    if (columns != expected || columns.size() != 3) {
      return ::testing::AssertionFailure() << "misaligned line: " << line << "\n" << screen;
    }
    ++tableLines;
  }
  if (tableLines < 5) return ::testing::AssertionFailure() << "no table:\n" << screen;
  return ::testing::AssertionSuccess();
}

class LiveTableTest : public TwinTest {
 protected:
  void SetUp() override {
    TwinTest::SetUp();
    if (RunCommand("tmux", {"-V"}).code != 0) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  // A plain environment: no display, and no locale, so that the program's
  // own UTF-8 fallback is what the table relies on.
  std::vector<std::string> Environment() const {
    return {"PATH=/usr/bin:/bin", "TERM=tmux-256color", "XDG_RUNTIME_DIR=" + runtimeDirectory};
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool RunFinished(const std::string& screen) {
  return Contains(screen, "Enter: 重新检测") && Contains(screen, "检测 Http 协议通讯...");
}

TEST_F(LiveTableTest, TheTableStaysAlignedWhileItFillsAndEnterRunsItAgain) {
  TmuxPane pane(runtimeDirectory, Environment(), "--worker-ms=1500");
  bool ok = false;
  std::string screen = pane.WaitForScreen(
      [](const std::string& s) { return Contains(s, "检测 Http 协议通讯...") && Contains(s, "正在检测."); }, &ok);
  ASSERT_TRUE(ok) << screen;
  EXPECT_TRUE(TableIsAligned(screen));
  EXPECT_TRUE(Contains(screen, "Talu网络环境检测 2.0"));
  EXPECT_FALSE(Contains(screen, "重新检测")) << "re-check offered during the run";

  // Enter during the run changes nothing.
  pane.SendKeys("Enter");
  screen = pane.WaitForScreen(RunFinished, &ok);
  ASSERT_TRUE(ok) << screen;
  EXPECT_TRUE(TableIsAligned(screen));
  EXPECT_TRUE(Contains(screen, "UPnp映射成功"));
  EXPECT_FALSE(Contains(screen, "正在检测"));

  pane.SendKeys("Enter");
  screen = pane.WaitForScreen([](const std::string& s) { return Contains(s, "正在检测."); }, &ok);
  ASSERT_TRUE(ok) << "Enter did not start a new run:\n" << screen;
  EXPECT_TRUE(TableIsAligned(screen));
  screen = pane.WaitForScreen(RunFinished, &ok);
  ASSERT_TRUE(ok) << screen;

  pane.SendKeys("q");
  ASSERT_TRUE(pane.WaitUntilDead());
  EXPECT_EQ(pane.ExitStatus(), "0");
  // The last table stays on the normal screen after the exit.
  screen = pane.Screen();
  EXPECT_TRUE(TableIsAligned(screen)) << screen;
  EXPECT_TRUE(Contains(screen, "网络类型为:1"));
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return Lines(text.str());
}

long CountStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TEST_F(LiveTableTest, EveryExitKeyEndsTheProgramAfterItsWorkers) {
  constexpr long kWorkers = 7;
  for (const char* key : {"q", "Escape", "C-c"}) {
    SCOPED_TRACE(key);
    // The fakes and the program write what they do to a trace of their own.
    const std::string trace = runtimeDirectory + "/trace-" + key;
    TmuxPane pane(runtimeDirectory, Environment(), "--worker-ms=2000 --trace=" + trace);
    bool ok = false;
    const std::string screen =
        pane.WaitForScreen([](const std::string& s) { return Contains(s, "正在检测."); }, &ok);
    ASSERT_TRUE(ok) << screen;
    // The key comes while every worker runs, so a program that did not wait
    // for them would end before they do.
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (CountStartingWith(FileLines(trace), "start ") < kWorkers &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kPollPause);
    }
    const std::vector<std::string> beforeKey = FileLines(trace);
    ASSERT_EQ(CountStartingWith(beforeKey, "start "), kWorkers);
    ASSERT_EQ(CountStartingWith(beforeKey, "end "), 0) << "the workers ended before the key";

    pane.SendKeys(key);
    ASSERT_TRUE(pane.WaitUntilDead());
    EXPECT_EQ(pane.ExitStatus(), "0");
    const std::vector<std::string> lines = FileLines(trace);
    EXPECT_EQ(CountStartingWith(lines, "end "), kWorkers);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit") << "the exit steps ended before the workers";
  }
}

TEST_F(LiveTableTest, QuittingDuringTheInternetCheckEndsTheProgramAtOnce) {
  talu::responders::UnansweringHttpServer page;
  ASSERT_TRUE(page.ok());
  TmuxPane pane(runtimeDirectory, Environment(), "--reachability-url=" + page.Url());
  ASSERT_TRUE(Eventually([&] { return page.RequestReceived(); }));
  bool ok = false;
  const std::string screen =
      pane.WaitForScreen([](const std::string& s) { return Contains(s, "检查网络..."); }, &ok);
  ASSERT_TRUE(ok) << screen;
  pane.SendKeys("q");
  ASSERT_TRUE(pane.WaitUntilDead(kExitDuringInternetCheckBound));
  EXPECT_EQ(pane.ExitStatus(), "0");
}

TEST_F(LiveTableTest, ArrowKeysDoNotCountAsEscape) {
  TmuxPane pane(runtimeDirectory, Environment(), "--worker-ms=300");
  bool ok = false;
  pane.WaitForScreen(RunFinished, &ok);
  ASSERT_TRUE(ok);
  pane.SendKeys("Up");
  pane.SendKeys("Down");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(pane.Dead());
  pane.SendKeys("q");
  EXPECT_TRUE(pane.WaitUntilDead());
}

// The lines of the run whose table is left on the screen follow it; a
// re-check lets the earlier run's go, so that a long session does not hold
// every run's lines.
TEST_F(LiveTableTest, DiagnosticsOfTheLastRunWaitUntilTheTableIsGone) {
  TmuxPane pane(runtimeDirectory, Environment(), "--worker-ms=600 '--diagnostic=nat: diagnostic of run {run}'");
  bool ok = false;
  std::string screen = pane.WaitForScreen(RunFinished, &ok);
  ASSERT_TRUE(ok) << screen;
  EXPECT_FALSE(Contains(screen, "nat: diagnostic")) << screen;
  EXPECT_TRUE(TableIsAligned(screen));

  pane.SendKeys("Enter");
  screen = pane.WaitForScreen([](const std::string& s) { return Contains(s, "正在检测."); }, &ok);
  ASSERT_TRUE(ok) << "Enter did not start a new run:\n" << screen;
  // Enter while the run goes on is ignored, and so it keeps the run's lines.
  pane.SendKeys("Enter");
  screen = pane.WaitForScreen(RunFinished, &ok);
  ASSERT_TRUE(ok) << screen;
  EXPECT_FALSE(Contains(screen, "nat: diagnostic")) << screen;

  pane.SendKeys("q");
  ASSERT_TRUE(pane.WaitUntilDead());
  const std::string afterExit = pane.ScreenAndHistory();
  EXPECT_TRUE(Contains(afterExit, "nat: diagnostic of run 2\n")) << afterExit;
  EXPECT_FALSE(Contains(afterExit, "nat: diagnostic of run 1")) << afterExit;
}

TEST_F(LiveTableTest, ASignalRunsTheSameExitSteps) {
  TmuxPane pane(runtimeDirectory, Environment(), "--worker-ms=800");
  bool ok = false;
  pane.WaitForScreen([](const std::string& s) { return Contains(s, "正在检测."); }, &ok);
  ASSERT_TRUE(ok);
  const std::string pid = pane.TwinPid();
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(RunCommand("kill", {"-TERM", pid}).code, 0);
  ASSERT_TRUE(pane.WaitUntilDead());
  EXPECT_EQ(pane.ExitStatus(), "0");
}

}  // namespace
