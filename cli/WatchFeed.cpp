#include "WatchFeed.h"

#include "DeviceListing.h"
#include "OtherMakers.h"
#include "WatchLine.h"

WatchFeed& WatchFeed::Instance()
{
    static WatchFeed* instance = new WatchFeed;
    return *instance;
}

int WatchFeed::ForwardCallback(void* record, int port)
{
    WatchFeed& feed = Instance();
    if (feed.m_bOtherMakers)
        OtherMakerList::ForwardCallback(record, port);
    feed.ListChanged();
    return 0;
}

void WatchFeed::Configure(bool json, bool withOtherMakers)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bJson = json;
    m_bOtherMakers = withOtherMakers;
}

void WatchFeed::ListChanged()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const WatchEvent& event : m_Tracker.Update(CollectDevices(m_bOtherMakers)))
        m_Pending.push_back(FormatWatchLine(event, m_bJson, m_bOtherMakers));
}

std::vector<std::string> WatchFeed::TakeLines()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> lines;
    lines.swap(m_Pending);
    return lines;
}
