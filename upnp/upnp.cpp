// The client object, its initialisation, the gateway set and the search
// schedule of a mapping run.
#include "upnp/upnp.h"

#include <array>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/ipv4_endpoint.h"
#include "platform/routes.h"

namespace talu {

namespace {

using namespace std::chrono_literals;

constexpr const char* kMappingDescription = "TaluNetworkCheck2.0";
// Bounds every receive on the search socket, so that the receiving thread
// sees the end of its run within about this long.
constexpr std::chrono::milliseconds kSearchSocketTimeout = 100ms;
// The run's clock: a tick of 100 ms, a new search pass every 20 ticks (2 s,
// time for slow devices to answer), three passes in all. The run lasts about
// 4.1 s when no gateway passes both tests.
constexpr std::chrono::milliseconds kTick = 100ms;
constexpr int kTicksPerPass = 20;
constexpr int kSearchPasses = 3;
// How often the destructor of a test instance looks for its threads' end,
// and the end of a run for the end of a mapping test.
constexpr std::chrono::milliseconds kThreadEndPoll = 1ms;
// How many whole actions, each bounded by the action time-out, the end of a
// run waits for while its mapping test cleans up. Once the run has ended the
// test adds nothing, so what can still reach the gateway is the action in
// flight and, after an add, its removal: two. The third is slack for a
// thread that the machine held back between its last look at the run and
// its request, so that the removal is still waited for.
constexpr int kSettleActions = 3;

std::string DottedFromNetworkOrder(std::uint32_t networkOrder) {
  std::array<std::uint8_t, 4> octets{};
  std::memcpy(octets.data(), &networkOrder, octets.size());
  return platform::FormatDottedIpv4(platform::ReadBe32(octets, 0).value_or(0));
}

}  // namespace

UpnpNetwork UpnpNetwork::Real() {
  UpnpNetwork network;
  network.defaultGateways = platform::DefaultGatewayTexts;
  return network;
}

CUpnp* CUpnp::GetInstance() {
  // Deliberately never deleted: receiving threads may outlive every run.
  static CUpnp* const instance = new CUpnp(UpnpNetwork::Real());
  return instance;
}

CUpnp::CUpnp(UpnpNetwork network) : m_network(std::move(network)) {}

CUpnp::~CUpnp() {
  m_stopped = 1;
  if (m_run) m_run->End();
  while (m_liveReceivers.load() != 0) platform::SleepFor(kThreadEndPoll);
  CloseSearchSocket();
}

void CUpnp::CloseSearchSocket() {
  if (m_socket == platform::kInvalidSocket) return;
  platform::CloseSocket(m_socket);
  m_socket = platform::kInvalidSocket;
}

bool CUpnp::Init(std::uint32_t localAddress) {
  // A thread of an earlier run may still be inside an exchange and read the
  // socket, the address and the description: none of them may change now.
  if (m_stopped == 0 || m_liveReceivers != 0) return false;
  m_strict = false;
  m_description = kMappingDescription;
  m_localAddress = DottedFromNetworkOrder(localAddress);
  CloseSearchSocket();
  m_socket = platform::CreateSocket(platform::SocketType::Udp);
  if (m_socket == platform::kInvalidSocket) return false;
  // Our own searches must not come back to us as if a device had sent them.
  // A failure here ends only this client: the socket layer stays started,
  // since every other check still needs it.
  if (!platform::SetMulticastTtl(m_socket, m_network.searchMulticastTtl) ||
      !platform::SetMulticastLoop(m_socket, false)) {
    CloseSearchSocket();
    return false;
  }
  // Without the time-outs the run only takes longer to notice its end.
  platform::SetReceiveTimeout(m_socket, kSearchSocketTimeout);
  platform::SetSendTimeout(m_socket, kSearchSocketTimeout);
  return true;
}

bool CUpnp::CollectGateways() {
  if (!m_network.defaultGateways) return false;
  bool found = false;
  for (const std::string& gateway : m_network.defaultGateways()) {
    if (gateway.empty() || gateway == "0.0.0.0") continue;
    m_gateways.insert(gateway);
    found = true;
  }
  return found;
}

std::vector<std::string> CUpnp::GatewayTexts() const {
  return {m_gateways.begin(), m_gateways.end()};
}

int CUpnp::MapPort(std::uint16_t internalPort, std::uint16_t externalPort) {
  if (m_stopped == 0) return -1;
  m_internalPort = internalPort;
  m_externalPort = externalPort;
  m_stopped = 0;
  m_run.reset();  // a run's flags start clear
  if (!CollectGateways()) {
    m_stopped = 1;
    return -1;
  }
  // A run of its own for the new thread: a thread of an earlier run that is
  // still busy keeps that run and cannot act for this one.
  const auto run = std::make_shared<MappingRun>(m_gateways, internalPort, externalPort);
  m_run = run;
  if (!StartReceivingThread(run)) {
    run->End();
    m_stopped = 1;
    return -1;
  }
  const bool searched = SearchWindow(*run);
  run->End();
  m_stopped = 1;
  // The outcome is the one at the end of the window; the wait only lets a
  // test in progress clean up.
  const bool passed = searched && run->TcpMapped() && (run->UdpMapped() || !m_strict);
  WaitForMappingTestToSettle(*run);
  return passed ? 0 : -1;
}

void CUpnp::WaitForMappingTestToSettle(const MappingRun& run) const {
  const std::int64_t deadline =
      platform::ProcessClockMs() + kSettleActions * m_network.actionTimeout.count();
  while (run.mappingTestsInProgress.load() != 0 && platform::ProcessClockMs() < deadline) {
    platform::SleepFor(kThreadEndPoll);
  }
}

bool CUpnp::StartReceivingThread(std::shared_ptr<MappingRun> run) {
  ++m_liveReceivers;
  try {
    std::thread(SearchThreadProc, this, std::move(run)).detach();
  } catch (const std::system_error&) {
    --m_liveReceivers;
    return false;
  }
  return true;
}

// Sends the passes on their schedule until both tests passed or the last
// pass had its tick; false when a send failed.
bool CUpnp::SearchWindow(const MappingRun& run) {
  int ticks = kTicksPerPass;
  int passesLeft = kSearchPasses;
  while (!(run.TcpMapped() && run.UdpMapped())) {
    if (ticks >= kTicksPerPass) {
      if (!upnp::SendSearchPass(m_socket, m_network.searchDestinations, run.gateways)) return false;
      --passesLeft;
      ticks = 0;
    }
    ++ticks;
    platform::SleepFor(kTick);
    if (passesLeft <= 0) break;
  }
  return true;
}

}  // namespace talu
