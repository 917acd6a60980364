// A network of the test's own (Linux): a namespace with nothing in it but a
// loopback device that is down, so that code that would send to the outside
// world fails at the sender and nothing leaves the machine.
#pragma once

#include <string>
#include <vector>

namespace talu::platform::testing {

// Moves the calling thread, and every thread it starts from then on, into a
// new, empty network namespace. As root that needs no more; otherwise a user
// namespace of its own may grant it. Empty on success, else why not.
std::string EnterEmptyNetworkNamespace();

// The names of the network interfaces the calling thread sees.
std::vector<std::string> NetworkInterfaceNames();

}  // namespace talu::platform::testing
