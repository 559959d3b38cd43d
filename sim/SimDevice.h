// One simulated NAS: what it tells about itself and which protocols it speaks.
#pragma once

#include <string>
#include <vector>

namespace nasscout::sim {

struct SimDevice {
    std::string id = "sim-0001";
    std::string host = "simnas";
    std::string maker = "ZORVA";
    std::string product = "NS-100";
    std::string extra;
    std::string version = "1.0";
    std::string location; // address named in LOCATION; empty: the simulator's own
    int port = 5000;      // port named in LOCATION
    bool broadcast = true;
    bool multicast = true;
    bool notify = true;
    double byebyeAfter = 0; // seconds until it says goodbye and goes quiet; 0: never
};

// "id=X,host=Y,maker=Z,product=P,extra=E,version=V,location=A,port=N,
//  protocols=broadcast+multicast+notify,byebye-after=S"; every key optional.
SimDevice ParseDeviceOption(const std::string& option);

// The option text that ParseDeviceOption reads back as this device, every key
// written; throws when a text holds the ',' that parts the keys.
std::string FormatDeviceOption(const SimDevice& device);

// Which protocols the device speaks, by names as in the option
// ("broadcast+multicast", "none"); throws on an unknown name.
void SetProtocols(SimDevice& device, const std::string& protocols);

// A JSON array of device objects, or an object with a "devices" array. Keys as
// in the option string ("byebye_after" also accepted); "protocols" is an array.
std::vector<SimDevice> ParseDeviceFile(const std::string& text);

} // namespace nasscout::sim
