// The Windows headers in the order they must come: Winsock 2 before
// windows.h, which would otherwise pull in the old Winsock.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
