#pragma once
// <windows.h> for files that also see the platform interfaces: its macros CreateWindow and
// MessageBox would rename the interfaces' members of those names. Win32 calls are made by their
// wide names (CreateWindowExW, MessageBoxW). Winsock 2 comes first, as it must before <windows.h>.
#include <winsock2.h>

#include <windows.h>

#undef CreateWindow
#undef MessageBox
