// What of the registry is remembered: a device once it answered a search,
// never from notices alone, and a failing write said once in a run.
#include "FoundMemory.h"
#include "DeviceSearchInterface.h"
#include "RecordBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace nasscout;

namespace {

constexpr int kAnswer = 1, kAlive = 2;
constexpr int64_t kNow = 1797609600;

class Found : public ::testing::Test {
  protected:
    void Record(const char* ip, int type)
    {
        deviceinfo record = MakeRecord({"id-1", ip, "nas", "ZORVA", type});
        m_registry.AddDeviceInfo(record);
    }
    std::vector<std::string> Remembered()
    {
        std::string warning;
        std::vector<std::string> addresses;
        for (const RememberedDevice& d : DeviceMemory(m_path).Load(warning, kNow))
            addresses.push_back(d.address);
        EXPECT_EQ("", warning);
        return addresses;
    }

    CDeviceSearchInterface& m_registry = CDeviceSearchInterface::GetInstance();
    test::TempDir m_dir;
    std::string m_path = m_dir.path() + "/nasscout/devices.json";
};

TEST_F(Found, NoticesAloneRememberNothing)
{
    FoundMemory memory(m_registry, m_path);
    Record("10.5.0.1", kAlive);
    Record("10.5.0.1", kAlive);
    std::string warning;
    memory.RememberFound(kNow, warning);
    EXPECT_EQ("", warning);
    EXPECT_FALSE(test::FileExists(m_path));
}

// The registry's merge gives the entry the latest record's type.
TEST_F(Found, AnAnswerIsRememberedThoughNoticesFollow)
{
    FoundMemory memory(m_registry, m_path);
    Record("10.5.0.1", kAlive);
    Record("10.5.0.2", kAlive);
    Record("10.5.0.1", kAnswer);
    Record("10.5.0.1", kAlive);
    std::vector<deviceinfo> listed;
    m_registry.GetDeviceList(listed);
    ASSERT_EQ(2u, listed.size());
    std::string warning;
    memory.RememberFound(kNow, warning);
    EXPECT_EQ((std::vector<std::string>{"10.5.0.1"}), Remembered());
}

std::vector<std::string> AnsweredAddresses()
{
    std::vector<deviceinfo> answered;
    CDeviceSearchInterface::GetInstance().GetAnsweredDeviceList(answered);
    std::vector<std::string> addresses;
    for (const deviceinfo& record : answered)
        addresses.push_back(record.ip);
    return addresses;
}

// Gone from the list, the answer goes with the entry: coming back with a
// notice alone is not answering. Nor does another device at the address
// inherit the answer.
TEST_F(Found, AnswerGoesWithTheEntry)
{
    Record("10.5.0.1", kAnswer);
    Record("10.5.0.2", kAnswer);
    EXPECT_EQ((std::vector<std::string>{"10.5.0.1", "10.5.0.2"}), AnsweredAddresses());
    m_registry.ClearDeviceList();
    Record("10.5.0.1", kAlive);
    deviceinfo other = MakeRecord({"id-2", "10.5.0.2", "nas", "ZORVA", kAnswer});
    m_registry.AddDeviceInfo(other);
    other = MakeRecord({"id-3", "10.5.0.2", "nas", "ZORVA", kAlive});
    m_registry.AddDeviceInfo(other);
    EXPECT_TRUE(AnsweredAddresses().empty());
}

// As root a read-only folder can still be written: a file where the folder
// should be fails the same way, every time.
TEST_F(Found, FailingWriteIsSaidOnce)
{
    std::ofstream(m_dir.path() + "/nasscout") << "a file where the folder should be";
    FoundMemory memory(m_registry, m_path);
    Record("10.5.0.1", kAnswer);
    std::string warning;
    memory.RememberFound(kNow, warning);
    EXPECT_NE(std::string::npos, warning.find("cannot create")) << warning;
    for (int i = 1; i <= 3; ++i) {
        memory.RememberFound(kNow + i, warning);
        EXPECT_EQ("", warning);
    }
}

TEST_F(Found, EmptyPathTouchesNothing)
{
    FoundMemory memory(m_registry, "");
    Record("10.5.0.1", kAnswer);
    std::string warning;
    memory.RememberFound(kNow, warning);
    EXPECT_EQ("", warning);
    EXPECT_TRUE(memory.Load(kNow, warning).empty());
    EXPECT_TRUE(test::ListDirectory(m_dir.path()).empty());
}

} // namespace
