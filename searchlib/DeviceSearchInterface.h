// The device registry: the application's side of the search library. Keeps the
// accepted devices, merging repeated sightings and dropping those that say goodbye.
#pragma once

#include "Common/CommonStruct.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

typedef int (*DeviceRecallFunc)(void* deviceInfo, int localPort);

class CDeviceSearchInterface {
  public:
    // The one process-wide registry; created on first use and never destroyed,
    // because receive threads may call into it until the process ends.
    static CDeviceSearchInterface& GetInstance();

    // Starts the library with the registry's callback; recall (may be null)
    // receives every record afterwards, as the library reported it.
    int DeviceSearchDllInit(DeviceRecallFunc recall, bool logEnable, const char* logPath, bool multiIP);
    // The result callback the library calls on its receive threads.
    static int SearchDeviceRecallHandle(void* record, int port);
    int SendSearchDeviceCommand(dhcppacket* request);

    // Whether the registry keeps a record of this maker: ZORVA or NEBRO5 once the
    // first 8 bytes are upper-cased (ASCII only), terminating zero included.
    static bool IsAcceptedFactory(const char (&factory)[32]);
    // Upper-cases the record's maker in place, then keeps it if it is accepted.
    void AddDeviceInfo(deviceinfo& record);
    void DelDeviceInfo(const char* id);
    void GetDeviceList(std::vector<deviceinfo>& out);
    void ClearDeviceList();

    CDeviceSearchInterface(const CDeviceSearchInterface&) = delete;
    CDeviceSearchInterface& operator=(const CDeviceSearchInterface&) = delete;

  private:
    CDeviceSearchInterface() = default;

    std::vector<deviceinfo> m_DeviceList;
    std::mutex m_ThreadMutex;
    // Position of the entry holding each address. Addresses are unique in the
    // list, so the entry a record merges into is the one with its address: the
    // same entry a walk from the front would stop at, found without the walk.
    std::unordered_map<std::string, std::size_t> m_IpIndex;
    DeviceRecallFunc m_pRecallFunc = nullptr;
};
