/*
 * Records the calls made on a worker and hands tests copies of them. Each worker keeps its packets
 * and datagrams under its own mutex, while the order of clears and sends across workers goes into
 * one process-wide list under another. Tests can therefore read while a receive thread is still
 * writing.
 */
#include "RecordingWorker.h"

#include "SearchDeviceHandle/SearchDeviceClient.h"

#include <cstring>

namespace {
std::mutex g_eventsMutex;
std::vector<std::string> g_events;

void AddEvent(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(event);
}
} // namespace

void RecordingWorker::ClearOldDeviceInfo()
{
    AddEvent("clear " + m_name);
    CSearchDeviceThread::ClearOldDeviceInfo();
}

int RecordingWorker::SendSearchCommandToDevice(dhcppacket& packet)
{
    AddEvent("send " + m_name);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back(packet);
    return 0;
}

void RecordingWorker::HandleReceiveInfo(char* data, int length, std::string& fromIP)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Reads one byte past the datagram, so the caller's buffer must be longer than length.
        m_received.push_back(
            {std::string(data, static_cast<std::size_t>(length)), data[length] == '\0', fromIP});
    }
    // Reports after the lock is released, so the client's handling never runs under this worker's
    // mutex.
    if (reportDevices) {
        deviceinfo record;
        // Copies at most 31 characters; the 32nd byte stays zero from the fresh record and ends
        // the text.
        std::strncpy(record.id, data, 31);
        std::strncpy(record.ip, fromIP.c_str(), 31);
        record.type = 1;
        CSearchDeviceClient::HandleDeviceMessage(&record, 240, m_nLocalPort);
    }
}

std::vector<ReceivedDatagram> RecordingWorker::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<dhcppacket> RecordingWorker::Sent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<std::string> RecordingWorker::Events()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    return g_events;
}
