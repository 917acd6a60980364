#include "platform/testing/interrupting_signal.h"

#include <pthread.h>
#include <signal.h>

namespace talu::platform::testing {

namespace {

// A signal that nothing else in the tests uses.
constexpr int kInterruptingSignal = SIGUSR1;

extern "C" void DoNothing(int) {}

}  // namespace

struct InterruptingSignal::PreviousHandler {
  struct sigaction action {};
};

InterruptingSignal::InterruptingSignal() {
  auto previous = std::make_unique<PreviousHandler>();
  struct sigaction interrupting {};
  interrupting.sa_handler = DoNothing;  // and no SA_RESTART in sa_flags
  sigemptyset(&interrupting.sa_mask);
  if (sigaction(kInterruptingSignal, &interrupting, &previous->action) != 0) return;
  m_previous = std::move(previous);
}

InterruptingSignal::~InterruptingSignal() {
  if (m_previous) sigaction(kInterruptingSignal, &m_previous->action, nullptr);
}

void InterruptingSignal::Interrupt(std::thread& thread) const {
  pthread_kill(thread.native_handle(), kInterruptingSignal);
}

}  // namespace talu::platform::testing
