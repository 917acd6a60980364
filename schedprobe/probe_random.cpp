#include "schedprobe/probe_random.h"

#include <cstdint>
#include <utility>

namespace talu {

namespace {

thread_local ScopedProbeDraws* t_recordedDraws = nullptr;

}  // namespace

int ProbeRandom() {
  if (t_recordedDraws != nullptr) return t_recordedDraws->Next();
  // The classic linear congruential generator with the classic default seed.
  thread_local std::uint32_t state = 1;
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

ScopedProbeDraws::ScopedProbeDraws(std::vector<int> draws)
    : m_draws(std::move(draws)), m_outer(t_recordedDraws) {
  t_recordedDraws = this;
}

ScopedProbeDraws::~ScopedProbeDraws() { t_recordedDraws = m_outer; }

int ScopedProbeDraws::Next() {
  if (m_next >= m_draws.size()) {
    m_overrun = true;
    return 0;
  }
  return m_draws[m_next++];
}

}  // namespace talu
