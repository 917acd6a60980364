// TaluNetworkCheck.exe: the Windows program over the real checks.
#include "app/default_workers.h"
#include "app/win32/application.h"

namespace {

talu::CheckSuite RealChecks() {
  talu::CheckSuite suite;
  suite.workers = talu::DefaultCheckWorkers();
  suite.prepareOnOpen = talu::PrepareChecksOnOpen;
  return suite;
}

talu::win32app::CTaluNetworkCheckApp theApp(RealChecks());

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  theApp.InitInstance(instance);
  return 0;
}
