// What every reported record must satisfy, whatever bytes came in.
#pragma once

#include "Common/CommonStruct.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline void CheckTextField(const char (&field)[32])
{
    if (std::memchr(field, '\0', sizeof field) == nullptr)
        std::abort(); // a text field without its terminator
}

inline int CheckingCallback(void* pRecord, int)
{
    const deviceinfo& record = *static_cast<const deviceinfo*>(pRecord);
    CheckTextField(record.id);
    CheckTextField(record.ip);
    CheckTextField(record.host);
    CheckTextField(record.product);
    CheckTextField(record.extra);
    CheckTextField(record.serverVersion);
    CheckTextField(record.factory);
    if (record.ttl != 60)
        std::abort();
    // Whatever a datagram says, the address is an IPv4 address the user could open.
    in_addr address;
    if (inet_pton(AF_INET, record.ip, &address) != 1)
        std::abort();
    return 0;
}

// The datagram as the receive loop hands it over: its bytes and one zero byte,
// in a heap block of exactly that size, so that any read past it is caught.
template <typename Worker> void FeedDatagram(Worker& worker, const uint8_t* data, size_t size)
{
    if (size == 0)
        return; // the receive loop skips empty datagrams
    if (size > 1024)
        size = 1024;
    char* buffer = new char[size + 1];
    std::memcpy(buffer, data, size);
    buffer[size] = '\0';
    std::string fromIP = "10.231.7.9";
    worker.HandleReceiveInfo(buffer, static_cast<int>(size), fromIP);
    delete[] buffer;
}

// One worker of the given kind for the whole run, without a socket: only its
// parser runs, with the checking callback installed.
template <typename Worker> int FuzzWorker(const uint8_t* data, size_t size)
{
    static Worker* worker = [] {
        CSearchDeviceClient::SetResultCallback(&CheckingCallback);
        return new Worker;
    }();
    FeedDatagram(*worker, data, size);
    return 0;
}
