// Starting threads. Every check runs on a thread of its own; a system short
// of threads refuses one now and then, and the caller carries on without it.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "platform/injected_faults.h"

namespace talu::platform {

// The started thread, or an empty one (not joinable) when the system refused.
template <typename Function, typename... Arguments>
std::thread StartThread(Function&& function, Arguments&&... arguments) {
  try {
    if (TakeThreadStartFault()) {
      // A refusal that a test asked for takes the same way as the system's.
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
  } catch (const std::system_error&) {
    return std::thread();
  }
}

}  // namespace talu::platform
