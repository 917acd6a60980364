// Faults that tests inject into the platform layer. A real network seldom
// makes a send time out or a readiness wait fail, and a healthy system seldom
// refuses a thread, yet the checks have their own answer for each; tests
// reach those paths through here. The socket and thread calls of every
// system ask this seam first. With nothing armed (always, outside tests)
// each asks one atomic flag and carries on.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace talu::platform {

// Arms faults for as long as it lives; one at a time in a process.
class InjectedFaults {
 public:
  using Clock = std::chrono::steady_clock;
  // In a list of errors: this call carries on as usual.
  static constexpr int kNoFault = 0;

  InjectedFaults();
  ~InjectedFaults();
  InjectedFaults(const InjectedFaults&) = delete;
  InjectedFaults& operator=(const InjectedFaults&) = delete;

  // Sends to this port (a datagram's destination, a connected socket's
  // peer) take the errors in order, one each, failing with that error
  // number. Once the list is used up, sends go out again.
  void FailSendsTo(std::uint16_t port, std::vector<int> errors);
  // The next readiness waits take these errors in order, in the same way.
  void FailWaits(std::vector<int> errors);
  // The next thread starts take these in order: true refuses the start.
  void FailThreadStarts(std::vector<bool> refusals);

  // When each send to the port of FailSendsTo was attempted, failed or not.
  std::vector<Clock::time_point> SendAttempts() const;
};

// For the platform's own calls. Whether a test has armed faults at all, for
// a call that must first look something up to ask about it.
bool FaultsArmed();
// The error number the call is to fail with.
std::optional<int> TakeSendFault(std::uint16_t destinationPort);
std::optional<int> TakeWaitFault();
// True when the thread start is to be refused.
bool TakeThreadStartFault();

}  // namespace talu::platform
