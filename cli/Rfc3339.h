// A time point as RFC 3339 text in local time with its offset and
// milliseconds: "2026-12-19T04:50:12.345+01:00".
#pragma once

#include <chrono>
#include <string>

std::string Rfc3339Local(std::chrono::system_clock::time_point time);
