// The search log's messages without their stamps, and its banners, in order,
// for assertions on log lines.
#pragma once

#include "SearchLog.h"
#include "ShowLog/ShowLog.h"
#include "TestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> LogMessages()
{
    SearchDeviceShowLog::io_log_flush(); // lines may still wait for their batch
    std::vector<std::string> messages;
    for (const nasscout::test::SearchLogEntry& entry :
         nasscout::test::ParseSearchLog(nasscout::test::ReadFile(SearchDeviceShowLog::io_log_file_path())))
        messages.push_back(entry.text);
    return messages;
}

inline std::size_t CountOf(const std::vector<std::string>& messages, const std::string& message)
{
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
}

inline std::ptrdiff_t IndexOf(const std::vector<std::string>& messages, const std::string& message,
                              std::size_t from = 0)
{
    auto it = std::find(messages.begin() + static_cast<std::ptrdiff_t>(from), messages.end(), message);
    return it == messages.end() ? -1 : it - messages.begin();
}
