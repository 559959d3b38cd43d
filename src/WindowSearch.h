// The window's searches: the shared search session driven from the event
// loop (each send when it is due, the given addresses looked up off this
// thread once a round), and the greying of the rows that stopped answering.
#pragma once

#include "TargetLookup.h"

#include "SearchSession.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CDeviceSearchInterface;
class DeviceRowModel;

class WindowSearch : public QObject {
    Q_OBJECT

  public:
    explicit WindowSearch(DeviceRowModel& rows);
    ~WindowSearch() override;

    // Starts the library, once per process, and makes the session; memoryPath:
    // where the devices found are remembered, empty for nowhere.
    void open(CDeviceSearchInterface& registry, const std::string& memoryPath);
    // Null before open.
    nasscout::SearchSession* session() const { return m_session.get(); }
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

  private:
    // Sends what the session has due, and waits for its next send.
    void poll();
    void schedule();

    DeviceRowModel& m_rows;
    std::unique_ptr<nasscout::SearchSession> m_session;
    TargetLookup m_targetLookup; // the addresses given, for each round
    QTimer m_timer;
};
