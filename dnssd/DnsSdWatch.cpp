#include "DnsSdWatch.h"

#include "DeviceSearchInterface.h"
#include "DnsSdPublisher.h"
#include "DnsSdRecord.h"

#include <cstdio>

DnsSdWatch::DnsSdWatch(CDeviceSearchInterface& registry)
    : m_Registry(registry), m_pPublisher(new DnsSdPublisher([](const std::string& line) {
          std::fprintf(stderr, "nasscout-cli: %s\n", line.c_str());
      }))
{
    m_pPublisher->Start();
    DnsSdPublisher* publisher = m_pPublisher.get();
    // Runs on receive threads: Put and Remove never wait for the daemon.
    m_nListener = m_Registry.AddChangeListener([publisher](const DeviceChange& change) {
        if (!change.accepted)
            return; // only the registry's own list is announced
        if (change.kind == DeviceChangeKind::Removed)
            publisher->Remove(DnsSdAddress(change.record));
        else
            publisher->Put(MakeDnsSdRecord(change.record));
    });
}

DnsSdWatch::~DnsSdWatch()
{
    m_Registry.RemoveChangeListener(m_nListener);
    m_pPublisher->Stop();
}
