// The real window from its layout, started as main() starts it, inside the
// test's isolated network namespace; a probe worker in the library's worker
// table records every search the window sends.
#pragma once

#include "../language/QtTestSupport.h"

#include "ApplicationMain.h"
#include "Bundle.h"
#include "Controller.h"
#include "PreferredLanguage.h"

#include "DeviceSearchInterface.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceThread.h"

#include <QByteArray>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace nasscout::test {

// A worker without a socket: it only remembers the requests it was asked to send.
class SearchProbe : public CSearchDeviceThread {
  public:
    int SendSearchCommandToDevice(dhcppacket& packet) override
    {
        requests.emplace_back(reinterpret_cast<const char*>(&packet), int(sizeof packet));
        return 0;
    }
    std::vector<QByteArray> requests;
};

inline SearchProbe& InstallSearchProbe()
{
    static SearchProbe* probe = [] {
        auto* p = new SearchProbe; // workers are never freed
        IPANDSEARCHTHREAD row;
        row.setvalue("", p);
        CSearchDeviceClient::m_vSearchDeviceThread.push_back(row);
        return p;
    }();
    return *probe;
}

inline deviceinfo MakeRecord(const char* ip, const char* host, const char* product,
                             const char* factory = "ZORVA", int type = 1, const char* id = nullptr)
{
    deviceinfo record;
    std::snprintf(record.id, sizeof record.id, "%s", id != nullptr ? id : ip);
    std::snprintf(record.ip, sizeof record.ip, "%s", ip);
    std::snprintf(record.host, sizeof record.host, "%s", host);
    std::snprintf(record.product, sizeof record.product, "%s", product);
    std::snprintf(record.factory, sizeof record.factory, "%s", factory);
    record.type = type;
    return record;
}

// As a worker's receive thread hands a record over.
inline void Feed(const std::vector<deviceinfo>& records)
{
    std::thread worker([records] {
        for (deviceinfo record : records)
            CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
    });
    worker.join();
}

inline void UseTestResources(const char* language = "en")
{
    SetCommandLineLanguage(language);
    SetResourceDirectories({QStringLiteral(NASSCOUT_BUILD_RESOURCES)});
}

} // namespace nasscout::test
