// Snapshots taken while callbacks change the list from several threads.
#include "DeviceSearchInterface.h"
#include "RecordBuilder.h"
#include "StdoutSilencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kWriters = 4;
const int kDevicesPerWriter = 8;
const int kOperationsPerWriter = 20000;

// Every text field of a record carries the same tag, so a record that is half
// old and half new shows at once.
deviceinfo TaggedRecord(int writer, int device, int generation, int type)
{
    // Writer 2, device 5, generation 17 gives tag "2.5.17", host "h2.5.17" and product "p2.5.17",
    // while id and ip depend only on writer and device and so stay the same across generations.
    std::string tag =
        std::to_string(writer) + "." + std::to_string(device) + "." + std::to_string(generation);
    std::string ip = "10.231." + std::to_string(writer) + "." + std::to_string(device);
    std::string id = "id" + std::to_string(writer) + "." + std::to_string(device);
    deviceinfo record;
    SetText(record.id, id.c_str());
    SetText(record.ip, ip.c_str());
    SetText(record.host, ("h" + tag).c_str());
    SetText(record.product, ("p" + tag).c_str());
    SetText(record.extra, ("e" + tag).c_str());
    SetText(record.serverVersion, ("v" + tag).c_str());
    SetText(record.factory, generation % 2 ? "zorva" : "nebro5");
    record.type = type;
    record.ttl = generation;
    return record;
}

// Returns an empty string for a consistent entry, otherwise a description of the first mismatch.
// The host supplies the reference tag, and the other text fields are compared with it.
std::string CheckEntry(const deviceinfo& entry)
{
    std::string host(entry.host, strnlen(entry.host, 32));
    std::string tag = host.substr(1);
    if (std::string(entry.product) != "p" + tag || std::string(entry.extra) != "e" + tag ||
        std::string(entry.serverVersion) != "v" + tag)
        return "mixed record: " + host + " / " + entry.product + " / " + entry.extra + " / " +
               entry.serverVersion;
    // Cutting at the last dot drops the generation: "2.5.17" becomes "2.5", so the id must be
    // "id2.5".
    std::string device = tag.substr(0, tag.rfind('.'));
    if (std::string(entry.id) != "id" + device)
        return "id " + std::string(entry.id) + " with host " + host;
    // TaggedRecord writes the factory in lower case, so an entry passes only once the name has
    // been upper-cased.
    if (std::strcmp(entry.factory, "ZORVA") != 0 && std::strcmp(entry.factory, "NEBRO5") != 0)
        return "factory " + std::string(entry.factory);
    return std::string();
}

TEST(RegistrySnapshot, NeverShowsAChangeHalfDone)
{
    StdoutSilencer silence;
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    // The registry is a singleton, so entries left from earlier use would fail the tag and size
    // checks.
    registry.ClearDeviceList();

    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([w, &writersLeft] {
            // A fixed seed per writer makes its sequence of devices and types repeatable; only the
            // interleaving of threads varies. The unsigned arithmetic wraps on overflow.
            unsigned state = 12345u + static_cast<unsigned>(w);
            for (int i = 0; i < kOperationsPerWriter; ++i) {
                state = state * 1103515245u + 12345u;
                int device = static_cast<int>((state >> 8) % kDevicesPerWriter);
                int type = (state >> 16) % 5 == 0 ? 4 : 1 + static_cast<int>((state >> 20) % 2);
                deviceinfo record = TaggedRecord(w, device, i, type);
                CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1530 + w);
            }
            --writersLeft;
        });
    }

    std::vector<std::string> faults;
    int snapshots = 0;
    std::vector<deviceinfo> snapshot;
    // The second condition guarantees at least one snapshot even if the writers finish first.
    while (writersLeft.load() > 0 || snapshots == 0) {
        registry.GetDeviceList(snapshot);
        ++snapshots;
        std::set<std::string> addresses;
        for (const deviceinfo& entry : snapshot) {
            std::string fault = CheckEntry(entry);
            if (!fault.empty())
                faults.push_back(fault);
            // Each writer and device pair has its own ip, so a repeated address means one device
            // was listed twice.
            if (!addresses.insert(std::string(entry.ip, strnlen(entry.ip, 32))).second)
                faults.push_back("two entries with ip " + std::string(entry.ip));
        }
        if (snapshot.size() > static_cast<std::size_t>(kWriters * kDevicesPerWriter))
            faults.push_back("more entries than devices: " + std::to_string(snapshot.size()));
        // Emptying the list now and then makes the writers add devices again instead of only
        // updating existing ones.
        if (snapshots % 64 == 0)
            registry.ClearDeviceList();
        if (faults.size() > 10)
            break;
    }
    // Needed after an early break too: the writers hold a reference to writersLeft, and destroying
    // a joinable std::thread terminates the program.
    for (std::thread& t : threads)
        t.join();
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

} // namespace
