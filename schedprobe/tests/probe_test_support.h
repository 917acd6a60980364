// Helpers shared by the probe tests of schedprobe/ and peerprobe/.
#pragma once

#include <chrono>
#include <cstddef>
#include <thread>

#include "checkrun/result_table.h"
#include "platform/testing/process_resources.h"

namespace talu::probe_test {

// A name with an empty label: the resolver rejects it before it would ask
// any DNS server, so the test stays off the network.
inline constexpr const char* kUnresolvableHost = "unresolvable..invalid";
inline constexpr const char* kLoopbackHost = "127.0.0.1";

// Descriptors (handles) the process holds now.
inline std::size_t OpenDescriptorCount() { return platform::testing::OpenHandleCount(); }

// A test peer may close its end of a connection a moment after the probe has
// ended, so the count is given time to settle; a leak never does.
inline bool WaitForDescriptorCount(std::size_t expected,
                                   std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  constexpr std::chrono::milliseconds kPollInterval{20};
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (OpenDescriptorCount() != expected) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

// Call with the table the probe will write to before taking sockets away: a
// sanitizer's first check of a SetResultText call through it needs
// descriptors of its own, and it remembers the type once checked. Row -1
// does not exist, so the call changes nothing that a test looks at.
inline void CheckTableTypeWhileDescriptorsAreFree(ResultTable& table) {
  table.SetResultText(-1, "");
}

// The next socket the process asks for fails while one of these lives.
using NoFreeDescriptors = platform::testing::NoSocketsToBeHad;

}  // namespace talu::probe_test
