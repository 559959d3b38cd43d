#include "SimDevice.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace nasscout::sim {
namespace {

void SetProtocolList(SimDevice& device, const std::vector<std::string>& names)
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
        SetProtocols(device, value);
    else if (key == "byebye-after" || key == "byebye_after")
        device.byebyeAfter = std::stod(value);
    else
        throw std::invalid_argument("unknown device key: " + key);
}

std::string Protocols(const SimDevice& device)
{
    std::string names;
    for (auto [on, name] : {std::pair{device.broadcast, "broadcast"},
                            std::pair{device.multicast, "multicast"}, std::pair{device.notify, "notify"}})
        if (on)
            names += (names.empty() ? "" : "+") + std::string(name);
    return names.empty() ? "none" : names;
}

// Shortest text that reads back as the same number.
std::string Number(double value)
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace

void SetProtocols(SimDevice& device, const std::string& protocols)
{
    SetProtocolList(device, Split(protocols, '+'));
}

std::string FormatDeviceOption(const SimDevice& device)
{
    const std::pair<const char*, std::string> pairs[] = {
        {"id", device.id},
        {"host", device.host},
        {"maker", device.maker},
        {"product", device.product},
        {"extra", device.extra},
        {"version", device.version},
        {"location", device.location},
        {"port", std::to_string(device.port)},
        {"protocols", Protocols(device)},
        {"byebye-after", Number(device.byebyeAfter)},
    };
    std::string option;
    for (const auto& [key, value] : pairs) {
        if (value.find(',') != std::string::npos)
            throw std::invalid_argument(std::string("device ") + key + " holds a ',': " + value);
        option += (option.empty() ? "" : ",") + std::string(key) + "=" + value;
    }
    return option;
}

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
                SetProtocolList(device, it.value().get<std::vector<std::string>>());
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
