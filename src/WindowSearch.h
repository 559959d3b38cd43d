// The window's searches: the search session on the search thread, which the
// GUI thread only posts to (each round, the addresses given, looked up off
// this thread once a round), and the greying of the rows that stopped
// answering.
#pragma once

#include "TargetLookup.h"

#include "AddressSweep.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDeviceSearchInterface;
class DeviceRowModel;
class SearchThread;

class WindowSearch : public QObject {
    Q_OBJECT

  public:
    explicit WindowSearch(DeviceRowModel& rows);
    // stop().
    ~WindowSearch() override;

    // Starts the search thread, which starts the library once per process and
    // makes the session; memoryPath: where the devices found are remembered,
    // empty for nowhere.
    void open(CDeviceSearchInterface& registry, const std::string& memoryPath);
    bool opened() const { return m_thread != nullptr; }
    // One search round: the search sent three times about 250 ms apart, and
    // to the addresses given, once their names are looked up.
    void startRound(const QStringList& given);
    // Searches ranges now, and with every round from now on; nothing before open.
    void searchNow(const std::vector<nasscout::AddressRange>& ranges);
    void rememberFound();
    // Greys the rows that stayed silent for the last rounds, from when each last answered.
    void greySilent();
    // Restores rows that answered in the current round.
    void ungreyAnswered();
    // Ends the search thread, waiting for it a few seconds at most (a send
    // blocked on ARP returns within the kernel's ARP timeout); nothing is sent
    // afterwards. False when it had not ended by then.
    bool stop();

    // As of the search thread's last turn; 0 before open.
    uint64_t sent() const;
    std::size_t passesWaiting() const;
    // Everything asked of the search thread so far has been done.
    bool settled() const;

  private:
    DeviceRowModel& m_rows;
    CDeviceSearchInterface* m_registry = nullptr;
    std::unique_ptr<SearchThread> m_thread;
    TargetLookup m_targetLookup; // the addresses given, for each round
};
