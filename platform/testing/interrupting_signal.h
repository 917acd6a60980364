// A signal that breaks a thread's blocked system call off (POSIX): the one
// way to make a receive on loopback fail with an error other than its
// time-out.
#pragma once

#include <memory>
#include <thread>

namespace talu::platform::testing {

// While it lives, the signal it sends has a handler that does nothing and
// that does not restart the interrupted call, which therefore fails with
// EINTR (a receive with a time-out set fails so on Linux even where the
// handler asks for restarts). One at a time per process.
class InterruptingSignal {
 public:
  InterruptingSignal();
  ~InterruptingSignal();  // puts the previous handler back
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  bool ok() const { return m_previous != nullptr; }
  // Sends the signal to the thread; a call it is blocked in fails at once. A
  // signal that arrives while it is not blocked is lost.
  void Interrupt(std::thread& thread) const;

 private:
  struct PreviousHandler;
  std::unique_ptr<PreviousHandler> m_previous;  // set once the handler is in place
};

}  // namespace talu::platform::testing
