// Device records for the registry tests, built the way a worker builds them.
#pragma once

#include "Common/CommonStruct.h"

#include <cstdint>

struct RecordSpec {
    const char* id;
    const char* ip;
    const char* host;
    const char* factory;
    int type;
    int64_t ttl = 60;
};

deviceinfo MakeRecord(const RecordSpec& spec);

// Copies at most 31 bytes, leaving the field's terminator and zero padding.
void SetText(char (&field)[32], const char* text);
