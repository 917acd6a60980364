// Resource ids, shared by the resource script and the program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TALUNETWORKCHECK_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_RESULT_LIST 1000
// The About entry's system-menu command; the system's own commands start at
// 0xF000, and ids below it must keep their low four bits clear.
#define IDM_ABOUTBOX 0x0010
