// The test kit's reader of the search log, on text in the log's own format.
#include "SearchLog.h"

#include <gtest/gtest.h>

using nasscout::test::ParseSearchLog;
using nasscout::test::SearchLogMessages;

namespace {

// Covers the cases the reader must tell apart: both banners, a plain message, a message whose own
// line break comes before its stamp, and a last line cut off before any stamp. That tail follows
// the exit banner, so it also shows that the banner does not end the scan.
const std::string kLog = "------Start Log System-------\r\n"
                         "SendThread 67 : Begin  *[18::22:40:01]\r\n"
                         "SendThread 1900 : Error : No such device  \r\n*[18::22:40:01]\r\n"
                         "------Exit Log System-------\r\n"
                         "SendThread 67 : half writt";

TEST(SearchLog, MessagesLoseTheirStampsAndKeepTheirOwnLineBreaks)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"SendThread 67 : Begin  ",
                                        "SendThread 1900 : Error : No such device  \r\n"}),
              SearchLogMessages(kLog));
}

TEST(SearchLog, BannersStandInOrderAndAnUnfinishedLineIsLeftOut)
{
    std::vector<std::string> texts;
    std::vector<bool> banners;
    for (const auto& entry : ParseSearchLog(kLog)) {
        texts.push_back(entry.text);
        banners.push_back(entry.banner);
    }
    EXPECT_EQ((std::vector<std::string>{"------Start Log System-------", "SendThread 67 : Begin  ",
                                        "SendThread 1900 : Error : No such device  \r\n",
                                        "------Exit Log System-------"}),
              texts);
    EXPECT_EQ((std::vector<bool>{true, false, false, true}), banners);
    // Empty text never enters the parser's loop.
    EXPECT_TRUE(ParseSearchLog("").empty());
}

} // namespace
