/*
 * Switches two device finders on and off together. Turning them on creates and starts both;
 * turning them off stops and destroys both, then withdraws what they had put into the registry.
 * Search rounds are passed on to the WS-Discovery source alone.
 */
#include "StandardSources.h"

#include "DiagnosticLog.h"

#include "DeviceSearchInterface.h"
#include "DeviceSource.h"
#include "DnsSdSource.h"
#include "RegistryRow.h"
#include "SearchSession.h"
#include "WsdSource.h"

#include <string>
#include <vector>

StandardSources::StandardSources(CDeviceSearchInterface& registry) : m_registry(registry) {}

StandardSources::~StandardSources() = default;

void StandardSources::run(bool on)
{
    if (on) {
        if (running())
            return;
        const auto say = [](const std::string& line) { DiagnosticLine(line); };
        m_dnsSd = std::make_unique<DnsSdSource>(m_registry, say);
        m_dnsSd->Start();
        m_wsd = std::make_unique<WsdSource>(m_registry, say);
        m_wsd->Start();
        m_justStarted = true;
        return;
    }
    if (!running())
        return;
    m_dnsSd->Stop();
    m_dnsSd.reset();
    m_wsd->Stop();
    m_wsd.reset();
    // Rows of a source not shown do not stay behind.
    std::vector<RegistryRow> rows;
    // Read after both sources have stopped, into a list of its own, so the removals below do not
    // disturb the loop. A row that both sources found is withdrawn once for each.
    m_registry.GetRows(rows);
    for (const RegistryRow& row : rows)
        for (const DeviceSources source : {kSourceDnsSd, kSourceWsd})
            if (row.sources & source)
                m_registry.RemoveStandardDevice(source, row.record.ip);
}

void StandardSources::newRound()
{
    if (!m_wsd)
        return;
    // Swallows one round after a start; the second is the first to reach m_wsd.
    if (m_justStarted) {
        m_justStarted = false;
        return;
    }
    m_wsd->NewRound(nasscout::kSilentRounds);
}
