// What the registry tells its listeners, the merge of a device's records, the
// bound on its lists and the expiry of devices that stopped answering.
#include "DeviceSearchInterface.h"
#include "DeviceSource.h"
#include "RecordBuilder.h"
#include "StdoutSilencer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One change as a line: sign, list, address and host.
std::string Describe(const DeviceChange& change)
{
    static const char* const kSigns[] = {"+", "=", "-"};
    return std::string(kSigns[static_cast<int>(change.kind)]) + (change.accepted ? "" : "other ") +
           change.record.ip + " " + change.record.host;
}

// As Describe, with the sources that saw the address.
std::string DescribeWithSources(const DeviceChange& change)
{
    std::string line = Describe(change) + " [";
    for (const std::string& name : DeviceSourceNames(change.sources))
        line += (line.back() == '[' ? "" : " ") + name;
    return line + "]";
}

class Recorder {
  public:
    explicit Recorder(std::string (*describe)(const DeviceChange&) = Describe)
    {
        m_Handle = CDeviceSearchInterface::GetInstance().AddChangeListener(
            [this, describe](const DeviceChange& change) { m_Lines.push_back(describe(change)); });
    }
    ~Recorder() { CDeviceSearchInterface::GetInstance().RemoveChangeListener(m_Handle); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        lines.swap(m_Lines);
        return lines;
    }

  private:
    int m_Handle;
    std::vector<std::string> m_Lines;
};

void Feed(deviceinfo record)
{
    testing::internal::CaptureStdout();
    CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
    testing::internal::GetCapturedStdout();
}

void Feed(const RecordSpec& spec) { Feed(MakeRecord(spec)); }

using Lines = std::vector<std::string>;

TEST(RegistryEvents, AddChangeAndRemoveReportedInOrder)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Recorder recorder;
    Feed({"id1", "10.231.0.5", "nas1", "zorva", 1});
    Feed({"id2", "10.231.0.6", "nas2", "NEBRO5", 2});
    Feed({"id1", "10.231.0.5", "nas1", "ZORVA", 2}); // only the type differs: no change
    Feed({"id1", "10.231.0.5", "renamed", "ZORVA", 1});
    Feed({"id2", "10.231.0.6", "nas2", "NEBRO5", 4});
    Feed({"id3", "10.231.0.7", "nas3", "ZORVA", 1});
    EXPECT_EQ((Lines{"+10.231.0.5 nas1", "+10.231.0.6 nas2", "=10.231.0.5 renamed", "-10.231.0.6 nas2",
                     "+10.231.0.7 nas3"}),
              recorder.Take());

    registry.ClearDeviceList();
    EXPECT_EQ((Lines{"-10.231.0.5 renamed", "-10.231.0.7 nas3"}), recorder.Take());
    registry.ClearDeviceList();
    EXPECT_TRUE(recorder.Take().empty());
}

TEST(RegistryEvents, RemovedListenerHearsNothing)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    int heard = 0;
    int handle = registry.AddChangeListener([&heard](const DeviceChange&) { ++heard; });
    Feed({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    registry.RemoveChangeListener(handle);
    Feed({"id2", "10.231.0.6", "nas2", "ZORVA", 1});
    EXPECT_EQ(1, heard);
}

// A device answering over both protocols: the broadcast reply has no extra
// text and no server version, the multicast answer has both.
TEST(RegistryMerge, EmptyFieldsKeepTheStoredValues)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    deviceinfo multicast = MakeRecord({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    SetText(multicast.extra, "fw-2.1");
    SetText(multicast.serverVersion, "1.0");
    deviceinfo broadcast = MakeRecord({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    SetText(broadcast.id, "");

    Recorder recorder;
    for (int i = 0; i < 3; ++i) {
        Feed(multicast);
        Feed(broadcast);
    }
    EXPECT_EQ((Lines{"+10.231.0.5 nas1"}), recorder.Take());

    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("id1", list[0].id);
    EXPECT_STREQ("fw-2.1", list[0].extra);
    EXPECT_STREQ("1.0", list[0].serverVersion);

    // A field that does change is taken, and only then is it a change.
    SetText(broadcast.host, "renamed");
    Feed(broadcast);
    EXPECT_EQ((Lines{"=10.231.0.5 renamed"}), recorder.Take());
    registry.GetDeviceList(list);
    EXPECT_STREQ("fw-2.1", list[0].extra);
}

// One address, first answered by device A1 unless told; the records after it
// are told apart by their id: a record of A1 (or one without an id) fills in
// what it leaves empty, a record of another id is another device and inherits
// nothing.
deviceinfo AtAddress(const char* id, const char* host, const char* product, const char* extra,
                     const char* serverVersion)
{
    deviceinfo record = MakeRecord({id, "10.231.0.5", host, "ZORVA", 1});
    SetText(record.product, product);
    SetText(record.extra, extra);
    SetText(record.serverVersion, serverVersion);
    return record;
}

const deviceinfo kDeviceA = AtAddress("A1", "alpha", "P1", "fw-2.1", "1.0");

struct MergeCase {
    const char* name;
    std::vector<deviceinfo> fed; // after `first`
    deviceinfo expected;
    Lines events; // after the Added of `first`
    deviceinfo first = kDeviceA;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) { return out << c.name; }

const std::vector<MergeCase> kMerges = {
    {"SameIdEmptyFieldsKeepValues", {AtAddress("A1", "", "", "", "")}, kDeviceA, {}},
    {"SameIdFieldTakenOthersKept",
     {AtAddress("A1", "renamed", "", "", "")},
     AtAddress("A1", "renamed", "P1", "fw-2.1", "1.0"),
     {"=10.231.0.5 renamed"}},
    {"WithoutIdFillsIn",
     {AtAddress("", "", "", "fw-2.2", "")},
     AtAddress("A1", "alpha", "P1", "fw-2.2", "1.0"),
     {"=10.231.0.5 alpha"}},
    // A new device at the address must not be listed under the old one's name.
    {"OtherIdReplacesTextsWithEmptyOnes",
     {AtAddress("B2", "", "", "", "")},
     AtAddress("B2", "", "", "", ""),
     {"=10.231.0.5 "}},
    {"OtherIdWithTheSameTextsOtherwise",
     {AtAddress("B2", "alpha", "P1", "fw-2.1", "1.0")},
     AtAddress("B2", "alpha", "P1", "fw-2.1", "1.0"),
     {"=10.231.0.5 alpha"}},
    {"OtherIdRepeatedIsNoFurtherChange",
     {AtAddress("B2", "beta", "", "", ""), AtAddress("B2", "beta", "", "", ""),
      AtAddress("B2", "", "", "", "")},
     AtAddress("B2", "beta", "", "", ""),
     {"=10.231.0.5 beta"}},
    {"EntryWithoutIdTakesTheRecordsId",
     {AtAddress("A1", "", "", "fw-2.1", "")},
     AtAddress("A1", "alpha", "P1", "fw-2.1", ""),
     {"=10.231.0.5 alpha"},
     AtAddress("", "alpha", "P1", "", "")},
    // Two ids at one address (a device whose protocols disagree) replace each other.
    {"TwoIdsInTurnReplaceEachOther",
     {AtAddress("B2", "beta", "", "", ""), kDeviceA},
     kDeviceA,
     {"=10.231.0.5 beta", "=10.231.0.5 alpha"}},
};

class RegistryMergeRule : public ::testing::TestWithParam<MergeCase> {};

TEST_P(RegistryMergeRule, EntryAndEvents)
{
    const MergeCase& c = GetParam();
    Feed(c.first);
    Recorder recorder;
    for (const deviceinfo& record : c.fed)
        Feed(record);
    EXPECT_EQ(c.events, recorder.Take());

    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ(c.expected.id, list[0].id);
    EXPECT_STREQ(c.expected.ip, list[0].ip);
    EXPECT_STREQ(c.expected.host, list[0].host);
    EXPECT_STREQ(c.expected.product, list[0].product);
    EXPECT_STREQ(c.expected.extra, list[0].extra);
    EXPECT_STREQ(c.expected.serverVersion, list[0].serverVersion);
    EXPECT_STREQ(c.expected.factory, list[0].factory);
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryMergeRule, ::testing::ValuesIn(kMerges),
                         [](const ::testing::TestParamInfo<MergeCase>& p) { return p.param.name; });

struct GoodbyeCase {
    const char* name;
    RecordSpec goodbye;
    bool removes;
};

std::ostream& operator<<(std::ostream& out, const GoodbyeCase& c) { return out << c.name; }

class RegistryGoodbye : public ::testing::TestWithParam<GoodbyeCase> {};

TEST_P(RegistryGoodbye, RemovesOnlyTheEntryWithThatIdAndAddress)
{
    const GoodbyeCase& c = GetParam();
    Feed({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    Feed({"id2", "10.231.0.6", "nas2", "ZORVA", 1});
    Feed(c.goodbye);
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    ASSERT_EQ(c.removes ? 1u : 2u, list.size());
    EXPECT_STREQ(c.removes ? "10.231.0.6" : "10.231.0.5", list[0].ip);
}

const GoodbyeCase kGoodbyes[] = {
    {"FromTheDevice", {"id1", "10.231.0.5", "", "", 4}, true},
    {"OfAnotherMakerFromTheDevice", {"id1", "10.231.0.5", "", "SOMEONE", 4}, true},
    {"FromAnotherAddress", {"id1", "10.231.0.66", "", "ZORVA", 4}, false},
    {"FromTheOtherDevicesAddress", {"id1", "10.231.0.6", "", "ZORVA", 4}, false},
    {"WithoutAddress", {"id1", "", "", "ZORVA", 4}, false},
    {"WrongIdRightAddress", {"id9", "10.231.0.5", "", "ZORVA", 4}, false},
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryGoodbye, ::testing::ValuesIn(kGoodbyes),
                         [](const ::testing::TestParamInfo<GoodbyeCase>& p) { return p.param.name; });

deviceinfo Numbered(int n, const char* factory = "ZORVA")
{
    std::string ip = "10.231." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
    std::string id = "id" + std::to_string(n);
    return MakeRecord({id.c_str(), ip.c_str(), "nas", factory, 1});
}

const char kFullLine[] =
    "device list full (4096 entries); the devices seen longest ago give way to new ones\n";

// Records of these devices, silently: each prints its maker line.
void AddNumbered(int from, int to, const char* factory = "ZORVA")
{
    StdoutSilencer silence;
    for (int n = from; n < to; ++n) {
        deviceinfo record = Numbered(n, factory);
        CDeviceSearchInterface::GetInstance().AddDeviceInfo(record);
    }
}

std::string Line(char sign, const deviceinfo& record, const char* list = "")
{
    return std::string(1, sign) + list + record.ip + " " + record.host;
}

// Last-seen times come from the coarse monotonic clock: read it the same way.
std::chrono::steady_clock::time_point CoarseNow()
{
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(coarse.tv_sec) + std::chrono::nanoseconds(coarse.tv_nsec)));
}

// One host sending answers from 4,200 forged addresses used to fill the list
// and lock out every device that came later, for as long as the process ran.
TEST(RegistryBound, FloodOfNewAddressesCannotLockDevicesOut)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    const int capacity = static_cast<int>(CDeviceSearchInterface::kListCapacity);
    const int flood = 4200;
    Recorder recorder;
    testing::internal::CaptureStderr();
    AddNumbered(0, flood);
    EXPECT_EQ(kFullLine, testing::internal::GetCapturedStderr());

    // The entries seen longest ago gave way, each Removed before the new one's Added.
    Lines expected;
    for (int n = 0; n < flood; ++n) {
        if (n >= capacity)
            expected.push_back(Line('-', Numbered(n - capacity)));
        expected.push_back(Line('+', Numbered(n)));
    }
    EXPECT_EQ(expected, recorder.Take());
    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    ASSERT_EQ(static_cast<std::size_t>(capacity), list.size());
    // Each new device stands where the one it replaced stood.
    std::vector<std::string> kept;
    std::vector<std::string> latest;
    for (int i = 0; i < capacity; ++i) {
        kept.emplace_back(list[static_cast<std::size_t>(i)].ip);
        latest.emplace_back(Numbered(i < flood - capacity ? capacity + i : i).ip);
    }
    EXPECT_EQ(latest, kept);

    // A real device after the flood is listed; the line was said this round.
    testing::internal::CaptureStderr();
    deviceinfo real = MakeRecord({"real", "10.231.200.1", "realnas", "ZORVA", 1});
    Feed(real);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ((Lines{Line('-', Numbered(flood - capacity)), Line('+', real)}), recorder.Take());
    registry.GetDeviceList(list);
    ASSERT_EQ(static_cast<std::size_t>(capacity), list.size());
    EXPECT_STREQ("realnas", list[static_cast<std::size_t>(flood - capacity)].host);

    // Said again in the next round, once.
    registry.BeginSearchRound();
    testing::internal::CaptureStderr();
    AddNumbered(flood, flood + 2);
    EXPECT_EQ(kFullLine, testing::internal::GetCapturedStderr());
    recorder.Take();

    // A goodbye makes room: the next device takes it, nothing gives way.
    deviceinfo goodbye = Numbered(flood);
    goodbye.type = 4;
    Feed(goodbye);
    testing::internal::CaptureStderr();
    AddNumbered(flood + 2, flood + 3);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ((Lines{Line('-', Numbered(flood)), Line('+', Numbered(flood + 2))}), recorder.Take());
}

// Whichever entries were answered for longest ago give way, not the first stored.
TEST(RegistryBound, DevicesSeenLatelyOutlastTheFlood)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    const int capacity = static_cast<int>(CDeviceSearchInterface::kListCapacity);
    AddNumbered(0, capacity);
    // Seen-times are coarse: a later one must be later for certain.
    const auto filled = CoarseNow();
    ASSERT_TRUE(nasscout::test::WaitUntil([&] { return CoarseNow() > filled; }));
    Feed(Numbered(0)); // a repeat
    deviceinfo other = Numbered(1);
    other.type = 3; // any record of the address answers for it
    Feed(other);

    Recorder recorder;
    testing::internal::CaptureStderr();
    AddNumbered(capacity, capacity + 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ((Lines{Line('-', Numbered(2)), Line('+', Numbered(capacity)), Line('-', Numbered(3)),
                     Line('+', Numbered(capacity + 1))}),
              recorder.Take());
    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    ASSERT_EQ(static_cast<std::size_t>(capacity), list.size());
    EXPECT_STREQ(Numbered(0).ip, list[0].ip);
    EXPECT_STREQ(Numbered(1).ip, list[1].ip);
    EXPECT_STREQ(Numbered(capacity).ip, list[2].ip);
    EXPECT_STREQ(Numbered(capacity + 1).ip, list[3].ip);
    EXPECT_STREQ(Numbered(4).ip, list[4].ip);
}

// Which entries give way after a mix of sightings: whichever were answered for
// longest ago, in the order they were last answered for. Each sighting is a
// clock tick after the one before.
struct Sighting {
    int device;
    int type; // 0 and 3 answer for the address without touching the entry
};

struct EvictionCase {
    const char* name;
    std::vector<Sighting> sightings;
    int added;                  // new devices after the sightings
    std::vector<int> firstGone; // the first entries that give way, in order
    std::vector<int> lastGone;  // the last ones
};

std::ostream& operator<<(std::ostream& out, const EvictionCase& c) { return out << c.name; }

const int kFull = static_cast<int>(CDeviceSearchInterface::kListCapacity);

const EvictionCase kEvictions[] = {
    {"NoSightingsFirstStoredFirst", {}, 3, {0, 1, 2}, {}},
    {"RepeatOutlastsTheRest", {{0, 1}}, 2, {1, 2}, {}},
    {"ChangedRecordOutlastsTheRest", {{0, 2}}, 2, {1, 2}, {}},
    {"TypeZeroAndThreeRecordsCount", {{1, 0}, {0, 3}}, 2, {2, 3}, {}},
    {"SightedGoLastInTheOrderSeen", {{2, 1}, {0, 0}, {1, 3}}, kFull, {3, 4}, {2, 0, 1}},
    {"SeenAgainCountsTheLatest", {{0, 1}, {1, 1}, {0, 3}}, kFull, {2}, {1, 0}},
};

class RegistryEviction : public ::testing::TestWithParam<EvictionCase> {};

// Waits until the coarse clock is past its reading now.
void NextTick()
{
    const auto before = CoarseNow();
    ASSERT_TRUE(nasscout::test::WaitUntil([&] { return CoarseNow() > before; }));
}

// The addresses of the entries that gave way, in order.
std::vector<std::string> Gone(const Lines& events)
{
    std::vector<std::string> gone;
    for (const std::string& line : events)
        if (line[0] == '-')
            gone.push_back(line.substr(1, line.find(' ') - 1));
    return gone;
}

std::vector<std::string> Addresses(const std::vector<int>& devices)
{
    std::vector<std::string> addresses;
    for (int n : devices)
        addresses.emplace_back(Numbered(n).ip);
    return addresses;
}

TEST_P(RegistryEviction, LongestSilentGivesWayFirst)
{
    const EvictionCase& c = GetParam();
    AddNumbered(0, kFull);
    NextTick();
    for (const Sighting& sighting : c.sightings) {
        deviceinfo record = Numbered(sighting.device);
        record.type = sighting.type;
        if (sighting.type == 2)
            std::strcpy(record.host, "renamed");
        Feed(record);
        NextTick();
    }
    Recorder recorder;
    testing::internal::CaptureStderr();
    AddNumbered(kFull, kFull + c.added);
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> gone = Gone(recorder.Take());
    ASSERT_EQ(static_cast<std::size_t>(c.added), gone.size());
    const std::vector<std::string> first = Addresses(c.firstGone);
    const std::vector<std::string> last = Addresses(c.lastGone);
    EXPECT_EQ(first, std::vector<std::string>(gone.begin(), gone.begin() + static_cast<long>(first.size())));
    EXPECT_EQ(last, std::vector<std::string>(gone.end() - static_cast<long>(last.size()), gone.end()));
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryEviction, ::testing::ValuesIn(kEvictions),
                         [](const ::testing::TestParamInfo<EvictionCase>& p) { return p.param.name; });

// Expiry closes the gaps of the entries it removes and moves the rest up: the
// order in which they give way must move with them.
TEST(RegistryBound, SeenOrderSurvivesExpiry)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    AddNumbered(0, kFull);
    registry.BeginSearchRound();
    NextTick();
    AddNumbered(kFull - 1, kFull); // the last stored is seen first this round
    NextTick();
    AddNumbered(0, 5);
    AddNumbered(8, kFull - 1);
    EXPECT_EQ(3u, registry.ExpireSilentDevices(1)); // 5, 6 and 7

    Recorder recorder;
    testing::internal::CaptureStderr();
    AddNumbered(kFull, kFull + 5);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ((Lines{Line('+', Numbered(kFull)), Line('+', Numbered(kFull + 1)),
                     Line('+', Numbered(kFull + 2)), Line('-', Numbered(kFull - 1)),
                     Line('+', Numbered(kFull + 3)), Line('-', Numbered(0)), Line('+', Numbered(kFull + 4))}),
              recorder.Take());
    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    ASSERT_EQ(static_cast<std::size_t>(kFull), list.size());
    EXPECT_STREQ(Numbered(kFull + 4).ip, list[0].ip);
    EXPECT_STREQ(Numbered(8).ip, list[5].ip);
    EXPECT_STREQ(Numbered(kFull + 3).ip, list[static_cast<std::size_t>(kFull - 4)].ip);
    EXPECT_STREQ(Numbered(kFull + 2).ip, list.back().ip);
}

// A device put in the place of an answered one had the answered mark of the
// entry before it.
TEST(RegistryBound, DeviceInAReusedPlaceStartsUnanswered)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    AddNumbered(0, kFull); // search answers, all of them
    deviceinfo notice = Numbered(kFull);
    notice.type = 2;
    testing::internal::CaptureStderr();
    Feed(notice);
    testing::internal::GetCapturedStderr();
    std::vector<deviceinfo> answered;
    registry.GetAnsweredDeviceList(answered);
    ASSERT_EQ(static_cast<std::size_t>(kFull - 1), answered.size());
    for (const deviceinfo& entry : answered)
        EXPECT_STRNE(notice.ip, entry.ip);
}

TEST(RegistryBound, OtherMakersListBoundedOnItsOwn)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(true);
    const int capacity = static_cast<int>(CDeviceSearchInterface::kListCapacity);
    Recorder recorder;
    testing::internal::CaptureStderr();
    AddNumbered(0, capacity + 1, "OTHER");
    EXPECT_EQ(kFullLine, testing::internal::GetCapturedStderr());
    Lines events = recorder.Take();
    ASSERT_EQ(static_cast<std::size_t>(capacity + 2), events.size());
    EXPECT_EQ(Line('-', Numbered(0, "OTHER"), "other "), events[events.size() - 2]);
    EXPECT_EQ(Line('+', Numbered(capacity, "OTHER"), "other "), events.back());

    // The accepted list is not full: its new device takes no one's place.
    testing::internal::CaptureStderr();
    AddNumbered(capacity + 5, capacity + 6);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ((Lines{Line('+', Numbered(capacity + 5))}), recorder.Take());

    std::vector<deviceinfo> list;
    registry.GetOtherMakerList(list);
    ASSERT_EQ(static_cast<std::size_t>(capacity), list.size());
    EXPECT_STREQ(Numbered(capacity).ip, list.front().ip);
    EXPECT_STREQ(Numbered(1).ip, list[1].ip);
    registry.GetDeviceList(list);
    EXPECT_EQ(1u, list.size());
}

TEST(RegistryOtherMakers, KeptApartAndReportedAsNotAccepted)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Feed({"id1", "10.231.0.5", "nas1", "OTHER", 1}); // not kept yet
    registry.KeepOtherMakers(true);
    Recorder recorder;
    Feed({"id1", "10.231.0.5", "nas1", "OTHER", 1});
    Feed({"id2", "10.231.0.6", "nas2", "ZORVA", 1});
    Feed({"id1", "10.231.0.5", "nas1", "OTHER", 4});
    EXPECT_EQ((Lines{"+other 10.231.0.5 nas1", "+10.231.0.6 nas2", "-other 10.231.0.5 nas1"}),
              recorder.Take());
}

// Device 1 answers every search; device 2 stops after the first.
TEST(RegistryRounds, TwoSilentRoundsRemoveADevice)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Recorder recorder;
    registry.BeginSearchRound();
    // Last-seen times are read from the coarse monotonic clock, which may be
    // a tick behind steady_clock: the lower bound is read from it too.
    const std::chrono::steady_clock::time_point before = CoarseNow();
    Feed({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    Feed({"id2", "10.231.0.6", "nas2", "ZORVA", 1});
    recorder.Take();
    EXPECT_EQ(0u, registry.ExpireSilentDevices(2));

    registry.BeginSearchRound();
    Feed({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    EXPECT_EQ(0u, registry.ExpireSilentDevices(2));
    std::vector<SilentDevice> silent = registry.SilentDevices(1);
    ASSERT_EQ(1u, silent.size());
    EXPECT_STREQ("10.231.0.6", silent[0].record.ip);
    EXPECT_TRUE(silent[0].accepted);
    EXPECT_LE(before, silent[0].lastSeen);
    EXPECT_LE(silent[0].lastSeen, std::chrono::steady_clock::now());

    registry.BeginSearchRound();
    // Any record of its address counts, even one that changes nothing.
    Feed({"id1", "10.231.0.5", "", "", 0});
    EXPECT_EQ(1u, registry.ExpireSilentDevices(2));
    EXPECT_EQ((Lines{"-10.231.0.6 nas2"}), recorder.Take());
    EXPECT_TRUE(registry.SilentDevices(2).empty());

    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("10.231.0.5", list[0].ip);
}

TEST(RegistryRounds, NothingExpiresBeforeEnoughRounds)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Feed({"id1", "10.231.0.5", "nas1", "ZORVA", 2}); // before any search
    EXPECT_EQ(0u, registry.ExpireSilentDevices(2));
    registry.BeginSearchRound();
    EXPECT_EQ(0u, registry.ExpireSilentDevices(2));
    EXPECT_TRUE(registry.SilentDevices(2).empty());
    registry.BeginSearchRound();
    EXPECT_EQ(1u, registry.SilentDevices(2).size());
    EXPECT_EQ(1u, registry.ExpireSilentDevices(2));
}

// A repeat of a stored record changes nothing and says nothing; these are the
// records next to it that must still be told apart from a repeat.
struct RepeatCase {
    const char* name;
    std::vector<deviceinfo> fed;
    Lines expected;
};

std::ostream& operator<<(std::ostream& out, const RepeatCase& c) { return out << c.name; }

// The host field byte for byte, zeros included.
template <std::size_t N> deviceinfo WithHost(const char (&host)[N])
{
    static_assert(N <= sizeof deviceinfo::host, "one field");
    deviceinfo record = MakeRecord({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
    std::memcpy(record.host, host, N);
    return record;
}

const deviceinfo kStored = MakeRecord({"id1", "10.231.0.5", "nas1", "ZORVA", 1});
const deviceinfo kGoodbye = MakeRecord({"id1", "10.231.0.5", "", "ZORVA", 4});

const std::vector<RepeatCase> kRepeats = {
    {"RepeatAfterGoodbyeIsAddedAgain",
     {kStored, kStored, kGoodbye, kStored, kStored},
     {"+10.231.0.5 nas1", "-10.231.0.5 nas1", "+10.231.0.5 nas1"}},
    {"OneFieldChangedAfterRepeatsIsAChange",
     {kStored, kStored, WithHost("nas2"), WithHost("nas2"), kStored},
     {"+10.231.0.5 nas1", "=10.231.0.5 nas2", "=10.231.0.5 nas1"}},
    // Bytes behind a field's terminator are no part of its text.
    {"BytesAfterTheTerminatorAreNoChange",
     {kStored, WithHost("nas1\0garbage"), WithHost("nas1\0other")},
     {"+10.231.0.5 nas1"}},
    {"AnotherMakersSpellingIsAChange",
     {kStored, MakeRecord({"id1", "10.231.0.5", "nas1", "NEBRO5", 1}), kStored},
     {"+10.231.0.5 nas1", "=10.231.0.5 nas1", "=10.231.0.5 nas1"}},
};

class RegistryRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RegistryRepeats, ReportedAsBefore)
{
    Recorder recorder;
    for (const deviceinfo& record : GetParam().fed)
        Feed(record);
    EXPECT_EQ(GetParam().expected, recorder.Take());
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryRepeats, ::testing::ValuesIn(kRepeats),
                         [](const ::testing::TestParamInfo<RepeatCase>& p) { return p.param.name; });

// Expired, then heard again: a new device, not a repeat of the one removed.
TEST(RegistryRounds, RepeatAfterExpiryIsAddedAgain)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Recorder recorder;
    Feed(kStored);
    registry.BeginSearchRound();
    registry.BeginSearchRound();
    EXPECT_EQ(1u, registry.ExpireSilentDevices(2));
    Feed(kStored);
    Feed(kStored);
    EXPECT_EQ((Lines{"+10.231.0.5 nas1", "-10.231.0.5 nas1", "+10.231.0.5 nas1"}), recorder.Take());
}

// A repeat of the accepted device at an address answers for the other
// maker's entry at that address too.
TEST(RegistryRounds, RepeatAnswersForBothListsAtItsAddress)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(true);
    Feed({"id9", "10.231.0.5", "other", "OTHER", 1});
    Feed(kStored);
    for (int round = 0; round < 3; ++round) {
        registry.BeginSearchRound();
        Feed(kStored);
    }
    EXPECT_TRUE(registry.SilentDevices(1).empty());
    EXPECT_EQ(0u, registry.ExpireSilentDevices(2));
    std::vector<deviceinfo> others;
    registry.GetOtherMakerList(others);
    EXPECT_EQ(1u, others.size());
}

} // namespace

namespace {

// A row of the DNS-SD source: its id the host name, as the source builds it.
deviceinfo DnsSdRow(const char* ip, const char* host)
{
    deviceinfo record = MakeRecord({"", ip, host, "", 1});
    SetText(record.id, (std::string(host) + ".local").c_str());
    SetText(record.product, "SMB");
    return record;
}

std::vector<std::string> Rows()
{
    std::vector<RegistryRow> rows;
    CDeviceSearchInterface::GetInstance().GetRows(rows);
    std::vector<std::string> lines;
    for (const RegistryRow& row : rows)
        lines.push_back(
            DescribeWithSources(DeviceChange{DeviceChangeKind::Added, row.record, row.accepted, row.sources})
                .substr(1));
    return lines;
}

TEST(RegistryStandardRows, DnsSdRowAloneLivesWhileItsSourceListsIt)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Recorder recorder(DescribeWithSources);
    const deviceinfo row = DnsSdRow("10.231.0.30", "nas4000");
    registry.PutStandardDevice(kSourceDnsSd, row);
    registry.PutStandardDevice(kSourceDnsSd, row); // the same again: no change
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.30", "renamed"));
    EXPECT_EQ((Lines{"other 10.231.0.30 renamed [dns-sd]"}), Rows());
    // What is remembered (devices.json) comes from the vendor protocols alone.
    std::vector<deviceinfo> answered;
    registry.GetAnsweredDeviceList(answered);
    EXPECT_TRUE(answered.empty());
    // Search rounds and a cleared list are the vendor protocols' business.
    for (int i = 0; i < 3; ++i)
        registry.BeginSearchRound();
    EXPECT_EQ(0u, registry.ExpireSilentDevices(2));
    registry.ClearDeviceList();
    registry.RemoveStandardDevice(kSourceDnsSd, row.ip);
    registry.RemoveStandardDevice(kSourceDnsSd, row.ip); // gone already
    EXPECT_EQ((Lines{"+other 10.231.0.30 nas4000 [dns-sd]", "=other 10.231.0.30 renamed [dns-sd]",
                     "-other 10.231.0.30 renamed [dns-sd]"}),
              recorder.Take());
    EXPECT_TRUE(Rows().empty());
}

// One row per address, whichever protocol came first: the vendor record's
// texts, both sources, and the DNS-SD row back once the vendor entry goes.
struct OneRowCase {
    const char* name;
    bool dnsSdFirst;
    bool otherMaker;
    Lines events;
};

std::ostream& operator<<(std::ostream& out, const OneRowCase& c) { return out << c.name; }

class RegistryOneRowPerAddress : public ::testing::TestWithParam<OneRowCase> {};

TEST_P(RegistryOneRowPerAddress, VendorTextsBothSourcesDnsSdRowBackAfterGoodbye)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(true);
    Recorder recorder(DescribeWithSources);
    const char* maker = GetParam().otherMaker ? "ACME" : "ZORVA";
    const std::string list = GetParam().otherMaker ? "other " : "";
    const deviceinfo row = DnsSdRow("10.231.0.31", "nas4000");
    if (GetParam().dnsSdFirst)
        registry.PutStandardDevice(kSourceDnsSd, row);
    Feed({"id1", "10.231.0.31", "vendornas", maker, 1});
    if (!GetParam().dnsSdFirst)
        registry.PutStandardDevice(kSourceDnsSd, row);
    // A newer DNS-SD record changes nothing of the vendor row.
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.31", "renamed"));
    EXPECT_EQ((Lines{list + "10.231.0.31 vendornas [vendor dns-sd]"}), Rows());
    std::vector<deviceinfo> answered;
    registry.GetAnsweredDeviceList(answered);
    for (const deviceinfo& record : answered)
        EXPECT_STREQ("id1", record.id);

    Feed({"id1", "10.231.0.31", "vendornas", maker, 4}); // goodbye
    EXPECT_EQ((Lines{"other 10.231.0.31 renamed [dns-sd]"}), Rows());
    registry.RemoveStandardDevice(kSourceDnsSd, row.ip);
    EXPECT_TRUE(Rows().empty());

    Lines expected = GetParam().events;
    for (std::string& line : expected)
        if (line.find("vendornas") != std::string::npos)
            line.insert(1, list);
    EXPECT_EQ(expected, recorder.Take());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RegistryOneRowPerAddress,
    ::testing::Values(
        OneRowCase{"VendorFirst",
                   false,
                   false,
                   {"+10.231.0.31 vendornas [vendor]", "=10.231.0.31 vendornas [vendor dns-sd]",
                    "-10.231.0.31 vendornas [vendor dns-sd]", "+other 10.231.0.31 renamed [dns-sd]",
                    "-other 10.231.0.31 renamed [dns-sd]"}},
        OneRowCase{"DnsSdFirst",
                   true,
                   false,
                   {"+other 10.231.0.31 nas4000 [dns-sd]", "-other 10.231.0.31 nas4000 [dns-sd]",
                    "+10.231.0.31 vendornas [vendor dns-sd]", "-10.231.0.31 vendornas [vendor dns-sd]",
                    "+other 10.231.0.31 renamed [dns-sd]", "-other 10.231.0.31 renamed [dns-sd]"}},
        OneRowCase{"DnsSdFirstOtherMaker",
                   true,
                   true,
                   {"+other 10.231.0.31 nas4000 [dns-sd]", "-other 10.231.0.31 nas4000 [dns-sd]",
                    "+10.231.0.31 vendornas [vendor dns-sd]", "-10.231.0.31 vendornas [vendor dns-sd]",
                    "+other 10.231.0.31 renamed [dns-sd]", "-other 10.231.0.31 renamed [dns-sd]"}}),
    [](const ::testing::TestParamInfo<OneRowCase>& p) { return p.param.name; });

// The DNS-SD row that a vendor entry covered shows again when the entry
// expires or the list is cleared, and the vendor entry loses the source when
// the DNS-SD one goes.
TEST(RegistryStandardRows, CoveredRowShowsAgainAfterExpiryAndClear)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.32", "a"));
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.33", "b"));
    Recorder recorder(DescribeWithSources);
    Feed({"id2", "10.231.0.32", "vendor-a", "ZORVA", 1});
    Feed({"id3", "10.231.0.33", "vendor-b", "ZORVA", 1});
    Feed({"id4", "10.231.0.34", "vendor-c", "ZORVA", 1});
    registry.BeginSearchRound();
    Feed({"id3", "10.231.0.33", "vendor-b", "ZORVA", 1});
    Feed({"id4", "10.231.0.34", "vendor-c", "ZORVA", 1});
    registry.BeginSearchRound();
    EXPECT_EQ(1u, registry.ExpireSilentDevices(2)); // vendor-a
    registry.ClearDeviceList();
    EXPECT_EQ((Lines{"-other 10.231.0.32 a [dns-sd]", "+10.231.0.32 vendor-a [vendor dns-sd]",
                     "-other 10.231.0.33 b [dns-sd]", "+10.231.0.33 vendor-b [vendor dns-sd]",
                     "+10.231.0.34 vendor-c [vendor]", "-10.231.0.32 vendor-a [vendor dns-sd]",
                     "+other 10.231.0.32 a [dns-sd]", "-10.231.0.33 vendor-b [vendor dns-sd]",
                     "-10.231.0.34 vendor-c [vendor]", "+other 10.231.0.33 b [dns-sd]"}),
              recorder.Take());
    registry.RemoveStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.32", "a").ip);
    Feed({"id3", "10.231.0.33", "vendor-b", "ZORVA", 1});
    registry.RemoveStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.33", "b").ip);
    EXPECT_EQ((Lines{"-other 10.231.0.32 a [dns-sd]", "-other 10.231.0.33 b [dns-sd]",
                     "+10.231.0.33 vendor-b [vendor dns-sd]", "=10.231.0.33 vendor-b [vendor]"}),
              recorder.Take());
}

} // namespace

namespace {

// A flood of announced addresses: the list stays bounded, the rows it holds
// stay, and the refusal is said once.
TEST(RegistryStandardRows, FullListTakesNoNewAddressAndSaysSoOnce)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < StandardList::kCapacity + 10; ++i) {
        const std::string ip = "10.231." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        registry.PutStandardDevice(kSourceDnsSd, DnsSdRow(ip.c_str(), "flood"));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    std::vector<RegistryRow> rows;
    registry.GetRows(rows);
    EXPECT_EQ(StandardList::kCapacity, rows.size());
    EXPECT_EQ(said.find("DNS-SD device list full"), said.rfind("DNS-SD device list full")) << said;
    EXPECT_NE(std::string::npos, said.find("DNS-SD device list full (4096 entries)")) << said;
    // A row already held is still updated.
    registry.PutStandardDevice(kSourceDnsSd, DnsSdRow("10.231.0.1", "renamed"));
    registry.GetRows(rows);
    bool renamed = false;
    for (const RegistryRow& row : rows)
        renamed = renamed || std::string(row.record.host) == "renamed";
    EXPECT_TRUE(renamed);
}

} // namespace
