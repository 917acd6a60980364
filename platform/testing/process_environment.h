// The environment and the user of the test process, for tests that start
// programs with an environment of their own or check what depends on it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talu::platform::testing {

// The process's environment now, "NAME=value" each.
std::vector<std::string> CurrentEnvironment();

// Sets a variable, or removes it when the value is nothing, for as long as it
// lives; then restores what was there before. Not for tests that run threads
// reading the environment meanwhile.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  void Set(const std::optional<std::string>& value);

 private:
  std::string m_name;
  std::optional<std::string> m_saved;
};

// The user id the process runs as.
unsigned long CurrentUserId();

}  // namespace talu::platform::testing
