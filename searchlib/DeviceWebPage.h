// A device's web page as a standard protocol announced it (DNS-SD's
// _http._tcp, else _https._tcp), as it came from the network: a front end
// checks it before it opens anything. Kept beside the 240-byte record, never
// in it.
#pragma once

#include <string>

struct DeviceWebPage {
    bool https = false;
    std::string port; // decimal, as announced; empty: no web page
    std::string path; // the TXT item path=, its bytes as they came
    bool empty() const { return port.empty(); }
    bool operator==(const DeviceWebPage& o) const
    {
        return https == o.https && port == o.port && path == o.path;
    }
    bool operator!=(const DeviceWebPage& o) const { return !(*this == o); }
};
