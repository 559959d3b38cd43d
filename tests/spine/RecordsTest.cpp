#include "Common/CommonStruct.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DeviceRecord, FreshAndClearedRecordsAreEqualAndEmpty)
{
    deviceinfo fresh;
    deviceinfo used;
    std::strcpy(used.id, "abc");
    std::strcpy(used.factory, "ZORVA");
    used.type = 2;
    used.ttl = 5;
    used.clear();
    EXPECT_TRUE(fresh.compare(used));
    EXPECT_EQ(0, used.type);
    EXPECT_EQ(60, used.ttl);
    for (std::size_t i = 0; i < 224; ++i)
        ASSERT_EQ(0, reinterpret_cast<const unsigned char*>(&used)[i]) << "byte " << i;
}
