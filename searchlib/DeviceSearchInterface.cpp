#include "DeviceSearchInterface.h"

#include "SearchDeviceOpt.h"

#include <cstdio>
#include <cstring>

namespace {

// ASCII only: bytes of other character sets stay as they came.
void ToUpper(char* text, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// The terminating zero is part of the comparison: "ZORVAX" is another maker.
bool UpperCaseFactoryAccepted(const char* factory)
{
    return std::memcmp(factory, "ZORVA", 6) == 0 || std::memcmp(factory, "NEBRO5", 7) == 0;
}

// A text field as compared everywhere: up to its terminator, at most 32 bytes.
std::string FieldText(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

// "\nNewDeviceInfo.factory = %.32s\n" in one write, without printf's parse of
// the format on every record (it is written for every answer and notice).
void WriteFactoryLine(const char (&factory)[32])
{
    static const char kHead[] = "\nNewDeviceInfo.factory = ";
    char line[sizeof kHead - 1 + sizeof factory + 1];
    std::size_t length = strnlen(factory, sizeof factory);
    std::memcpy(line, kHead, sizeof kHead - 1);
    std::memcpy(line + sizeof kHead - 1, factory, length);
    line[sizeof kHead - 1 + length] = '\n';
    std::fwrite(line, 1, sizeof kHead - 1 + length + 1, stdout);
}

} // namespace

bool CDeviceSearchInterface::IsAcceptedFactory(const char (&factory)[32])
{
    char upper[sizeof factory];
    std::memcpy(upper, factory, sizeof upper);
    ToUpper(upper, 8);
    return UpperCaseFactoryAccepted(upper);
}

CDeviceSearchInterface& CDeviceSearchInterface::GetInstance()
{
    static CDeviceSearchInterface* g_DeviceSearchInterface = new CDeviceSearchInterface;
    return *g_DeviceSearchInterface;
}

int CDeviceSearchInterface::DeviceSearchDllInit(DeviceRecallFunc recall, bool logEnable, const char* logPath,
                                                bool multiIP)
{
    m_pRecallFunc = recall;
    return search_dll_init(&CDeviceSearchInterface::SearchDeviceRecallHandle, logEnable, logPath, multiIP);
}

int CDeviceSearchInterface::SearchDeviceRecallHandle(void* record, int port)
{
    CDeviceSearchInterface& registry = GetInstance();
    deviceinfo copy;
    std::memcpy(static_cast<void*>(&copy), record, sizeof copy);
    if (copy.type == 4)
        registry.DelDeviceInfo(copy.id);
    else if (copy.type == 1 || copy.type == 2)
        registry.AddDeviceInfo(copy);
    // The forward callback sees the library's record, not the upper-cased copy.
    if (registry.m_pRecallFunc != nullptr)
        return registry.m_pRecallFunc(record, port);
    return 0;
}

int CDeviceSearchInterface::SendSearchDeviceCommand(dhcppacket* request)
{
    return SendMessageToDevice(request);
}

void CDeviceSearchInterface::AddDeviceInfo(deviceinfo& record)
{
    ToUpper(record.factory, 8);
    WriteFactoryLine(record.factory);
    if (!UpperCaseFactoryAccepted(record.factory))
        return;

    std::string address = FieldText(record.ip);
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    auto found = m_IpIndex.find(address);
    if (found == m_IpIndex.end()) {
        m_IpIndex.emplace(std::move(address), m_DeviceList.size());
        m_DeviceList.push_back(record);
        return;
    }
    deviceinfo& entry = m_DeviceList[found->second];
    if (entry.compare(record))
        entry.ttl = record.ttl;
    else
        entry.alterValue(record);
}

void CDeviceSearchInterface::DelDeviceInfo(const char* id)
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    for (std::size_t i = 0; i < m_DeviceList.size(); ++i) {
        if (std::strncmp(m_DeviceList[i].id, id, 32) != 0)
            continue;
        m_IpIndex.erase(FieldText(m_DeviceList[i].ip));
        m_DeviceList.erase(m_DeviceList.begin() + static_cast<std::ptrdiff_t>(i));
        // The entries behind it moved up by one.
        for (auto& position : m_IpIndex)
            if (position.second > i)
                --position.second;
        return;
    }
}

void CDeviceSearchInterface::GetDeviceList(std::vector<deviceinfo>& out)
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    out = m_DeviceList;
}

void CDeviceSearchInterface::ClearDeviceList()
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    m_DeviceList.clear();
    m_IpIndex.clear();
}
