// The search log read back. A message is written as
// "MESSAGE*[dd::hh:mm:ss]\r\n"; the start and exit banners have no stamp.
#pragma once

#include <string>
#include <vector>

namespace nasscout::test {

struct SearchLogEntry {
    std::string text;    // without the stamp and the line end; a message's own line breaks stay
    bool banner = false; // "------Start Log System-------" or "------Exit Log System-------"
};

// Every message and banner of a log's text, in order; an unfinished last line is left out.
std::vector<SearchLogEntry> ParseSearchLog(const std::string& text);

// Only the messages.
std::vector<std::string> SearchLogMessages(const std::string& text);

} // namespace nasscout::test
