// The registry's filter, merge and removal rules, fed through its result callback.
#include "DeviceSearchInterface.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Held for each append in ForwardCallback, so the tests must hold it too while they clear or
// compare the list.
std::mutex g_SeenMutex;
// The maker text of each forwarded record, in the order the calls came.
std::vector<std::string> g_SeenFactories;

// Copies the maker text, so nothing here refers to the record after the call. The 7 is a marker:
// the test expects SearchDeviceRecallHandle to hand this same value back.
int ForwardCallback(void* record, int port)
{
    (void)port;
    std::lock_guard<std::mutex> lock(g_SeenMutex);
    g_SeenFactories.emplace_back(static_cast<deviceinfo*>(record)->factory);
    return 7;
}

// One scenario: the list is filled from stored, the fed records go through the result callback,
// and the outcome is held against expected and printed.
struct RegistryCase {
    const char* name;
    std::vector<RecordSpec> stored; // put in with AddDeviceInfo first
    std::vector<RecordSpec> fed;    // then handed to the result callback
    // Order counts, as entries are compared by index: a replaced entry keeps its place and a new
    // one goes to the end.
    std::vector<RecordSpec> expected;
    std::string printed; // what the fed records print on standard output
};

std::ostream& operator<<(std::ostream& out, const RegistryCase& c) { return out << c.name; }

// The maker is upper-cased over its first eight bytes, so "othermakername" prints as
// "OTHERMAKername", and then must equal ZORVA or NEBRO5 in full. The line is printed before that
// check, so refused makers print one too. Fed records of type 0, 3 and 4 print nothing. A ttl not
// given is 60.
const std::vector<RegistryCase> kCases = {
    {"LowerCaseMakerStoredUpperCase",
     {},
     {{"id1", "10.231.0.5", "nas1", "zorva", 1}, {"id2", "10.231.0.6", "nas2", "Nebro5", 2}},
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}, {"id2", "10.231.0.6", "nas2", "NEBRO5", 2}},
     "\nNewDeviceInfo.factory = ZORVA\n\nNewDeviceInfo.factory = NEBRO5\n"},
    {"LongerMakerNamesRejected",
     {},
     {{"id1", "10.231.0.5", "nas1", "ZORVAX", 1},
      {"id2", "10.231.0.6", "nas2", "nebro55", 2},
      {"id3", "10.231.0.7", "nas3", "zorv", 1}},
     {},
     "\nNewDeviceInfo.factory = ZORVAX\n\nNewDeviceInfo.factory = NEBRO55\n\nNewDeviceInfo.factory = ZORV\n"},
    {"OnlyFirstEightBytesUpperCased",
     {},
     {{"id1", "10.231.0.5", "nas1", "othermakername", 1}},
     {},
     "\nNewDeviceInfo.factory = OTHERMAKername\n"},
    {"TypesZeroAndThreeChangeNothing",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}},
     {{"id1", "10.231.0.5", "renamed", "ZORVA", 0},
      {"id9", "10.231.0.9", "nas9", "ZORVA", 3},
      {"id1", "10.231.0.5", "renamed", "ZORVA", 3}},
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}},
     ""},
    {"IdenticalRecordRefreshesTtlOnly",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}, {"id2", "10.231.0.6", "nas2", "ZORVA", 1}},
     {{"id1", "10.231.0.5", "nas1", "zorva", 1, 7}},
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1, 7}, {"id2", "10.231.0.6", "nas2", "ZORVA", 1}},
     "\nNewDeviceInfo.factory = ZORVA\n"},
    {"SameAddressNewHostReplacedInPlace",
     {{"id1", "10.231.0.5", "a-rather-long-host-name", "ZORVA", 1},
      {"id2", "10.231.0.6", "nas2", "ZORVA", 1}},
     {{"id7", "10.231.0.5", "short", "NEBRO5", 2, 9}},
     {{"id7", "10.231.0.5", "short", "NEBRO5", 2, 9}, {"id2", "10.231.0.6", "nas2", "ZORVA", 1}},
     "\nNewDeviceInfo.factory = NEBRO5\n"},
    {"SameIdNewAddressAppendedGoodbyeRemovesOnlyItsAddress",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}},
     {{"id1", "10.231.0.8", "nas1", "ZORVA", 1}, {"id1", "10.231.0.8", "nas1", "ZORVA", 4}},
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}},
     "\nNewDeviceInfo.factory = ZORVA\n"},
    {"GoodbyeOfAnotherMakerRemoves",
     {{"id0", "10.231.0.4", "nas0", "ZORVA", 1},
      {"id1", "10.231.0.5", "nas1", "ZORVA", 1},
      {"id2", "10.231.0.6", "nas2", "ZORVA", 1}},
     {{"id1", "10.231.0.5", "", "SOMEONE", 4}},
     {{"id0", "10.231.0.4", "nas0", "ZORVA", 1}, {"id2", "10.231.0.6", "nas2", "ZORVA", 1}},
     ""},
    {"GoodbyeOfUnknownIdChangesNothing",
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}},
     {{"id9", "10.231.0.5", "nas1", "ZORVA", 4}},
     {{"id1", "10.231.0.5", "nas1", "ZORVA", 1}},
     ""},
    {"FactoryLineEscapesControlBytes",
     {},
     {{"id1", "10.231.0.5", "nas1", "\x1b[2J\x1b]0;OWNED\a", 1}},
     {},
     "\nNewDeviceInfo.factory = \\x1B[2J\\x1B]0;OWNED\\x07\n"},
    {"EmptyListEmptySnapshot", {}, {}, {}, ""},
};

class RegistryCases : public ::testing::TestWithParam<RegistryCase> {
  protected:
    // Runs once before the first case; the forward callback set here serves all of them.
    static void SetUpTestSuite()
    {
        // Starts the library too; the test runs in a namespace of its own.
        CDeviceSearchInterface::GetInstance().DeviceSearchDllInit(&ForwardCallback, false, nullptr, false);
    }

    void SetUp() override
    {
        // The cases share one registry, so entries left by the case before would show up in this
        // one's snapshot.
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        std::lock_guard<std::mutex> lock(g_SeenMutex);
        g_SeenFactories.clear();
    }
};

TEST_P(RegistryCases, FeedAndSnapshot)
{
    const RegistryCase& c = GetParam();
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    for (const RecordSpec& spec : c.stored) {
        deviceinfo record = MakeRecord(spec);
        registry.AddDeviceInfo(record);
    }
    {
        // Emptied again after the stored records, so that the count at the end covers the fed ones
        // alone.
        std::lock_guard<std::mutex> lock(g_SeenMutex);
        g_SeenFactories.clear();
    }

    // Capture starts only now, because AddDeviceInfo prints maker lines as well and printed lists
    // just those of the fed records.
    testing::internal::CaptureStdout();
    for (const RecordSpec& spec : c.fed) {
        deviceinfo record = MakeRecord(spec);
        deviceinfo before;
        // A raw copy takes padding bytes along, which plain assignment need not do, so memcmp can
        // compare the whole object.
        std::memcpy(static_cast<void*>(&before), &record, sizeof record);
        // The return value is the one from ForwardCallback. The comparison after it shows that
        // upper-casing is not done in the caller's record: a fed "zorva" must still read "zorva".
        EXPECT_EQ(7, CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900));
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << "the library's record was changed";
    }
    EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());

    // Starts with three junk entries to show that GetDeviceList replaces what the vector held;
    // EmptyListEmptySnapshot must bring it down to none.
    std::vector<deviceinfo> snapshot(3, MakeRecord({"junk", "0.0.0.0", "junk", "ZORVA", 1}));
    registry.GetDeviceList(snapshot);
    // Has to stop the test on a mismatch, since the loop uses the snapshot's size to index
    // expected.
    ASSERT_EQ(c.expected.size(), snapshot.size());
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        deviceinfo want = MakeRecord(c.expected[i]);
        EXPECT_TRUE(want.compare(snapshot[i])) << "entry " << i << ": host " << snapshot[i].host << ", ip "
                                               << snapshot[i].ip << ", factory " << snapshot[i].factory;
        // In IdenticalRecordRefreshesTtlOnly this is the value that moves, from 60 to 7, while the
        // entry's texts stay as stored.
        EXPECT_EQ(want.ttl, snapshot[i].ttl) << "entry " << i;
    }

    // The forward callback sees every record as the library reported it.
    std::lock_guard<std::mutex> lock(g_SeenMutex);
    // Refused and ignored records count too: TypesZeroAndThreeChangeNothing feeds three records,
    // leaves the list as it was and still expects three makers here, in the spelling they were fed
    // with.
    ASSERT_EQ(c.fed.size(), g_SeenFactories.size());
    for (std::size_t i = 0; i < c.fed.size(); ++i)
        EXPECT_EQ(c.fed[i].factory, g_SeenFactories[i]);
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RegistryCase>& p) { return p.param.name; });

TEST(RegistryClear, EmptyAndFilledListsClear)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.ClearDeviceList();
    // The second call meets a list that is already empty, which must be harmless.
    registry.ClearDeviceList();
    // Given two entries beforehand, so an empty result shows that GetDeviceList cleared them.
    std::vector<deviceinfo> snapshot(2);
    registry.GetDeviceList(snapshot);
    EXPECT_TRUE(snapshot.empty());

    // Keeps the two maker lines out of the test output; the captured text is dropped.
    testing::internal::CaptureStdout();
    deviceinfo a = MakeRecord({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    deviceinfo b = MakeRecord({"id2", "10.231.0.6", "nas2", "NEBRO5", 2});
    registry.AddDeviceInfo(a);
    registry.AddDeviceInfo(b);
    testing::internal::GetCapturedStdout();
    registry.GetDeviceList(snapshot);
    EXPECT_EQ(2u, snapshot.size());
    registry.ClearDeviceList();
    registry.GetDeviceList(snapshot);
    EXPECT_TRUE(snapshot.empty());
}

} // namespace

// A maker field with no terminator prints its 32 bytes and stops there.
TEST(RegistryFactoryLine, FullFieldPrintsThirtyTwoBytes)
{
    deviceinfo record = MakeRecord({"id1", "10.231.0.5", "nas1", "", 1});
    // SetText would stop at 31 bytes and leave a terminator, so all 32 are copied directly. The
    // literal's own terminator is the 33rd byte and stays behind.
    std::memcpy(record.factory, "abcdefghijklmnopqrstuvwxyz012345", 32);
    testing::internal::CaptureStdout();
    // Only a to h, the first eight bytes, come out in upper case, and the line must end after the
    // 5 without running on into the next field.
    CDeviceSearchInterface::GetInstance().AddDeviceInfo(record);
    EXPECT_EQ("\nNewDeviceInfo.factory = ABCDEFGHijklmnopqrstuvwxyz012345\n",
              testing::internal::GetCapturedStdout());
}
