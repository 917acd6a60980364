#include "platform/testing/network_isolation.h"

#include <net/if.h>
#include <sched.h>

#include <cerrno>
#include <cstring>

namespace talu::platform::testing {

std::string EnterEmptyNetworkNamespace() {
  if (unshare(CLONE_NEWNET) == 0) return {};
  const int asRoot = errno;
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) return {};
  return std::string("unshare: ") + std::strerror(asRoot) + " / with a user namespace: " +
         std::strerror(errno);
}

std::vector<std::string> NetworkInterfaceNames() {
  std::vector<std::string> names;
  if (struct if_nameindex* list = if_nameindex()) {
    for (const struct if_nameindex* entry = list; entry->if_index != 0; ++entry) {
      names.emplace_back(entry->if_name);
    }
    if_freenameindex(list);
  }
  return names;
}

}  // namespace talu::platform::testing
