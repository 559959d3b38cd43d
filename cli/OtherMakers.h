// Devices of makers the registry does not accept, collected from the
// registry's forward callback for --all.
#pragma once

#include "Common/CommonStruct.h"

#include <mutex>
#include <vector>

class OtherMakerList {
  public:
    // Never destroyed: receive threads call into it until the process ends.
    static OtherMakerList& Instance();

    // Forward callback for CDeviceSearchInterface::DeviceSearchDllInit.
    static int ForwardCallback(void* record, int port);

    // Merges like the registry does (same record: ttl; same ip: replaced in
    // place; else appended); a goodbye removes the first entry with its id.
    void Take(const deviceinfo& record);
    void Snapshot(std::vector<deviceinfo>& out);
    void Clear();

  private:
    OtherMakerList() = default;

    std::mutex m_Mutex;
    std::vector<deviceinfo> m_List;
};
