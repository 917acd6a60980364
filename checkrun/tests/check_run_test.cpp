#include "checkrun/check_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "checkrun/recording_table.h"
#include "checkrun/windowless_run.h"
#include "platform/injected_faults.h"

namespace talu {
namespace {

using namespace std::chrono_literals;

// The fakes are plain functions, as real workers are; they reach the test
// through this state. They send none of the peer packets, so the runs carry
// an empty packet series.
// Bounds a wait on the fakes that only a fault would make long.
constexpr auto kWaitBound = 10s;

struct FakeWorld {
  ConnectionKind connection = Lan;
  std::atomic<int> started[9] = {};
  std::atomic<int> finished[9] = {};
  std::unique_ptr<std::latch> release;  // workers wait on it when set
  // The Internet check as a page request that only an abort ends; it then
  // reports `connection`.
  bool internetWaitsForAbort = false;
  std::atomic<bool> internetInProgress{false};
  std::atomic<bool> internetAborted{false};
};
FakeWorld* g_world = nullptr;

// Polls, bounded, until the condition holds.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds bound = kWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

ConnectionKind FakeInternetCheck(platform::UrlOpenAbort& abort) {
  FakeWorld& world = *g_world;
  if (world.internetWaitsForAbort && abort.Attach([&world] { world.internetAborted = true; })) {
    world.internetInProgress = true;
    // Longer than any bound of the tests: an exit that does not abort fails
    // them, and the fake still ends.
    Eventually([&world] { return world.internetAborted.load(); }, 3 * kWaitBound);
    abort.Detach();
  }
  return world.connection;
}

template <int Row>
int FakeWorker(CheckRunState* dialog) {
  ++g_world->started[Row];
  dialog->ResultTable.SetResultText(Row, kCheckingMarker);
  if (g_world->release) g_world->release->wait();
  dialog->ResultTable.SetResultText(Row, "done " + std::to_string(Row));
  ++g_world->finished[Row];
  return 0;
}

CheckWorkers FakeWorkers() {
  CheckWorkers workers;
  workers.checkInternetConnection = FakeInternetCheck;
  workers.upnp = FakeWorker<1>;
  workers.natType = FakeWorker<2>;
  workers.scheduler = FakeWorker<3>;
  workers.highSpeedScheduler = FakeWorker<5>;
  workers.peerProtocol = FakeWorker<6>;
  workers.bt = FakeWorker<7>;
  workers.http = FakeWorker<8>;
  return workers;
}

// Rows with a worker, in the order a LAN run starts them.
const int kWorkerRows[] = {1, 2, 3, 5, 6, 7, 8};

const std::vector<std::string> kAllSteps = {
    "检查网络...",           "检查UPnP映射...",       "检测网络类型...",
    "检查与Talu调度通信...", "跳过与缓存调度检测...", "检查与高速调度通信...",
    "检测  P2P 协议通讯...", "检测  BT  协议通讯...", "检测 Http 协议通讯...",
};

class CheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override { g_world = &world; }
  void TearDown() override { g_world = nullptr; }

  // Runs one sequence on this thread against a recording table.
  void RunSequence() {
    CheckRunState state(table, FakeWorkers(), ProbePacketTable{});
    table.EnableRecheckButton(false);
    RunCheckSequence(&state);
  }

  FakeWorld world;
  RecordingResultTable table;
};

TEST_F(CheckRunTest, NotConnectedEndsAtRowZeroWithRecheckStillDisabled) {
  world.connection = NotConnected;
  RunSequence();
  EXPECT_EQ(table.StepTexts(), std::vector<std::string>{"检查网络..."});
  EXPECT_EQ(table.GetResultText(0), "连接Internet失败");
  EXPECT_FALSE(table.RecheckEnabled());
  for (int row = 1; row < 9; ++row) EXPECT_EQ(world.started[row], 0) << row;
}

TEST_F(CheckRunTest, ModemSkipsTheUpnpStepAndRunsTheRest) {
  world.connection = Modem;
  RunSequence();
  std::vector<std::string> steps = kAllSteps;
  steps[1] = "跳过UPnP映射检查";
  EXPECT_EQ(table.StepTexts(), steps);
  EXPECT_EQ(table.GetResultText(0), "连接Internet成功");
  EXPECT_EQ(table.GetResultText(1), "");
  EXPECT_EQ(world.started[1], 0);
  for (int row : {2, 3, 5, 6, 7, 8}) EXPECT_EQ(table.GetResultText(row), "done " + std::to_string(row));
  EXPECT_EQ(table.GetResultText(4), "");
  EXPECT_TRUE(table.RecheckEnabled());
}

TEST_F(CheckRunTest, LanRunsEveryWorkerAfterItsRowAndWaitsForThemAll) {
  world.connection = Lan;
  RunSequence();  // returns only after WaitForWorkers
  EXPECT_EQ(table.StepTexts(), kAllSteps);
  for (int row : {1, 2, 3, 5, 6, 7, 8}) {
    EXPECT_EQ(world.started[row], 1) << row;
    const auto history = table.History(row);
    ASSERT_EQ(history.size(), 2u) << row;
    EXPECT_EQ(history[0], "正在检测.");
    EXPECT_EQ(history[1], "done " + std::to_string(row));
  }
  EXPECT_TRUE(table.RecheckEnabled());
}

// Through the exit steps themselves: they break the page request off, and the
// sequencer, which nothing else would wait for, has ended when they return.
TEST_F(CheckRunTest, ExitDuringTheInternetCheckAbortsItAndStartsNothing) {
  struct Case {
    const char* what;
    ConnectionKind reported;  // what the check gives back once aborted
    const char* rowZero;
  } const cases[] = {
      {"the aborted request counts as no connection", NotConnected, "连接Internet失败"},
      {"the page opened just as exit began", Lan, "连接Internet成功"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWorld caseWorld;
    g_world = &caseWorld;
    caseWorld.connection = c.reported;
    caseWorld.internetWaitsForAbort = true;
    RecordingResultTable caseTable;
    CheckRunState state(caseTable, FakeWorkers(), ProbePacketTable{});
    StartCheckRun(&state, false);
    ASSERT_TRUE(Eventually([&] { return caseWorld.internetInProgress.load(); }));
    auto exit = std::async(std::launch::async, [&] { StopChecksForExit(&state); });
    ASSERT_EQ(exit.wait_for(kWaitBound), std::future_status::ready);
    EXPECT_TRUE(caseWorld.internetAborted);
    EXPECT_FALSE(state.m_hSequencer.joinable());
    EXPECT_EQ(caseTable.StepTexts(), std::vector<std::string>{"检查网络..."});
    EXPECT_EQ(caseTable.History(0), std::vector<std::string>{c.rowZero});
    EXPECT_FALSE(caseTable.RecheckEnabled());
    for (int row = 1; row < 9; ++row) EXPECT_EQ(caseWorld.started[row], 0) << row;
  }
}

// Exit lands while row 1 is being set up: the table clears the stop flag as
// the row goes in, so the flag is false when the sequencer next looks at it.
class ExitOnRowTable final : public ResultTable {
 public:
  ExitOnRowTable(RecordingResultTable& inner, int row) : m_inner(inner), m_row(row) {}
  std::atomic<bool>* stopFlag = nullptr;
  void InsertRow(int row, const std::string& step) override {
    m_inner.InsertRow(row, step);
    if (row == m_row) *stopFlag = false;
  }
  void SetResultText(int row, const std::string& text) override { m_inner.SetResultText(row, text); }
  std::string GetResultText(int row) override { return m_inner.GetResultText(row); }
  void DeleteAllRows() override { m_inner.DeleteAllRows(); }
  void EnableRecheckButton(bool enabled) override { m_inner.EnableRecheckButton(enabled); }
  void StartTimer(int id, std::chrono::milliseconds period) override { m_inner.StartTimer(id, period); }
  void StopTimer(int id) override { m_inner.StopTimer(id); }

 private:
  RecordingResultTable& m_inner;
  int m_row;
};

TEST_F(CheckRunTest, ExitAfterTheUpnpWorkerStartedInsertsNoFurtherRowAndWaitsForIt) {
  world.release = std::make_unique<std::latch>(1);
  ExitOnRowTable exitingTable(table, 1);
  CheckRunState state(exitingTable, FakeWorkers(), ProbePacketTable{});
  exitingTable.stopFlag = &state.m_bRunning;
  table.EnableRecheckButton(false);
  state.m_hSequencer = std::thread(RunCheckSequence, &state);
  ASSERT_TRUE(table.WaitForText(1, kCheckingMarker, 10s));
  auto exit = std::async(std::launch::async, [&] { StopChecksForExit(&state); });
  EXPECT_EQ(exit.wait_for(200ms), std::future_status::timeout);  // still waiting for UPnP
  world.release->count_down();
  ASSERT_EQ(exit.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(table.StepTexts(), (std::vector<std::string>{"检查网络...", "检查UPnP映射..."}));
  EXPECT_EQ(table.History(1).back(), "done 1");
  EXPECT_EQ(world.started[2], 0);
  EXPECT_FALSE(table.RecheckEnabled());
}

// The worker slots that still hold a thread nobody has released.
int HeldWorkerSlots(CheckRunState& state) {
  std::lock_guard lock(state.m_slotMutex);
  int held = 0;
  for (const std::thread* slot :
       {&state.m_hNatTypeWorker, &state.m_hUpnpWorker, &state.m_hSchedulerWorker,
        &state.m_hCacheSchedulerWorker, &state.m_hHighSpeedSchedulerWorker, &state.m_hP2pWorker,
        &state.m_hHttpWorker, &state.m_hBtWorker}) {
    if (slot->joinable()) ++held;
  }
  return held;
}

TEST_F(CheckRunTest, WaitForWorkersFromTwoThreadsReleasesEachThreadOnce) {
  world.release = std::make_unique<std::latch>(1);
  CheckRunState state(table, FakeWorkers(), ProbePacketTable{});
  std::thread sequencer(RunCheckSequence, &state);  // ends in WaitForWorkers
  ASSERT_TRUE(table.WaitForText(8, kCheckingMarker, 10s));
  // The sequencer's walk has begun once it has taken the first slot (the
  // NAT worker, still held) to wait for it.
  constexpr auto kPoll = 5ms;
  for (int i = 0; i < 2000 && HeldWorkerSlots(state) == 7; ++i) std::this_thread::sleep_for(kPoll);
  ASSERT_EQ(HeldWorkerSlots(state), 6);
  // The second caller finds the walk in progress and returns at once,
  // without releasing or taking any of the six threads left.
  auto second = std::async(std::launch::async, [&] { WaitForWorkers(&state); });
  EXPECT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(HeldWorkerSlots(state), 6);
  for (int row : kWorkerRows) EXPECT_EQ(world.finished[row], 0) << row;
  world.release->count_down();
  sequencer.join();
  // The sequencer alone released all seven, each after it had ended.
  EXPECT_EQ(HeldWorkerSlots(state), 0);
  for (int row : kWorkerRows) EXPECT_EQ(world.finished[row], 1) << row;
  EXPECT_TRUE(table.RecheckEnabled());
}

// A system short of threads: the check whose thread is refused shows
// nothing, and the run still completes.
TEST_F(CheckRunTest, AWorkerThatCannotBeStartedLeavesItsRowEmptyAndTheRunCompletes) {
  for (std::size_t refused = 0; refused < std::size(kWorkerRows); ++refused) {
    const int refusedRow = kWorkerRows[refused];
    SCOPED_TRACE(refusedRow);
    FakeWorld fakes;
    g_world = &fakes;
    RecordingResultTable runTable;
    platform::InjectedFaults faults;
    std::vector<bool> refusals(refused + 1, false);
    refusals.back() = true;
    faults.FailThreadStarts(refusals);
    CheckRunState state(runTable, FakeWorkers(), ProbePacketTable{});
    runTable.EnableRecheckButton(false);

    RunCheckSequence(&state);

    EXPECT_EQ(runTable.StepTexts(), kAllSteps);
    EXPECT_TRUE(runTable.History(refusedRow).empty());
    EXPECT_EQ(fakes.started[refusedRow], 0);
    for (int row : kWorkerRows) {
      if (row == refusedRow) continue;
      EXPECT_EQ(runTable.History(row),
                (std::vector<std::string>{kCheckingMarker, "done " + std::to_string(row)}))
          << row;
    }
    EXPECT_EQ(HeldWorkerSlots(state), 0);
    EXPECT_TRUE(runTable.RecheckEnabled());
  }
}

TEST(Animation, MarkerRowsGainADotUpToSixThenStartOver) {
  RecordingResultTable table;
  CheckRunState state(table, {}, ProbePacketTable{});
  const std::vector<std::string> before = {
      "连接Internet成功", "正在检测.",     "正在检测......", "正常",
      "",                 "正在检测 HS 包", "x正在检测.y",   "正在检测..",  "网络类型为:3"};
  for (int row = 0; row < 9; ++row) {
    table.InsertRow(row, "step");
    table.SetResultText(row, before[static_cast<std::size_t>(row)]);
  }
  table.SetResultText(0, "正在检测.");  // row 0 is never animated

  EXPECT_FALSE(OnTimer(&state, 3));
  EXPECT_EQ(table.GetResultText(1), "正在检测.");

  EXPECT_TRUE(OnTimer(&state, kUpnpTimerId));
  const std::vector<std::string> after = {
      "正在检测.",  "正在检测..",     "正在检测.", "正常",
      "",          "正在检测 HS 包", "x正在检测.y.", "正在检测...", "网络类型为:3"};
  for (int row = 0; row < 9; ++row) {
    EXPECT_EQ(table.GetResultText(row), after[static_cast<std::size_t>(row)]) << row;
  }
  for (int tick = 0; tick < 5; ++tick) OnTimer(&state, kNatTypeTimerId);
  EXPECT_EQ(table.GetResultText(1), "正在检测.");  // 2 dots + 5 ticks: 1, 2, ... 6, 1
  EXPECT_TRUE(OnTimer(&state, kNatTypeTimerId));
  EXPECT_EQ(table.GetResultText(1), "正在检测..");
}

// Through the real window thread: the run, its timers and exit.
class WindowlessTest : public CheckRunTest {};

TEST_F(WindowlessTest, RunFinishesAndRecheckStartsAnotherOnAnEmptiedTable) {
  WindowlessCheckRun run(FakeWorkers(), ProbePacketTable{});
  run.Open();
  for (int i = 0; i < 1000 && !run.Take().recheckEnabled; ++i) std::this_thread::sleep_for(10ms);
  auto snapshot = run.Take();
  ASSERT_TRUE(snapshot.recheckEnabled);
  ASSERT_EQ(snapshot.rows.size(), 9u);
  EXPECT_EQ(snapshot.rows[8].resultText, "done 8");

  world.release = std::make_unique<std::latch>(1);
  run.Recheck();
  snapshot = run.Take();
  EXPECT_FALSE(snapshot.recheckEnabled);
  run.Recheck();  // ignored while disabled: still one run
  world.release->count_down();
  for (int i = 0; i < 1000 && !run.Take().recheckEnabled; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(world.started[2], 2);
  EXPECT_EQ(run.Take().rows.size(), 9u);
}

TEST_F(WindowlessTest, ExitWhileWorkersAreBlockedInTableWritesDoesNotDeadlock) {
  world.release = std::make_unique<std::latch>(1);
  WindowlessCheckRun run(FakeWorkers(), ProbePacketTable{});
  run.Open();
  for (int i = 0; i < 1000 && world.started[8] == 0; ++i) std::this_thread::sleep_for(10ms);
  auto exit = std::async(std::launch::async, [&] { run.Exit(); });
  // Exit waits while the workers are held.
  EXPECT_EQ(exit.wait_for(200ms), std::future_status::timeout);
  world.release->count_down();  // every worker now writes while the window thread waits
  ASSERT_EQ(exit.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(run.State().m_bRunning);
  for (int row : kWorkerRows) {
    EXPECT_EQ(world.started[row], 1) << row;
    EXPECT_EQ(world.finished[row], 1) << row << " had not ended when exit returned";
  }
}

TEST_F(WindowlessTest, ASequencerThatCannotBeStartedShowsNoRowsAndLeavesOnlyExit) {
  platform::InjectedFaults faults;
  faults.FailThreadStarts({true});
  WindowlessCheckRun run(FakeWorkers(), ProbePacketTable{});
  run.Open();
  EXPECT_FALSE(run.State().m_hSequencer.joinable()) << "a sequencer runs all the same";
  const WindowlessCheckRun::Snapshot snapshot = run.Take();
  EXPECT_TRUE(snapshot.rows.empty());
  EXPECT_FALSE(snapshot.recheckEnabled);
  auto exit = std::async(std::launch::async, [&] { run.Exit(); });
  EXPECT_EQ(exit.wait_for(10s), std::future_status::ready);
  for (int row : kWorkerRows) EXPECT_EQ(world.started[row], 0) << row;
}

}  // namespace
}  // namespace talu
