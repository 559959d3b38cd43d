// The devices a front end found before, kept between runs in
// $XDG_STATE_HOME/nasscout/devices.json, so that one found behind a router
// (or given as a target) is searched for again without being asked.
#pragma once

#include "Common/CommonStruct.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nasscout {

struct RememberedDevice {
    std::string address;
    std::string id, host, product, maker; // from a record: as NetworkText shows them
    int64_t lastSeen = 0; // seconds since the epoch
};

constexpr std::size_t kMaxRememberedDevices = 1024;

// A registry record as the memory keeps it.
RememberedDevice RememberedFromRecord(const deviceinfo& record, int64_t seenAt);
std::vector<RememberedDevice> RememberedFromRecords(const std::vector<deviceinfo>& records, int64_t seenAt);
// "2026-12-18T19:40:00Z" and back; false for anything else.
std::string FormatUtc(int64_t seconds);
bool ParseUtc(const std::string& text, int64_t& seconds);

class DeviceMemory {
  public:
    // $XDG_STATE_HOME/nasscout/devices.json, or ~/.local/state/nasscout/devices.json
    // when it is unset or not absolute. Empty when there is no home either.
    static std::string DefaultPath();

    explicit DeviceMemory(std::string path);
    const std::string& Path() const { return m_path; }

    // Most recently seen first. A missing file is an empty list. A damaged or
    // unreadable one is renamed to devices.json.bad and read as empty; warning
    // then holds one line saying so (it is left alone otherwise).
    std::vector<RememberedDevice> Load(std::string& warning) const;
    // Merges these sightings into what the file holds now (by address, the
    // newer sighting wins), keeps the kMaxRememberedDevices most recently seen
    // and writes the file atomically. False with one line in warning on failure.
    bool Remember(const std::vector<RememberedDevice>& seen, std::string& warning) const;
    // Removes the entry of address, or every entry when address is empty; the
    // number removed. -1 with warning set when the file could not be written.
    int Forget(const std::string& address, std::string& warning) const;

  private:
    bool Store(std::vector<RememberedDevice> devices, std::string& warning) const;

    std::string m_path;
};

} // namespace nasscout
