// The multicast parser against the reference parser it replaced: the same
// result and the same record for every message of the fuzz corpus, for every
// cut of each, and for each with one byte changed to a byte the parser looks for.
#include "ReferenceMulticastParser.h"
#include "SearchDeviceThread/MulticastMessageParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kSender = "10.231.0.9";

std::vector<std::string> Corpus()
{
    std::vector<std::string> messages;
    for (const auto& entry : std::filesystem::directory_iterator(NASSCOUT_MULTICAST_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        messages.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return messages;
}

// Both parsers on the same bytes, each in a block of exactly their size.
void ExpectSameResult(const std::string& bytes, int length, const std::string& what)
{
    const ParsedByBoth both = ParseWithBoth(std::vector<char>(bytes.begin(), bytes.end()), length, kSender);
    ASSERT_EQ(both.reference, both.parsed) << what;
    ASSERT_TRUE(SameRecord(both.expected, both.actual)) << what;
    if (!both.parsed)
        return;
    const deviceinfo& actual = both.actual;
    // Every byte behind a field's terminator is zero.
    const char* fields[] = {actual.id,      actual.ip,    actual.host,
                            actual.product, actual.extra, actual.serverVersion,
                            actual.factory};
    for (const char* field : fields)
        for (std::size_t i = strnlen(field, 32); i < 32; ++i)
            ASSERT_EQ('\0', field[i]) << what;
}

TEST(MulticastParserDifferential, AgreesOverTheCorpusItsCutsAndOneByteChanges)
{
    // Lower-case letters of the header names too: a name at a line's start matches in any case.
    const std::string changes("\0:\r\n/, \tNSULnsulr", 18);
    std::vector<std::string> corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    int reported = 0;
    for (const std::string& message : corpus) {
        std::string bytes = message.substr(0, 1024);
        const int size = static_cast<int>(bytes.size());
        if (HasFailure())
            return;
        for (int cut = 0; cut <= size; ++cut)
            ExpectSameResult(bytes.substr(0, static_cast<std::size_t>(cut)), cut,
                             "cut " + std::to_string(cut));
        // A length shorter than the bytes: the parser reads no further than it.
        for (int length = 1; length < size; length += 7)
            ExpectSameResult(bytes, length, "length " + std::to_string(length));
        for (int at = 0; at < size && !HasFailure(); ++at) {
            for (char change : changes) {
                std::string changed = bytes;
                changed[static_cast<std::size_t>(at)] = change;
                ExpectSameResult(changed, size, "byte " + std::to_string(at));
            }
        }
        deviceinfo record;
        reported += ParseMulticastMessage(bytes.data(), size, kSender, record) ? 1 : 0;
    }
    // The corpus holds good messages too, so the comparison covers filled records.
    EXPECT_GT(reported, 0);
}

} // namespace
