// Diagnostic lines: one line each to the system log and to standard error.
#pragma once

#include <string>

void DiagnosticLine(const std::string& line);
