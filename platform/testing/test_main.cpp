// The main of every unit-test program: the socket layer is in use around all
// of the tests, as it is around the program's whole life.
#include <gtest/gtest.h>

#include "platform/socket.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const talu::platform::SocketLayer socketLayer;
  return RUN_ALL_TESTS();
}
