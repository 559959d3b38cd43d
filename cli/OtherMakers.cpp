/*
 * Keeps a mutex-guarded list of devices whose maker the registry does not accept. ForwardCallback
 * copies each raw record and hands it to Take, which drops, merges or appends it; readers get a
 * copy through Snapshot.
 */
#include "OtherMakers.h"

#include "DeviceSearchInterface.h"

#include <cstring>

OtherMakerList& OtherMakerList::Instance()
{
    static OtherMakerList* instance = new OtherMakerList;
    return *instance;
}

int OtherMakerList::ForwardCallback(void* record, int port)
{
    (void)port;
    deviceinfo copy;
    std::memcpy(static_cast<void*>(&copy), record, sizeof copy);
    Instance().Take(copy);
    return 0;
}

void OtherMakerList::Take(const deviceinfo& record)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Handled before the maker check, and it returns even without a match, so a goodbye is never
    // appended.
    if (record.type == 4) {
        for (auto it = m_List.begin(); it != m_List.end(); ++it) {
            if (std::strncmp(it->id, record.id, 32) == 0) {
                m_List.erase(it);
                return;
            }
        }
        return;
    }
    if ((record.type != 1 && record.type != 2) || CDeviceSearchInterface::IsAcceptedFactory(record.factory))
        return;
    // The first entry that matches either way ends the search, so one record updates at most one
    // entry.
    for (deviceinfo& entry : m_List) {
        if (entry.compare(record)) {
            entry.ttl = record.ttl;
            return;
        }
        if (std::strncmp(entry.ip, record.ip, 32) == 0) {
            entry.alterValue(record);
            return;
        }
    }
    m_List.push_back(record);
}

void OtherMakerList::Snapshot(std::vector<deviceinfo>& out)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    out = m_List;
}

void OtherMakerList::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_List.clear();
}
