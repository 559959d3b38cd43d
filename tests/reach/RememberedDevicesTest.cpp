// The remembered devices on disk: merged by address, newest first, bounded,
// written whole or not at all, and a damaged file set aside, never fatal.
#include "RememberedDevices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace nasscout;

namespace {

// After every made-up sighting below, within the time entries are kept.
constexpr int64_t kNow = 100000;

// Each test gets a fixture of its own, so a fresh temporary folder. Most calls build a new
// DeviceMemory on m_path, so what a test reads back has gone through the file and not through an
// object's memory.
class Memory : public ::testing::Test {
  protected:
    static RememberedDevice Device(const std::string& address, int64_t seen, const std::string& host = "nas")
    {
        return RememberedDevice{address, "id-" + address, host, "NS-100", "ZORVA", seen};
    }
    // Puts a text in place of the file, valid or not. The Remember with no devices also leaves the
    // lock file behind, which is why the expected listings name it. A failed ASSERT here ends this
    // helper alone: the calling test goes on.
    void Write(const std::string& text)
    {
        std::string warning;
        ASSERT_TRUE(DeviceMemory(m_path).Remember({}, kNow, warning)) << warning; // makes the folders
        std::ofstream(m_path, std::ios::trunc) << text;
    }
    // The names compared with this are in alphabetical order, and a folder not made yet must come
    // out as an empty list.
    std::vector<std::string> Files() const { return test::ListDirectory(m_dir.path() + "/state/nasscout"); }

    test::TempDir m_dir;
    // Must stay below m_dir: members are initialised in the order they are declared, and this one
    // is built from m_dir's path.
    std::string m_path = m_dir.path() + "/state/nasscout/devices.json";
};

TEST_F(Memory, MissingFileIsAnEmptyListWithoutWarning)
{
    std::string warning;
    EXPECT_TRUE(DeviceMemory(m_path).Load(warning, kNow).empty());
    EXPECT_EQ("", warning);
    // Reading alone makes no lock file and no empty list on disk.
    EXPECT_TRUE(Files().empty());
}

TEST_F(Memory, RememberMergesByAddressNewestFirst)
{
    DeviceMemory memory(m_path);
    std::string warning;
    ASSERT_TRUE(memory.Remember({Device("10.0.0.1", 100), Device("10.0.0.2", 200)}, kNow, warning))
        << warning;
    ASSERT_TRUE(memory.Remember({Device("10.0.0.1", 300, "renamed"), Device("10.0.0.3", 50)}, kNow, warning))
        << warning;
    // An older sighting does not overwrite a newer one.
    ASSERT_TRUE(memory.Remember({Device("10.0.0.2", 10, "stale")}, kNow, warning)) << warning;

    // Three addresses out of five sightings, ordered by last sighting: 300, 200, 50.
    std::vector<RememberedDevice> devices = memory.Load(warning, kNow);
    EXPECT_EQ("", warning);
    ASSERT_EQ(3u, devices.size());
    EXPECT_EQ("10.0.0.1", devices[0].address);
    EXPECT_EQ("renamed", devices[0].host);
    EXPECT_EQ(300, devices[0].lastSeen);
    EXPECT_EQ("10.0.0.2", devices[1].address);
    // The sighting at 10 is older than the stored one at 200, so its host "stale" is dropped along
    // with its time.
    EXPECT_EQ("nas", devices[1].host);
    EXPECT_EQ("10.0.0.3", devices[2].address);
    EXPECT_EQ((std::vector<std::string>{"devices.json", "devices.json.lock"}),
              Files()); // no temporary file left behind

    struct stat info;
    ASSERT_EQ(0, stat((m_dir.path() + "/state/nasscout").c_str(), &info));
    // The mask takes off the file type bits that st_mode also holds; what is left must give access
    // to the owner alone.
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

TEST_F(Memory, FileIsReadableJsonWithUtcTimes)
{
    std::string warning;
    // The sighting lies far after kNow and is still written: a time ahead of the clock does not
    // count as too old.
    ASSERT_TRUE(DeviceMemory(m_path).Remember({Device("10.0.0.1", 1797609600)}, kNow, warning));
    nlohmann::json document = nlohmann::json::parse(test::ReadFile(m_path));
    ASSERT_EQ(1u, document["devices"].size());
    const nlohmann::json& entry = document["devices"][0];
    EXPECT_EQ("10.0.0.1", entry["address"]);
    EXPECT_EQ("id-10.0.0.1", entry["id"]);
    EXPECT_EQ("nas", entry["host"]);
    EXPECT_EQ("NS-100", entry["product"]);
    EXPECT_EQ("ZORVA", entry["maker"]);
    EXPECT_EQ("2026-12-18T16:00:00Z", entry["last_seen"]);
}

TEST_F(Memory, BoundedToTheMostRecentlySeen)
{
    std::vector<RememberedDevice> many;
    for (int i = 0; i < 1100; ++i)
        many.push_back(
            Device("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), 1000 + i));
    std::string warning;
    ASSERT_TRUE(DeviceMemory(m_path).Remember(many, kNow, warning));
    std::vector<RememberedDevice> kept = DeviceMemory(m_path).Load(warning, kNow);
    ASSERT_EQ(kMaxRememberedDevices, kept.size());
    EXPECT_EQ(1000 + 1099, kept.front().lastSeen);
    // Times 1000 to 2099 go in and the newest 1024 stay, so the oldest one left was seen at 2100 -
    // 1024 = 1076.
    EXPECT_EQ(1000 + 1100 - 1024, kept.back().lastSeen); // the 76 seen longest ago went

    // Seeing an old one again brings it back in, and the oldest left goes.
    ASSERT_TRUE(DeviceMemory(m_path).Remember({Device("10.1.0.1", 5000)}, kNow, warning));
    kept = DeviceMemory(m_path).Load(warning, kNow);
    ASSERT_EQ(kMaxRememberedDevices, kept.size());
    EXPECT_EQ("10.1.0.1", kept.front().address);
    EXPECT_EQ(1000 + 1100 - 1023, kept.back().lastSeen);
}

// The texts are kept as every front end shows them: the file is JSON, which
// could not hold the bytes themselves.
TEST_F(Memory, RecordTextsAreKeptAsShown)
{
    // Zeroed first, so the fields not filled below are empty strings. The host is not valid UTF-8,
    // the product holds an escape character, and the maker is valid UTF-8 beyond ASCII.
    deviceinfo record{};
    std::strcpy(record.ip, "10.0.0.1");
    std::strcpy(record.host, "bad\xff\xfe");
    std::strcpy(record.product, "NS\x1b[2J");
    std::strcpy(record.factory, "caf\xc3\xa9");
    std::string warning;
    ASSERT_TRUE(DeviceMemory(m_path).Remember({RememberedFromRecord(record, 1)}, kNow, warning)) << warning;
    std::vector<RememberedDevice> devices = DeviceMemory(m_path).Load(warning, kNow);
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ("10.0.0.1", devices[0].address);
    // Each byte that cannot be shown becomes four plain characters, a backslash, an x and two
    // capital hex digits, while the valid two-byte letter in the maker stays as it is.
    EXPECT_EQ("bad\\xFF\\xFE", devices[0].host);
    EXPECT_EQ("NS\\x1B[2J", devices[0].product);
    EXPECT_EQ("caf\xc3\xa9", devices[0].maker);
}

// One not made from a record may still hold any bytes.
TEST_F(Memory, BytesThatAreNotUtf8NeverStopTheWrite)
{
    std::string warning;
    // Device fills the struct directly and so skips the conversion in RememberedFromRecord. By
    // default nlohmann::json throws when it writes out a string that is not UTF-8, so the write
    // has to cope with such bytes itself.
    ASSERT_TRUE(DeviceMemory(m_path).Remember({Device("10.0.0.1", 1, "bad\xff\xfe")}, kNow, warning))
        << warning;
    EXPECT_EQ(1u, DeviceMemory(m_path).Load(warning, kNow).size());
}

// The name becomes the end of the test's name, where gtest takes letters, digits and underscores
// and wants no duplicates. The text ends at its first zero byte, so a case cannot contain one.
struct DamageCase {
    const char* name;
    const char* text;
};
// Lets gtest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from Memory.
class DamagedMemory : public Memory, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMemory, IsSetAsideWithOneLineAndStartsAfresh)
{
    Write(GetParam().text);
    std::string warning;
    // Load does two things here: it returns an empty list, and it renames the file, as the checks
    // below show.
    EXPECT_TRUE(DeviceMemory(m_path).Load(warning, kNow).empty());
    EXPECT_NE(std::string::npos, warning.find("set aside as " + m_path + ".bad")) << warning;
    EXPECT_EQ(std::string::npos, warning.find('\n'));
    // The damaged text is kept byte for byte, so its owner can still look into it.
    EXPECT_EQ(GetParam().text, test::ReadFile(m_path + ".bad"));
    EXPECT_EQ((std::vector<std::string>{"devices.json.bad", "devices.json.lock"}), Files());

    // The next write starts a new file beside the damaged one.
    warning.clear();
    // The warning is emptied first, so the check after this shows that a .bad file lying there
    // brings no new complaint.
    ASSERT_TRUE(DeviceMemory(m_path).Remember({Device("10.0.0.1", 1)}, kNow, warning));
    EXPECT_EQ("", warning);
    EXPECT_EQ(1u, DeviceMemory(m_path).Load(warning, kNow).size());
}

// The cases fail at different depths: text that is no JSON, JSON of the wrong shape, and a
// well-formed list with a bad value in it. In the last two a single bad entry is enough to set the
// whole file aside.
const DamageCase kDamage[] = {
    {"CutShort", "{\"devices\": [{\"address\": \"10.0.0.1\""},
    {"Empty", ""},
    {"Binary", "\x01\x02\xff"},
    {"NotAList", "{\"devices\": 5}"},
    {"Array", "[]"},
    {"BadAddress", "{\"devices\": [{\"address\": \"10.0.0.999\", \"last_seen\": \"2026-12-18T16:00:00Z\"}]}"},
    {"BadTime", "{\"devices\": [{\"address\": \"10.0.0.1\", \"last_seen\": \"yesterday\"}]}"},
};
INSTANTIATE_TEST_SUITE_P(Reach, DamagedMemory, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<DamageCase>& p) { return p.param.name; });

// Files that must not be read as they are; each is set aside promptly.
struct RefusedCase {
    const char* name;
    // The words expected between parentheses in the warning.
    const char* reason;
    // Creates the thing to be refused at the path, which must be free: mkfifo and symlink fail
    // when the name is taken.
    void (*make)(const std::string& path);
};
std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

void MakeLarge(const std::string& path)
{
    // Valid JSON all the same: the size alone decides.
    std::ofstream(path) << "{\"devices\": []" << std::string(5 * 1024 * 1024, ' ') << "}";
}
// About 100 kB, far below the size limit, so the depth decides. The brackets are never closed
// either, yet the reason expected is the nesting and not broken JSON.
void MakeDeep(const std::string& path) { std::ofstream(path) << std::string(100000, '['); }
// Opening a FIFO to read normally blocks until somebody opens it to write, so a Load that simply
// opened the path would hang.
void MakeFifo(const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }
// Links are followed as ever: what counts is what they lead to.
void MakeLinkToFifo(const std::string& path)
{
    // Goes one folder above the file, as in <dir>/state/fifo for
    // <dir>/state/nasscout/devices.json, so the listing of the nasscout folder shows the link and
    // not its target.
    const std::string target = path.substr(0, path.rfind("/nasscout/")) + "/fifo";
    ASSERT_EQ(0, mkfifo(target.c_str(), 0600));
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
}

class RefusedMemory : public Memory, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMemory, IsSetAsideWithoutBeingRead)
{
    Write("");
    // The Write above was for the folder and the lock file; the name itself has to be free again
    // for make.
    ASSERT_EQ(0, unlink(m_path.c_str()));
    GetParam().make(m_path);
    // Load runs on a thread of its own so that a hang becomes a failure after ten seconds instead
    // of stopping the whole test run.
    std::future<std::string> loaded = std::async(std::launch::async, [this] {
        std::string warning;
        EXPECT_TRUE(DeviceMemory(m_path).Load(warning, kNow).empty());
        return warning;
    });
    if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader stuck on a FIFO gets its end of file, so the test can end.
        const int writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when nobody is reading the FIFO, so there may be
        // nothing to close. Freeing a stuck reader matters because the future from std::async
        // waits for its thread when FAIL returns from the test.
        if (writer >= 0)
            close(writer);
        FAIL() << "Load waited on " << GetParam().name;
    }
    const std::string warning = loaded.get();
    EXPECT_NE(std::string::npos, warning.find(std::string("(") + GetParam().reason + ")")) << warning;
    EXPECT_NE(std::string::npos, warning.find("set aside as " + m_path + ".bad")) << warning;
    EXPECT_EQ(std::string::npos, warning.find('\n'));
    EXPECT_EQ((std::vector<std::string>{"devices.json.bad", "devices.json.lock"}), Files());
}

const RefusedCase kRefused[] = {
    {"FiveMegabytes", "larger than 4 MB", MakeLarge},
    {"NestedHundredThousandDeep", "nested deeper than 16", MakeDeep},
    {"Fifo", "not a regular file", MakeFifo},
    {"LinkToFifo", "not a regular file", MakeLinkToFifo},
};
INSTANTIATE_TEST_SUITE_P(Reach, RefusedMemory, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& p) { return p.param.name; });

TEST_F(Memory, NestingUpToTheBoundIsRead)
{
    // The object and 15 arrays in it: 16 levels, the deepest a file may have.
    const auto nested = [](int arrays) {
        // The key "x" is not one the list uses, and the empty "devices" list is only two levels
        // deep, so the count of arrays alone sets the depth.
        return "{\"devices\": [], \"x\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    Write(nested(15));
    std::string warning;
    EXPECT_TRUE(DeviceMemory(m_path).Load(warning, kNow).empty());
    EXPECT_EQ("", warning);
    // One array more makes 17 levels. The warning was empty until here, so the text found below
    // comes from this Load.
    Write(nested(16));
    DeviceMemory(m_path).Load(warning, kNow);
    EXPECT_NE(std::string::npos, warning.find("nested deeper than 16")) << warning;
}

TEST_F(Memory, DirectoryInPlaceIsLeftAlone)
{
    Write("");
    ASSERT_EQ(0, unlink(m_path.c_str()));
    // A directory now has the file's own name. Unlike the other things that are no regular file,
    // it must not be renamed to .bad.
    ASSERT_EQ(0, mkdir(m_path.c_str(), 0700));
    std::ofstream(m_path + "/kept") << "whatever it holds";
    DeviceMemory memory(m_path);
    std::string warning;
    EXPECT_TRUE(memory.Load(warning, kNow).empty());
    EXPECT_EQ(m_path + " is a directory: left alone, and devices are not remembered while it is there",
              warning);
    warning.clear();
    EXPECT_FALSE(memory.Remember({Device("10.0.0.1", kNow)}, kNow, warning));
    EXPECT_NE(std::string::npos, warning.find("is a directory")) << warning;
    // -1 means that Forget failed, unlike 0, which means that nothing matched.
    EXPECT_EQ(-1, memory.Forget("", kNow, warning));
    EXPECT_EQ((std::vector<std::string>{"devices.json", "devices.json.lock"}), Files());
    // What the directory holds is untouched as well.
    EXPECT_EQ((std::vector<std::string>{"kept"}), test::ListDirectory(m_path));
}

TEST_F(Memory, EntriesNotSeenForThirtyDaysGo)
{
    // A present-day time instead of kNow: 30 days are 2592000 seconds, and kNow less that would be
    // below zero.
    const int64_t now = 1797609600;
    const int64_t day = 24 * 3600;
    std::string warning;
    DeviceMemory memory(m_path);
    ASSERT_TRUE(memory.Remember({Device("10.0.0.1", now - 30 * day), Device("10.0.0.2", now - 30 * day - 1),
                                 Device("10.0.0.3", now - 2 * day)},
                                now, warning))
        << warning;
    std::vector<RememberedDevice> kept = memory.Load(warning, now);
    // Seen exactly 30 days ago still counts as remembered; one second more does not.
    ASSERT_EQ(2u, kept.size()); // not written at all
    EXPECT_EQ("10.0.0.3", kept[0].address);
    EXPECT_EQ("10.0.0.1", kept[1].address);

    // Read a day later, the one at the limit has gone; the next write drops it too.
    EXPECT_EQ(1u, memory.Load(warning, now + day).size());
    ASSERT_TRUE(memory.Remember({Device("10.0.0.4", now + day)}, now + day, warning));
    EXPECT_EQ(2u, nlohmann::json::parse(test::ReadFile(m_path))["devices"].size());
    EXPECT_EQ("", warning);
}

// Far here: anything outside 192.168.1.0/24.
RunAdditions FarRun()
{
    RunAdditions run;
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the address begins with the prefix.
    run.isFar = [](const std::string& address) { return address.rfind("192.168.1.", 0) != 0; };
    return run;
}

std::vector<RememberedDevice> Burst(const std::string& prefix, int count, int64_t seen)
{
    // The prefix brings the first two numbers and the final dot: "10.1." with i = 250 gives
    // 10.1.1.1. All entries share one time, so order by age cannot tell them apart.
    std::vector<RememberedDevice> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(RememberedDevice{
            prefix + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), "", "", "", "", seen});
    return devices;
}

TEST_F(Memory, OneRunAddsAtMostSixteenNewFarAddresses)
{
    DeviceMemory memory(m_path);
    std::string warning;
    ASSERT_TRUE(memory.Remember({Device("10.9.0.1", kNow - 100)}, kNow, warning)); // from an earlier run

    // The allowance is counted in this object, not in the DeviceMemory, so each write of one run
    // must be given the same one.
    RunAdditions run = FarRun();
    std::vector<RememberedDevice> seen = Burst("10.1.", 40, kNow);
    seen.push_back(Device("192.168.1.5", kNow));
    seen.push_back(Device("10.9.0.1", kNow, "seen again"));
    ASSERT_TRUE(memory.Remember(seen, kNow, warning, &run)) << warning;
    // Later writes of the same run add no more far ones; the local one is not counted.
    ASSERT_TRUE(memory.Remember(Burst("10.2.", 40, kNow + 1), kNow + 1, warning, &run));
    EXPECT_EQ(kMaxNewFarPerRun, run.farAdded);

    std::vector<RememberedDevice> kept = memory.Load(warning, kNow + 1);
    ASSERT_EQ(kMaxNewFarPerRun + 2, kept.size());
    std::size_t fromBurst = 0;
    for (const RememberedDevice& d : kept)
        fromBurst += d.address.rfind("10.1.", 0) == 0;
    // All sixteen come from the first burst, so the 10.2 addresses of the second write got no
    // place, although they were seen later.
    EXPECT_EQ(kMaxNewFarPerRun, fromBurst);
    EXPECT_EQ(1, std::count_if(kept.begin(), kept.end(),
                               [](const RememberedDevice& d) { return d.host == "seen again"; }));
    EXPECT_EQ(1, std::count_if(kept.begin(), kept.end(),
                               [](const RememberedDevice& d) { return d.address == "192.168.1.5"; }));

    // The next run may add its own sixteen.
    RunAdditions next = FarRun();
    ASSERT_TRUE(memory.Remember(Burst("10.2.", 40, kNow + 2), kNow + 2, warning, &next));
    // The same memory object with a new RunAdditions takes sixteen more: 2 * 16 + 2 = 34.
    EXPECT_EQ(2 * kMaxNewFarPerRun + 2, memory.Load(warning, kNow + 2).size());
}

// A NAS behind a router that is out of reach while the LAN is flooded with
// forged local answers.
TEST_F(Memory, FloodOfLocalAddressesKeepsTheFarOnes)
{
    DeviceMemory memory(m_path);
    std::string warning;
    ASSERT_TRUE(memory.Remember({Device("10.9.0.1", kNow - 1000)}, kNow, warning));
    // Here only 10.9.0.0/16 is far: the flood's 172.16.x.y are on the link.
    RunAdditions run;
    // The far test belongs to the run, so the same address can be far in one test and local in
    // another.
    run.isFar = [](const std::string& address) { return address.rfind("10.9.", 0) == 0; };
    const std::vector<RememberedDevice> flood = Burst("172.16.", 1500, kNow);
    ASSERT_TRUE(memory.Remember(flood, kNow, warning, &run)) << warning;
    std::vector<RememberedDevice> kept = memory.Load(warning, kNow);
    ASSERT_EQ(kMaxRememberedDevices, kept.size());
    EXPECT_EQ("10.9.0.1", kept.back().address); // the oldest, and still there
}

TEST_F(Memory, ForgetOneOrAll)
{
    DeviceMemory memory(m_path);
    std::string warning;
    ASSERT_TRUE(memory.Remember({Device("10.0.0.1", 1), Device("10.0.0.2", 2), Device("10.0.0.3", 3)}, kNow,
                                warning));
    EXPECT_EQ(1, memory.Forget("10.0.0.2", kNow, warning));
    // Forgetting an address that is no longer there is no error and gives 0.
    EXPECT_EQ(0, memory.Forget("10.0.0.2", kNow, warning));
    std::vector<RememberedDevice> left = memory.Load(warning, kNow);
    ASSERT_EQ(2u, left.size());
    EXPECT_EQ("10.0.0.3", left[0].address);
    EXPECT_EQ("10.0.0.1", left[1].address);
    // An empty address stands for all of them, and the result is the number removed, here the two
    // left.
    EXPECT_EQ(2, memory.Forget("", kNow, warning));
    EXPECT_TRUE(memory.Load(warning, kNow).empty());
    EXPECT_EQ("", warning);
}

TEST_F(Memory, UnwritableFolderIsReportedNotFatal)
{
    std::string warning;
    // The object is made before the blocking file exists, so the obstacle is met when Remember
    // tries to make the folders. A plain file in the middle of a path stops even root, which
    // missing write permission would not.
    DeviceMemory blocked(m_dir.path() + "/file/nasscout/devices.json");
    std::ofstream(m_dir.path() + "/file") << "a file where a folder should be";
    EXPECT_FALSE(blocked.Remember({Device("10.0.0.1", 1)}, kNow, warning));
    EXPECT_NE(std::string::npos, warning.find("cannot create")) << warning;
}

// Each writer has a file description of its own, as two programs would.
TEST_F(Memory, TwoWritersAtOnceLoseNoEntry)
{
    // Two times 150 entries stay below the limit of 1024, so a missing one was lost between the
    // writers and not cut off. The numbers 0 to 149 also fit the last part of an address.
    constexpr int kEach = 150;
    std::atomic<bool> go{false};
    const auto writer = [&](const std::string& prefix) {
        // Both threads wait here so that their writes overlap from the start.
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) {
            std::string warning;
            // Each call must read, merge and write under one lock. If both writers read the same
            // list, the later write would wipe out the entry the other had just added.
            EXPECT_TRUE(
                DeviceMemory(m_path).Remember({Device(prefix + std::to_string(i), kNow)}, kNow, warning))
                << warning;
            // Programs write now and then, not back to back: a writer that took
            // the lock again at once could keep the other's polls out for good.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    };
    // The threads copy the lambda, but it refers to locals of this test, so both must be joined
    // before the test returns.
    std::thread a(writer, "10.1.0."), b(writer, "10.2.0.");
    go = true;
    a.join();
    b.join();
    std::string warning;
    std::set<std::string> addresses;
    for (const RememberedDevice& d : DeviceMemory(m_path).Load(warning, kNow))
        addresses.insert(d.address);
    EXPECT_EQ(2u * kEach, addresses.size());
    // The size check says that something is missing; this one says which entry.
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(1u, addresses.count("10.1.0." + std::to_string(i))) << i;
        EXPECT_EQ(1u, addresses.count("10.2.0." + std::to_string(i))) << i;
    }
}

TEST_F(Memory, HeldLockMakesAWriterGiveUpWithOneLine)
{
    std::string warning;
    // Makes the file and its lock file, which the open below expects to exist as it does not
    // create it.
    ASSERT_TRUE(DeviceMemory(m_path).Remember({Device("10.0.0.1", 1)}, kNow, warning)) << warning;
    const std::string before = test::ReadFile(m_path);
    struct stat info;
    ASSERT_EQ(0, stat((m_path + ".lock").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);

    const int held = open((m_path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_LE(0, held);
    // flock belongs to the open file description, so a lock taken here shuts out DeviceMemory's
    // own open of the same file, even within one process.
    ASSERT_EQ(0, flock(held, LOCK_EX));
    // A wait of 100 ms for the lock, so that the two refused calls end quickly.
    const DeviceMemory memory(m_path, std::chrono::milliseconds(100));
    EXPECT_FALSE(memory.Remember({Device("10.0.0.2", 2)}, kNow, warning));
    EXPECT_EQ(m_path + " is locked by another program: devices are not remembered this time", warning);
    EXPECT_EQ(-1, memory.Forget("", kNow, warning));
    EXPECT_EQ(m_path + " is locked by another program: nothing is forgotten this time", warning);
    // A refused write or forget leaves the file exactly as it was.
    EXPECT_EQ(before, test::ReadFile(m_path));
    // Read-only: no lock needed.
    EXPECT_EQ(1u, memory.Load(warning, kNow).size());

    // Closing the last descriptor of the description releases the lock. The lock file itself
    // stays, so its mere presence must not count as locked.
    close(held);
    warning.clear();
    EXPECT_TRUE(memory.Remember({Device("10.0.0.2", 2)}, kNow, warning)) << warning;
    EXPECT_EQ(2u, memory.Load(warning, kNow).size());
}

TEST_F(Memory, LinkAsLockFileIsNotFollowed)
{
    Write("");
    const std::string lock = m_path + ".lock";
    // Nothing exists there yet, so if the link were followed while creating the lock file, this
    // file would appear.
    const std::string elsewhere = m_dir.path() + "/elsewhere";
    ASSERT_EQ(0, unlink(lock.c_str()));
    ASSERT_EQ(0, symlink(elsewhere.c_str(), lock.c_str()));
    std::string warning;
    EXPECT_FALSE(DeviceMemory(m_path).Remember({Device("10.0.0.1", 1)}, kNow, warning));
    EXPECT_NE(std::string::npos, warning.find("cannot write " + m_path)) << warning;
    // The refusal must come before anything is made at the far end of the link.
    EXPECT_FALSE(test::FileExists(elsewhere));
}

TEST(MemoryPath, FollowsXdgStateHomeThenHome)
{
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointers getenv returned. After
    // that the pointers serve just to tell unset from set.
    const std::string state = savedState ? savedState : "";
    const std::string home = savedHome ? savedHome : "";

    setenv("XDG_STATE_HOME", "/x/state", 1);
    EXPECT_EQ("/x/state/nasscout/devices.json", DeviceMemory::DefaultPath());
    setenv("XDG_STATE_HOME", "relative", 1); // not absolute: ignored, as the XDG base directory rules say
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ("/home/u/.local/state/nasscout/devices.json", DeviceMemory::DefaultPath());
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ("/home/u/.local/state/nasscout/devices.json", DeviceMemory::DefaultPath());

    // The environment is shared by all tests of the process, so it is put back, and a variable
    // that was unset is unset again rather than left empty.
    savedState ? setenv("XDG_STATE_HOME", state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(MemoryTime, UtcRoundTrip)
{
    int64_t seconds = 0;
    ASSERT_TRUE(ParseUtc("2026-12-18T16:00:00Z", seconds));
    // 20805 whole days since 1970 are 1797552000 seconds, and 16 hours add 57600.
    EXPECT_EQ(1797609600, seconds);
    EXPECT_EQ("2026-12-18T16:00:00Z", FormatUtc(seconds));
    // The form is strict: a space for the T and no closing Z is refused, and so is text after the
    // Z.
    EXPECT_FALSE(ParseUtc("2026-12-18 16:00:00", seconds));
    EXPECT_FALSE(ParseUtc("2026-12-18T16:00:00Zjunk", seconds));
}

} // namespace
