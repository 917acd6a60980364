#include "platform/testing/temporary_directory.h"

#include <random>
#include <system_error>

namespace talu::platform::testing {

namespace {

// Names already taken are tried again with another suffix; this many random
// suffixes all taken means something else is wrong.
constexpr int kNameAttempts = 100;
constexpr int kSuffixLength = 8;

std::string RandomSuffix(std::mt19937& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix;
  for (int i = 0; i < kSuffixLength; ++i) suffix += kLetters[pick(random)];
  return suffix;
}

}  // namespace

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::filesystem::path candidate = parent / (prefix + RandomSuffix(random));
    // create_directory is false for a name that exists: never share one.
    if (!std::filesystem::create_directory(candidate, error)) {
      if (error) return;
      continue;
    }
    std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    m_path = candidate;
    return;
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  if (m_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace talu::platform::testing
