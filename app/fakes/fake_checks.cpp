#include "app/fakes/fake_checks.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>

#include "hostprobe/internet_check.h"
#include "platform/socket.h"

namespace talu::fakes {

namespace {

std::atomic<FakePlan*> g_plan{nullptr};

ConnectionKind FakeInternetCheck(platform::UrlOpenAbort& abort) {
  const FakePlan& plan = *g_plan.load();
  if (plan.reachabilityUrl.empty()) return plan.connection;
  const platform::LinkState link{plan.connection == Lan, plan.connection == Modem};
  return ClassifyConnection(link,
                            [&] { return OpenReachabilityPage(plan.reachabilityUrl, abort); });
}

void FakeOpen() { ++g_plan.load()->opened; }

int AnimationTimerOf(int row) {
  if (row == rows::kUpnp) return kUpnpTimerId;
  if (row == rows::kNatType) return kNatTypeTimerId;
  return 0;
}

void WriteDiagnostic(FakePlan& plan) {
  const int run = ++plan.natTypeRuns;
  std::string line = plan.diagnosticLine;
  constexpr std::string_view kRunPlaceholder = "{run}";
  const std::size_t at = line.find(kRunPlaceholder);
  if (at != std::string::npos) line.replace(at, kRunPlaceholder.size(), std::to_string(run));
  std::fprintf(stderr, "%s\n", line.c_str());
}

void WaitAsPlanned(FakePlan& plan) {
  if (plan.gate) {
    plan.gate->wait();
    std::this_thread::sleep_for(plan.lingerAfterGate);
  } else {
    std::this_thread::sleep_for(plan.workerTime);
  }
}

template <int Row>
int FakeWorker(CheckRunState* dialog) {
  FakePlan& plan = *g_plan.load();
  ++plan.workersStarted;
  ++plan.workersRunning;
  Trace("start " + std::to_string(Row));
  dialog->ResultTable.SetResultText(Row, kCheckingMarker);
  const int timerId = AnimationTimerOf(Row);
  if (timerId != 0) dialog->ResultTable.StartTimer(timerId, kAnimationPeriod);
  if (Row == rows::kNatType && !plan.diagnosticLine.empty()) {
    WriteDiagnostic(plan);
  }
  WaitAsPlanned(plan);
  // A real check still has its sockets open here: the program must not have
  // shut the socket layer down yet.
  const platform::Socket socket = platform::CreateSocket(platform::SocketType::Udp);
  if (socket == platform::kInvalidSocket) Trace("no sockets " + std::to_string(Row));
  platform::CloseSocket(socket);
  if (timerId != 0) dialog->ResultTable.StopTimer(timerId);
  dialog->ResultTable.SetResultText(Row, FinalText(Row));
  --plan.workersRunning;
  Trace("end " + std::to_string(Row));
  return 0;
}

}  // namespace

void UsePlan(FakePlan* plan) { g_plan = plan; }

void Trace(const std::string& line) {
  static std::mutex mutex;
  const FakePlan* plan = g_plan.load();
  if (!plan || plan->traceFile.empty()) return;
  std::lock_guard lock(mutex);
  std::ofstream(plan->traceFile, std::ios::app) << line << '\n';
}

std::string FinalText(int row) {
  if (row == rows::kUpnp) return "UPnp映射成功";
  if (row == rows::kNatType) return "网络类型为:1";
  return "正常";
}

CheckSuite FakeSuite() {
  CheckSuite suite;
  suite.workers.checkInternetConnection = FakeInternetCheck;
  suite.workers.upnp = FakeWorker<rows::kUpnp>;
  suite.workers.natType = FakeWorker<rows::kNatType>;
  suite.workers.scheduler = FakeWorker<rows::kScheduler>;
  suite.workers.highSpeedScheduler = FakeWorker<rows::kHighSpeedScheduler>;
  suite.workers.peerProtocol = FakeWorker<rows::kPeerProtocol>;
  suite.workers.bt = FakeWorker<rows::kBt>;
  suite.workers.http = FakeWorker<rows::kHttp>;
  suite.prepareOnOpen = FakeOpen;
  return suite;
}

}  // namespace talu::fakes
