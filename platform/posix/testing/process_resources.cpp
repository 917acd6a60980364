#include "platform/testing/process_resources.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace talu::platform::testing {

namespace {

template <typename Visit>
void ForEachOpenDescriptor(Visit visit) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    visit(it->path().filename().string());
  }
}

}  // namespace

// The directory walk's own descriptor is counted too, the same on every call.
std::size_t OpenHandleCount() {
  std::size_t count = 0;
  ForEachOpenDescriptor([&count](const std::string&) { ++count; });
  return count;
}

NoSocketsToBeHad::NoSocketsToBeHad() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  int highest = 2;
  ForEachOpenDescriptor(
      [&highest](const std::string& name) { highest = std::max(highest, std::stoi(name)); });
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
  if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
  m_saved = static_cast<long>(limit.rlim_cur);
  for (;;) {
    const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (filler < 0) {
      m_ok = errno == EMFILE;
      return;
    }
    m_taken.push_back(filler);
  }
}

NoSocketsToBeHad::~NoSocketsToBeHad() {
  for (const int filler : m_taken) ::close(filler);
  if (m_saved < 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = static_cast<rlim_t>(m_saved);
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool RunningUnderWine() { return false; }

NotASocket::NotASocket() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  m_handle = ends[0];
  m_other = ends[1];
}

NotASocket::~NotASocket() {
  if (m_handle >= 0) ::close(m_handle);
  if (m_other >= 0) ::close(m_other);
}

}  // namespace talu::platform::testing
