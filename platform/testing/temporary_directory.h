// A folder of a test's own, made empty and private to the user, and removed
// with all it holds when the test is done.
#pragma once

#include <filesystem>
#include <string>

namespace talu::platform::testing {

class TemporaryDirectory {
 public:
  // A new folder in the system's temporary folder, its name the prefix and a
  // random suffix. path() is empty when none could be made.
  explicit TemporaryDirectory(const std::string& prefix);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace talu::platform::testing
