// TaluNetworkCheckFakes.exe: the Windows program's test twin. The same frame,
// dialog and resources as TaluNetworkCheck.exe, over fake checks that a test
// sets up through the command line (which the shipped program does not have).
//   --scenario=lan|modem|offline   what the Internet check reports
//   --worker-ms=N                  how long each fake worker takes
//   --trace=FILE                   each worker appends "start <row>" and
//                                  "end <row>" to FILE, and the program
//                                  "exit" once its exit steps are done
//   --reachability-url=URL         the Internet check makes its real page
//                                  request to URL (a loopback test server)
// Exit status 2 for a command line it does not know.
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/fakes/fake_checks.h"
#include "app/win32/application.h"
#include "platform/win32/text.h"

namespace {

using namespace talu;

bool TakeOption(std::string_view argument, std::string_view name, std::string* value) {
  if (argument.substr(0, name.size()) != name) return false;
  *value = std::string(argument.substr(name.size()));
  return true;
}

bool ParseArguments(int argc, wchar_t** argv, fakes::FakePlan& plan) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = platform::win32::Utf8FromWide(argv[i]);
    std::string value;
    if (TakeOption(argument, "--scenario=", &value)) {
      if (value == "lan") plan.connection = Lan;
      else if (value == "modem") plan.connection = Modem;
      else if (value == "offline") plan.connection = NotConnected;
      else return false;
    } else if (TakeOption(argument, "--worker-ms=", &value)) {
      plan.workerTime = std::chrono::milliseconds(std::atoi(value.c_str()));
    } else if (TakeOption(argument, "--trace=", &value)) {
      plan.traceFile = value;
    } else if (TakeOption(argument, "--reachability-url=", &value)) {
      plan.reachabilityUrl = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  static fakes::FakePlan plan;
  if (!ParseArguments(__argc, __wargv, plan)) return 2;
  fakes::UsePlan(&plan);
  win32app::CTaluNetworkCheckApp application(fakes::FakeSuite());
  application.InitInstance(instance);
  fakes::Trace("exit");
  return 0;
}
