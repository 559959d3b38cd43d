// What a front end remembers of its run, one rule for both: a device of the
// registry's accepted list once it has answered a search (a notice alone is
// anyone's to forge), and a bounded number of new far addresses.
#pragma once

#include "DeviceChange.h"
#include "RememberedDevices.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CDeviceSearchInterface;

namespace nasscout {

class FoundMemory {
  public:
    // Listens to the registry from now on: make it before the search starts.
    // An empty path reads and writes nothing.
    FoundMemory(CDeviceSearchInterface& registry, std::string path);
    ~FoundMemory();
    FoundMemory(const FoundMemory&) = delete;
    FoundMemory& operator=(const FoundMemory&) = delete;

    const std::string& Path() const { return m_path; }
    // The remembered devices. warning: a line to show, or empty.
    std::vector<RememberedDevice> Load(int64_t now, std::string& warning);
    // Adds the registry's answered devices to the file. warning is set only for
    // a line not said before in this run, so a folder that cannot be written
    // is said once however often this is called.
    void RememberFound(int64_t now, std::string& warning);

    // Whether a record answering a search has come from this address since it
    // was last added to the accepted list.
    bool Answered(const std::string& address);

  private:
    void See(const DeviceChange& change);
    std::string Once(const std::string& line);

    CDeviceSearchInterface& m_registry;
    std::string m_path;
    int m_listener = 0;
    std::mutex m_mutex; // guards m_answered: the listener runs on receive threads
    std::set<std::string> m_answered;
    RunAdditions m_run;
    std::set<std::string> m_said;
};

} // namespace nasscout
