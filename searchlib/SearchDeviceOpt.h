// The search library's three C entry points.
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

struct dhcppacket;

// Result callback: a 240-byte deviceinfo valid only during the call, and the
// local port of the worker that found it. Calls never overlap.
typedef int (*SearchDeviceCallback)(void* deviceInfo, int localPort);

// Starts the search workers. logPath is a prefix glued to the dated file name
// (a directory needs its trailing '/'); the log is silent without one.
int search_dll_init(SearchDeviceCallback callback, bool logEnable, const char* logPath, bool multiIP);

// Makes every worker send one search; a null packet sends the default request.
int SendMessageToDevice(struct dhcppacket* pdhcp);

// Sends one search straight to one device: the broadcast worker's request to
// ipv4:68 and the multicast worker's M-SEARCH to ipv4:1900, each from its own
// socket, so the answers come back to workers that already listen. ipv4 must
// be a dotted IPv4 address; anything else returns -1 and sends nothing.
// Otherwise 0. A null packet sends the default request.
int SendMessageToAddress(const char* ipv4, struct dhcppacket* pdhcp);

// Stops every worker's receive thread.
void search_dll_exit(void);

#ifdef __cplusplus
}
#endif
