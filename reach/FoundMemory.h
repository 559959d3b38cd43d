// What a front end remembers of its run, one rule for both: a device of the
// registry's accepted list once it has answered a search (a notice alone is
// anyone's to forge), and a bounded number of new far addresses.
#pragma once

#include "RememberedDevices.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CDeviceSearchInterface;

namespace nasscout {

class FoundMemory {
  public:
    // An empty path reads and writes nothing.
    FoundMemory(CDeviceSearchInterface& registry, std::string path);

    const std::string& Path() const { return m_path; }
    // The remembered devices. warning: a line to show, or empty.
    std::vector<RememberedDevice> Load(int64_t now, std::string& warning);
    // Adds the registry's answered devices to the file. warning is set only for
    // a line not said before in this run, so a folder that cannot be written
    // is said once however often this is called.
    void RememberFound(int64_t now, std::string& warning);

  private:
    std::string Once(const std::string& line);

    CDeviceSearchInterface& m_registry;
    std::string m_path;
    RunAdditions m_run;
    std::set<std::string> m_said;
};

} // namespace nasscout
