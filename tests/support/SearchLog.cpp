/*
 * Splits a log's text into entries in one forward scan. ParseSearchLog looks for a banner at the
 * current position and otherwise takes a message up to its stamp; SearchLogMessages filters that
 * result.
 */
#include "SearchLog.h"

namespace nasscout::test {
namespace {

const char* const kBanners[] = {"------Start Log System-------", "------Exit Log System-------"};

// The banner that stands at position at, or nullptr.
const char* BannerAt(const std::string& text, std::size_t at)
{
    for (const char* banner : kBanners) {
        const std::string line = std::string(banner) + "\r\n";
        if (text.compare(at, line.size(), line) == 0)
            return banner;
    }
    return nullptr;
}

} // namespace

std::vector<SearchLogEntry> ParseSearchLog(const std::string& text)
{
    std::vector<SearchLogEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        // Banners must be tested first: having no stamp, one would otherwise become part of the
        // message after it.
        if (const char* banner = BannerAt(text, start)) {
            entries.push_back({banner, true});
            start += std::string(banner).size() + 2;
            continue;
        }
        std::size_t stamp = text.find("*[", start);
        if (stamp == std::string::npos)
            break;
        std::size_t end = text.find("]\r\n", stamp);
        if (end == std::string::npos)
            break;
        // For "AB*[18::22:40:01]\r\n" stamp is 2 and end is 16, so the text is "AB" and the scan
        // goes on at 19.
        entries.push_back({text.substr(start, stamp - start), false});
        start = end + 3;
    }
    return entries;
}

std::vector<std::string> SearchLogMessages(const std::string& text)
{
    std::vector<std::string> messages;
    for (const SearchLogEntry& entry : ParseSearchLog(text))
        if (!entry.banner)
            messages.push_back(entry.text);
    return messages;
}

} // namespace nasscout::test
