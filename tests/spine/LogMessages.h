// The search log's messages without their stamps, for assertions on log lines.
#pragma once

#include "ShowLog/ShowLog.h"
#include "TestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> LogMessages()
{
    std::vector<std::string> messages;
    for (const std::string& line :
         nasscout::test::SplitCrLf(nasscout::test::ReadFile(SearchDeviceShowLog::io_log_file_path()))) {
        std::string::size_type stamp = line.rfind("*[");
        messages.push_back(stamp == std::string::npos ? line : line.substr(0, stamp));
    }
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
