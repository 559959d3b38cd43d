// The per-address workers: one multicast-protocol worker per local IPv4 address.
#include "SearchDeviceClient.h"

#include "Common/SearchProtocol.h"
#include "SearchDeviceThread/SearchDeviceMultiCommandThread.h"
#include "ShowLog/ShowLog.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <exception>

using boost::asio::ip::tcp;
using SearchDeviceShowLog::io_printf;

void CSearchDeviceClient::GetCurrentDeviceLocalIP(std::vector<std::string>& localIPs)
{
    try {
        localIPs.clear();
        io_printf("Get Current Local IP Info ");
        // The host name's resolution alone decides; interfaces are not enumerated.
        // Asio's resolve(host, service) sets no flags, so ask for configured
        // families explicitly.
        boost::asio::io_context io;
        tcp::resolver resolver(io);
        tcp::resolver::results_type results =
            resolver.resolve(boost::asio::ip::host_name(), "", tcp::resolver::address_configured);
        for (const tcp::resolver::results_type::value_type& entry : results) {
            const boost::asio::ip::address address = entry.endpoint().address();
            if (!address.is_v4())
                continue;
            localIPs.push_back(address.to_string());
            io_printf("Get Current Local IP, IP = %s  ", localIPs.back().c_str());
        }
    } catch (const std::exception& e) {
        io_printf("Add To Mulitcast Group Error : %s   ", e.what());
    }
}

void CSearchDeviceClient::InitSearchDeviceCommandThread()
{
    std::vector<std::string> localIPs;
    GetCurrentDeviceLocalIP(localIPs);
    for (const std::string& ip : localIPs) {
        // Rows appended earlier in this pass count too: a listed-twice address gets one worker.
        bool known = std::any_of(m_vSearchDeviceThread.begin(), m_vSearchDeviceThread.end(),
                                 [&ip](const IPANDSEARCHTHREAD& row) { return row.strLocalIP == ip; });
        if (known)
            continue;
        CSearchDeviceThread* worker = new CSearchDeviceMultiCommandThead;
        worker->InitSearchThread(ip.c_str(), m_nPort, true);
        IPANDSEARCHTHREAD row;
        row.setvalue(ip, worker);
        m_vSearchDeviceThread.push_back(row);
        // Ports are never reused, whatever became of the worker's set-up.
        m_nPort += SearchProtocol::kPerAddressPortStep;
    }
}
