#include "platform/testing/process_environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

extern char** environ;

namespace talu::platform::testing {

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  return variables;
}

namespace {

void SetOrRemove(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     const std::optional<std::string>& value)
    : m_name(std::move(name)) {
  if (const char* saved = std::getenv(m_name.c_str())) m_saved = saved;
  Set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetOrRemove(m_name, m_saved); }

void ScopedEnvironmentVariable::Set(const std::optional<std::string>& value) {
  SetOrRemove(m_name, value);
}

unsigned long CurrentUserId() { return static_cast<unsigned long>(getuid()); }

}  // namespace talu::platform::testing
