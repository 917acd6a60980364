// Tells whether another copy of the program runs: a named event on Windows,
// and where there are no named events an exclusive advisory lock on a file
// named after the marker. Either goes with the process, so a copy started
// after the first one has ended (however it ended) gets the marker again.
#pragma once

#include <cstdint>
#include <string>

namespace talu::platform {

class SingleInstanceMarker {
 public:
  enum class Claim {
    First,           // this process holds the marker now
    AlreadyRunning,  // another process holds it
    NotDetected,     // the marker could not be made; run as if first
  };

  // Claims the marker "name": in the user's runtime directory
  // ($XDG_RUNTIME_DIR, or /tmp when that is unset), or the event of that name
  // in the session on Windows.
  explicit SingleInstanceMarker(const std::string& name);
  // The same in a given directory (on Windows: an event named after both).
  SingleInstanceMarker(const std::string& directory, const std::string& name);
  ~SingleInstanceMarker();  // releases the marker
  SingleInstanceMarker(const SingleInstanceMarker&) = delete;
  SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

  Claim Result() const { return m_claim; }

  // Where a marker of that name lives for this user (on Windows: the event's name).
  static std::string DefaultPath(const std::string& name);

 private:
  std::intptr_t m_marker = -1;  // the descriptor or event handle that holds it
  Claim m_claim = Claim::NotDetected;
};

}  // namespace talu::platform
