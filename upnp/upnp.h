// The UPnP client: finds the home gateway by SSDP and proves, on a thread of
// its own, that it accepts a TCP and a UDP port mapping for this host,
// removing each mapping again. One instance per process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "upnp/ssdp_search.h"

namespace talu {

// What the client reaches beyond its own sockets: the destinations of the
// searches and the source of the default gateways. The defaults are the
// real ones (the SSDP group and the IPv4 routing table); tests replace them
// with loopback addresses and a port of their own, so that no datagram ever
// leaves the machine.
struct UpnpNetwork {
  // A gateway carries out an action in well under a second; ten seconds for
  // a whole action (connect, request and reply) is for a busy one. The bound
  // keeps a gateway that stops answering, or trickles its reply, from holding
  // a mapping test, and the end of the run that waits for it, for ever.
  static constexpr std::chrono::milliseconds kActionTimeout{10000};
  // Enough hops for a home network with a router or two behind the gateway;
  // the search has no business further out.
  static constexpr int kSearchMulticastTtl = 6;

  upnp::SearchDestinations searchDestinations;
  std::function<std::vector<std::string>()> defaultGateways;
  // Called on the receiving thread with the outcome of every answer that
  // arrived (0, -1 or -2); a test's window into the handling. May be empty.
  std::function<void(int result)> answerHandled;
  std::chrono::milliseconds actionTimeout = kActionTimeout;
  // A test gives a hop limit that the system refuses, to see Init fail.
  int searchMulticastTtl = kSearchMulticastTtl;

  static UpnpNetwork Real();
};

// Thread lifetime: a receiving thread is detached, never joined. It may sit
// in a description fetch for as long as the device keeps the connection
// open (that socket has no time-out), outliving its run and even the check
// run. That is harmless: such a thread holds its own run (below), never a
// later one, and otherwise touches only its own stack, the atomics below and
// the fields that nothing writes while a receiving thread lives; the process
// instance is never destroyed, so exit never waits for the thread and the
// thread never sees freed memory when the process ends. Once its run has
// ended a thread adds no mapping and sets no flag: a re-check that starts
// while it is still busy gets nothing from it.
//
// A mapping test, on the other hand, is waited for: when the run ends while
// one is in progress, MapPort returns only after the test has removed the
// mapping it may have added (each action is bounded by the action
// time-out), so that leaving the program right after the UPnP step cannot
// leave a port forwarded to this host.
class CUpnp {
 public:
  // The process instance, created on first use and never destroyed. The first
  // call comes from the window thread before any worker exists.
  static CUpnp* GetInstance();

  explicit CUpnp(UpnpNetwork network);
  // Instances other than the process one are made by tests; destroying one
  // waits until its receiving threads have ended.
  virtual ~CUpnp();
  CUpnp(const CUpnp&) = delete;
  CUpnp& operator=(const CUpnp&) = delete;

  // localAddress: the octets in network order, as GetLocalAddress gives it.
  // True when the search socket is ready. Refused (false) while a run is in
  // progress or a receiving thread of an earlier run still lives.
  bool Init(std::uint32_t localAddress);
  // 0 when a gateway accepted the TCP mapping test, -1 when none did within
  // the search window or the call was refused. One call at a time.
  int MapPort(std::uint16_t internalPort, std::uint16_t externalPort);
  // Adds the default gateways to the set; true when this call found any.
  bool CollectGateways();

  // Read-outs for tests.
  std::string LocalAddressText() const { return m_localAddress; }
  std::vector<std::string> GatewayTexts() const;
  // The flags of the latest run (both clear before the first).
  bool TcpMapped() const { return m_run && m_run->TcpMapped(); }
  bool UdpMapped() const { return m_run && m_run->UdpMapped(); }
  bool Running() const { return m_stopped == 0; }
  int LiveReceivingThreads() const { return m_liveReceivers; }

 private:
  // One mapping run as its receiving thread sees it: what the thread needs,
  // copied when the run starts, and the run's own flags. MapPort and the
  // thread share it; the thread keeps it alive past the run's end, so that a
  // later run can change the object, and start a fresh MappingRun, while an
  // old thread still lives.
  class MappingRun {
   public:
    MappingRun(std::set<std::string> gateways, std::uint16_t internalPort,
               std::uint16_t externalPort)
        : gateways(std::move(gateways)), internalPort(internalPort), externalPort(externalPort) {}

    bool Live() const { return !m_ended; }
    // The end of the run. Once it has returned no flag of the run changes,
    // so the outcome read then is the run's last word.
    void End() {
      std::lock_guard lock(m_mutex);
      m_ended = true;
    }
    // Sets a flag while the run is live; false, and the flag left alone,
    // once it has ended.
    bool MarkTcpMapped() { return MarkWhileLive(m_tcpMapped); }
    bool MarkUdpMapped() { return MarkWhileLive(m_udpMapped); }
    bool TcpMapped() const { return m_tcpMapped; }
    bool UdpMapped() const { return m_udpMapped; }

    const std::set<std::string> gateways;
    const std::uint16_t internalPort;
    const std::uint16_t externalPort;
    // A mapping test of this run in progress: the end of the run waits for it.
    std::atomic<int> mappingTestsInProgress{0};

   private:
    bool MarkWhileLive(std::atomic<bool>& flag) {
      std::lock_guard lock(m_mutex);
      if (m_ended) return false;
      flag = true;
      return true;
    }

    std::mutex m_mutex;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_tcpMapped{false};
    std::atomic<bool> m_udpMapped{false};
  };
  enum class DeletePurpose { ClearEarlierMapping, RemoveOwnMapping };
  enum class AddVerdict { Accepted, Refused, Unknown };

  bool StartReceivingThread(std::shared_ptr<MappingRun> run);
  bool SearchWindow(const MappingRun& run);
  static void SearchThreadProc(CUpnp* self, std::shared_ptr<MappingRun> run);
  int HandleSearchAnswer(MappingRun& run);
  int HandleReceivedAnswer(MappingRun& run, std::string_view datagram,
                           std::uint32_t senderAddress);
  int TestMappings(MappingRun& run, const std::string& host, std::uint16_t port,
                   const std::string& serviceType, const std::string& controlUrl);
  void WaitForMappingTestToSettle(const MappingRun& run) const;
  AddVerdict AddPortMapping(const MappingRun& run, const std::string& host, const char* protocol,
                            const std::string& serviceType, std::uint16_t port,
                            const std::string& controlUrl);
  bool DeletePortMapping(const MappingRun& run, const std::string& host, const char* protocol,
                         const std::string& serviceType, std::uint16_t port,
                         const std::string& controlUrl, DeletePurpose purpose);
  void CloseSearchSocket();

  // The latest run, for the read-outs; written only by MapPort.
  std::shared_ptr<MappingRun> m_run;
  // Never set in this system: a run succeeds on the TCP test alone, and a
  // delete does not look at the reply.
  bool m_strict = false;
  platform::Socket m_socket = platform::kInvalidSocket;
  // 1 while no run is in progress, 0 while MapPort runs.
  std::atomic<int> m_stopped{1};
  // Every gateway ever found stays: a run after an adapter went away still
  // asks its old gateway.
  std::set<std::string> m_gateways;
  std::uint16_t m_internalPort = 0;
  std::uint16_t m_externalPort = 0;
  std::string m_localAddress;
  std::string m_description;
  std::atomic<int> m_liveReceivers{0};
  const UpnpNetwork m_network;
};

}  // namespace talu
