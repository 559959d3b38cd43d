// Which records are one row: the key the front ends give a record names the
// registry entry it went into, no more and no fewer. Fed through the result
// callback, every change's key is checked against the entries it reports.
#include "AddressKey.h"
#include "DeviceSearchInterface.h"
#include "RecordBuilder.h"
#include "StdoutSilencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Fed {
    const char* id;
    std::string ip; // the whole field, bytes after a terminator included
    const char* host;
    const char* factory;
    int type;
};

struct KeyCase {
    const char* name;
    std::vector<Fed> fed;
    std::size_t rows; // entries, and distinct keys, at the end
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

const std::string kFull(32, '7'); // a field with no terminator

const KeyCase kCases[] = {
    {"SameAddressOneRow",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}, {"id1", "10.231.0.5", "renamed", "NEBRO5", 2}},
     1},
    {"OtherAddressOtherRow",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}, {"id1", "10.231.0.50", "nas2", "ZORVA", 1}},
     2},
    // Why the key holds the list: both lists may hold one address.
    {"SameAddressInBothListsIsTwoRows",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}, {"id2", "10.231.0.5", "cam", "ACME", 1}},
     2},
    {"BytesAfterTheTerminatorAreTheSameRow",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1},
      {"id1", std::string("10.231.0.5\0junk", 15), "renamed", "ZORVA", 1}},
     1},
    {"FullFieldWithoutTerminator",
     {{"id1", kFull, "nas1", "ZORVA", 1}, {"id1", kFull, "renamed", "ZORVA", 2}},
     1},
    {"GoodbyeRemovesItsListsRowOnly",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1},
      {"id2", "10.231.0.5", "cam", "ACME", 1},
      {"id2", "10.231.0.5", "", "", 4}},
     1},
};

class EntryKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EntryKeys, OneKeyPerRegistryEntry)
{
    const KeyCase& c = GetParam();
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(true);
    registry.ClearDeviceList();

    std::unordered_set<EntryKey, EntryKeyHash> rows;
    std::vector<std::string> faults;
    const int handle = registry.AddChangeListener([&](const DeviceChange& change) {
        const EntryKey key = EntryKey::Of(change.record, change.accepted);
        const bool known = rows.count(key) != 0;
        const std::string what = std::string(key.address.Bytes()) + (change.accepted ? "" : " (other)");
        if (change.kind == DeviceChangeKind::Added && known)
            faults.push_back("added twice: " + what);
        if (change.kind != DeviceChangeKind::Added && !known)
            faults.push_back("changed or removed, never added: " + what);
        if (change.kind == DeviceChangeKind::Removed)
            rows.erase(key);
        else
            rows.insert(key);
    });
    {
        StdoutSilencer quiet; // the registry's factory lines
        for (const Fed& fed : c.fed) {
            deviceinfo record = MakeRecord({fed.id, "", fed.host, fed.factory, fed.type});
            std::memcpy(record.ip, fed.ip.data(), std::min(fed.ip.size(), sizeof record.ip));
            CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
        }
    }
    registry.RemoveChangeListener(handle);

    EXPECT_TRUE(faults.empty()) << faults.front();
    std::vector<deviceinfo> accepted, others;
    registry.GetDeviceList(accepted);
    registry.GetOtherMakerList(others);
    EXPECT_EQ(accepted.size(), registry.DeviceCount());
    EXPECT_EQ(c.rows, accepted.size() + others.size());
    EXPECT_EQ(c.rows, rows.size());
    for (const deviceinfo& entry : accepted)
        EXPECT_EQ(1u, rows.count(EntryKey::Of(entry, true))) << entry.ip;
    for (const deviceinfo& entry : others)
        EXPECT_EQ(1u, rows.count(EntryKey::Of(entry, false))) << entry.ip;
}

INSTANTIATE_TEST_SUITE_P(Registry, EntryKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& p) { return p.param.name; });

} // namespace
