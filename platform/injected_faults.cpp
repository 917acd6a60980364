#include "platform/injected_faults.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace talu::platform {

namespace {

struct ArmedFaults {
  std::uint16_t sendPort = 0;
  std::deque<int> sendErrors;
  std::vector<InjectedFaults::Clock::time_point> sendAttempts;
  std::deque<int> waitErrors;
  std::deque<bool> threadRefusals;
};

// Read on every socket call: the calls of a process that never arms a fault
// take no lock.
std::atomic<bool> g_armed{false};
std::mutex g_mutex;
ArmedFaults g_faults;

template <typename Value>
std::optional<Value> TakeFront(std::deque<Value>& queue) {
  if (queue.empty()) return std::nullopt;
  const Value value = queue.front();
  queue.pop_front();
  return value;
}

std::optional<int> AsFault(std::optional<int> error) {
  if (!error || *error == InjectedFaults::kNoFault) return std::nullopt;
  return error;
}

}  // namespace

InjectedFaults::InjectedFaults() {
  std::lock_guard lock(g_mutex);
  g_faults = {};
  g_armed = true;
}

InjectedFaults::~InjectedFaults() {
  std::lock_guard lock(g_mutex);
  g_armed = false;
  g_faults = {};
}

void InjectedFaults::FailSendsTo(std::uint16_t port, std::vector<int> errors) {
  std::lock_guard lock(g_mutex);
  g_faults.sendPort = port;
  g_faults.sendErrors.assign(errors.begin(), errors.end());
  g_faults.sendAttempts.clear();
}

void InjectedFaults::FailWaits(std::vector<int> errors) {
  std::lock_guard lock(g_mutex);
  g_faults.waitErrors.assign(errors.begin(), errors.end());
}

void InjectedFaults::FailThreadStarts(std::vector<bool> refusals) {
  std::lock_guard lock(g_mutex);
  g_faults.threadRefusals.assign(refusals.begin(), refusals.end());
}

std::vector<InjectedFaults::Clock::time_point> InjectedFaults::SendAttempts() const {
  std::lock_guard lock(g_mutex);
  return g_faults.sendAttempts;
}

bool FaultsArmed() { return g_armed; }

std::optional<int> TakeSendFault(std::uint16_t destinationPort) {
  if (!g_armed) return std::nullopt;
  const InjectedFaults::Clock::time_point now = InjectedFaults::Clock::now();
  std::lock_guard lock(g_mutex);
  if (g_faults.sendPort == 0 || destinationPort != g_faults.sendPort) return std::nullopt;
  g_faults.sendAttempts.push_back(now);
  return AsFault(TakeFront(g_faults.sendErrors));
}

std::optional<int> TakeWaitFault() {
  if (!g_armed) return std::nullopt;
  std::lock_guard lock(g_mutex);
  return AsFault(TakeFront(g_faults.waitErrors));
}

bool TakeThreadStartFault() {
  if (!g_armed) return false;
  std::lock_guard lock(g_mutex);
  return TakeFront(g_faults.threadRefusals).value_or(false);
}

}  // namespace talu::platform
