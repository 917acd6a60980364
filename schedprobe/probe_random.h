// The probes' pseudo-random draws: integers from 0 to 32767. Each thread has
// its own generator, never seeded, so every probe thread draws the same
// sequence; nothing relies on the values, only on how many are drawn.
#pragma once

#include <cstddef>
#include <vector>

namespace talu {

inline constexpr int kProbeRandomMax = 32767;

int ProbeRandom();

// While it lives, the calling thread's draws come from the given sequence
// instead of the generator, so that tests can hold the bytes that follow
// from known draws against answers worked out by hand. Other threads keep
// their generators. Draws past the end of the sequence are 0 and noted.
class ScopedProbeDraws {
 public:
  explicit ScopedProbeDraws(std::vector<int> draws);
  ~ScopedProbeDraws();
  ScopedProbeDraws(const ScopedProbeDraws&) = delete;
  ScopedProbeDraws& operator=(const ScopedProbeDraws&) = delete;

  std::size_t taken() const { return m_next; }
  bool overrun() const { return m_overrun; }

 private:
  friend int ProbeRandom();
  int Next();

  std::vector<int> m_draws;
  std::size_t m_next = 0;
  bool m_overrun = false;
  ScopedProbeDraws* m_outer = nullptr;
};

}  // namespace talu
