// The per-address workers: one multicast-protocol worker per local IPv4 address.
#include "SearchDeviceClient.h"

void CSearchDeviceClient::GetCurrentDeviceLocalIP(std::vector<std::string>& localIPs) { localIPs.clear(); }

void CSearchDeviceClient::InitSearchDeviceCommandThread() {}
