// One check run with the NAT-type worker alone, on a recording table: what a
// user would see in row 2, for the lab's tests. The diagnostic lines go to
// standard error as they always do.
//
//   nat_row_check        prints every text row 2 was given, then the timer calls
#include <iostream>

#include "checkrun/check_run.h"
#include "checkrun/recording_table.h"
#include "stun/nat_type_worker.h"

namespace {

// A modem link: the run skips the UPnP step and goes straight to row 2.
talu::ConnectionKind ModemLink(talu::platform::UrlOpenAbort&) { return talu::Modem; }

}  // namespace

int main() {
  talu::RecordingResultTable table;
  talu::CheckWorkers workers;
  workers.checkInternetConnection = ModemLink;
  workers.natType = talu::NatTypeWorker;
  // Only this one worker runs, and it sends no peer-protocol packets.
  talu::CheckRunState state(table, workers, talu::ProbePacketTable{});
  talu::RunCheckSequence(&state);
  for (const std::string& text : table.History(talu::rows::kNatType)) {
    std::cout << "row 2: " << text << '\n';
  }
  for (const std::string& call : table.TimerCalls()) std::cout << "timer: " << call << '\n';
  return 0;
}
