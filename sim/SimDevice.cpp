#include "SimDevice.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

namespace nasscout::sim {
namespace {

void SetProtocols(SimDevice& device, const std::vector<std::string>& names)
{
    device.broadcast = device.multicast = device.notify = false;
    for (const std::string& name : names) {
        if (name == "broadcast")
            device.broadcast = true;
        else if (name == "multicast")
            device.multicast = true;
        else if (name == "notify")
            device.notify = true;
        else if (!name.empty() && name != "none")
            throw std::invalid_argument("unknown protocol: " + name);
    }
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

void Set(SimDevice& device, const std::string& key, const std::string& value)
{
    if (key == "id")
        device.id = value;
    else if (key == "host")
        device.host = value;
    else if (key == "maker")
        device.maker = value;
    else if (key == "product")
        device.product = value;
    else if (key == "extra")
        device.extra = value;
    else if (key == "version")
        device.version = value;
    else if (key == "location")
        device.location = value;
    else if (key == "port")
        device.port = std::stoi(value);
    else if (key == "protocols")
        SetProtocols(device, Split(value, '+'));
    else if (key == "byebye-after" || key == "byebye_after")
        device.byebyeAfter = std::stod(value);
    else
        throw std::invalid_argument("unknown device key: " + key);
}

} // namespace

SimDevice ParseDeviceOption(const std::string& option)
{
    SimDevice device;
    for (const std::string& pair : Split(option, ',')) {
        if (pair.empty())
            continue;
        auto equals = pair.find('=');
        if (equals == std::string::npos)
            throw std::invalid_argument("device field without '=': " + pair);
        Set(device, pair.substr(0, equals), pair.substr(equals + 1));
    }
    return device;
}

std::vector<SimDevice> ParseDeviceFile(const std::string& text)
{
    nlohmann::json document = nlohmann::json::parse(text);
    const nlohmann::json& list = document.is_object() ? document.at("devices") : document;
    if (!list.is_array())
        throw std::invalid_argument("device file: expected an array of devices");
    std::vector<SimDevice> devices;
    for (const nlohmann::json& entry : list) {
        SimDevice device;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() == "protocols")
                SetProtocols(device, it.value().get<std::vector<std::string>>());
            else if (it.value().is_string())
                Set(device, it.key(), it.value().get<std::string>());
            else if (it.value().is_number())
                Set(device, it.key(), it.value().dump());
            else
                throw std::invalid_argument("device file: bad value for " + it.key());
        }
        devices.push_back(device);
    }
    return devices;
}

} // namespace nasscout::sim
