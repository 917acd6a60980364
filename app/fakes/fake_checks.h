// Checks that do nothing on the network, for the front-ends' tests and the
// test twin of the program: each worker shows the in-progress marker (with
// the animation timer for rows 1 and 2), waits as its plan says, and writes a
// final text.
#pragma once

#include <atomic>
#include <chrono>
#include <latch>
#include <string>

#include "app/check_suite.h"

namespace talu::fakes {

struct FakePlan {
  ConnectionKind connection = Lan;
  // When set, the Internet check makes row 0's real page request to this
  // address over the link above (so that exit can be seen aborting it), and
  // reports NotConnected when the page does not open.
  std::string reachabilityUrl;
  // How long every worker takes when no gate holds it.
  std::chrono::milliseconds workerTime{0};
  // When set, every worker waits on it instead, and then lingers a moment,
  // so that an exit that does not wait for it would end first.
  std::latch* gate = nullptr;
  std::chrono::milliseconds lingerAfterGate{0};
  // Written to standard error by the row-2 worker, as the NAT detection does;
  // "{run}" in it becomes the number of the run (1 for the first).
  std::string diagnosticLine;

  // When set, each worker appends "start <row>" and "end <row>" lines to
  // this file, so that a test outside the process sees what ran and in
  // which order; "no sockets <row>" before its end when it could not open a
  // socket then (the socket layer was shut down under it).
  std::string traceFile;

  std::atomic<int> workersStarted{0};
  std::atomic<int> workersRunning{0};
  std::atomic<int> opened{0};
  std::atomic<int> natTypeRuns{0};
};

// The plan the fakes follow; it must outlive every run that uses them.
void UsePlan(FakePlan* plan);
CheckSuite FakeSuite();

// Appends a line to the plan's trace file, if it has one.
void Trace(const std::string& line);

// The final texts the fakes write.
std::string FinalText(int row);

}  // namespace talu::fakes
