// The devices a front end found before, kept between runs in
// $XDG_STATE_HOME/nasscout/devices.json, so that one found behind a router
// (or given as a target) is searched for again without being asked.
#pragma once

#include "DeviceRecord.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nasscout {

struct RememberedDevice {
    std::string address;
    std::string id, host, product, maker; // from a record: as NetworkText shows them
    int64_t lastSeen = 0;                 // seconds since the epoch
};

constexpr std::size_t kMaxRememberedDevices = 1024;
// An entry not seen for this long goes when the file is read or written.
constexpr int64_t kRememberedForSeconds = 30 * 24 * 3600;
// Every later search goes straight to each far address (one not on a local
// link), so one run adds at most this many of them: a burst of forged answers
// cannot push the real ones out.
constexpr std::size_t kMaxNewFarPerRun = 16;
// A file beyond this is not read (1024 entries take about 250 kB), nor is JSON
// nested deeper than kMaxMemoryDepth.
constexpr std::size_t kMaxMemoryFileBytes = 4 * 1024 * 1024;
constexpr int kMaxMemoryDepth = 16;
// The window, the CLI and the publishing service all write the file: each
// write holds an flock on devices.json.lock beside it for its whole
// read-merge-write, and waits this long for another's before it gives up.
constexpr std::chrono::milliseconds kMemoryLockWait{5000};

// What one run has added, across its writes.
struct RunAdditions {
    std::function<bool(const std::string& address)> isFar; // null: no address is far
    std::size_t farAdded = 0;                              // counts only what reached the file
};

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

    explicit DeviceMemory(std::string path, std::chrono::milliseconds lockWait = kMemoryLockWait);
    const std::string& Path() const { return m_path; }

    // Most recently seen first, without those not seen for kRememberedForSeconds
    // before now (seconds since the epoch). A missing file is an empty list. A
    // damaged or unreadable one, one that is not a regular file (a FIFO is not
    // waited on), larger than kMaxMemoryFileBytes or nested deeper than
    // kMaxMemoryDepth, is renamed to devices.json.bad and read as empty; warning
    // then holds one line saying so (it is left alone otherwise). A directory
    // is left where it is, with one line.
    std::vector<RememberedDevice> Load(std::string& warning, int64_t now) const;
    // Merges these sightings into what the file holds now (by address, the
    // newer sighting wins), keeps the kMaxRememberedDevices most recently seen
    // (local ones go before far ones, which only this list finds again) and
    // writes the file atomically, holding the lock throughout. With run, a far address not in the file is
    // added only while run->farAdded is below kMaxNewFarPerRun. False with one
    // line in warning on failure, when a directory stands in the file's place,
    // and when another program held the lock for all of lockWait (nothing is
    // written then).
    bool Remember(const std::vector<RememberedDevice>& seen, int64_t now, std::string& warning,
                  RunAdditions* run = nullptr) const;
    // Removes the entry of address, or every entry when address is empty; the
    // number removed. -1 with warning set when the file could not be written
    // or the lock was not had within lockWait.
    int Forget(const std::string& address, int64_t now, std::string& warning) const;

  private:
    // Load, and whether the file's place can be written (false: a directory).
    std::vector<RememberedDevice> Read(std::string& warning, int64_t now, bool& writable) const;
    bool Store(std::vector<RememberedDevice> devices, std::string& warning) const;

    std::string m_path;
    std::chrono::milliseconds m_lockWait;
};

} // namespace nasscout
