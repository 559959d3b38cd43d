/*
 * Lists or deletes the remembered devices kept in the file at DeviceMemory's default path. A
 * listing is loaded, formatted whole as a table or as JSON, and written to the results stream in
 * one go; warnings and notices go to stderr, so they never mix with the results. Both commands
 * turn the outcome into an exit status.
 */
#include "KnownDevices.h"

#include "NetworkText.h"
#include "RememberedDevices.h"
#include "ResultsOutput.h"
#include "TextColumns.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Without a path the list is empty, and the caller treats that like a memory with no devices. A
// warning does not stop the listing: whatever Load returned is still used.
std::vector<nasscout::RememberedDevice> LoadKnown()
{
    const std::string path = nasscout::DeviceMemory::DefaultPath();
    if (path.empty())
        return {};
    std::string warning;
    std::vector<nasscout::RememberedDevice> devices =
        nasscout::DeviceMemory(path).Load(warning, static_cast<int64_t>(std::time(nullptr)));
    if (!warning.empty())
        std::fprintf(stderr, "nasscout-cli: %s\n", warning.c_str());
    return devices;
}

std::string LocalTime(int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    // A four-digit year gives 19 characters and the terminator, 20 of the 32 bytes.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string Table(const std::vector<nasscout::RememberedDevice>& devices, bool legend)
{
    std::vector<TextRow> rows;
    if (legend)
        rows.push_back({"Host name", "IP address", "Device type", "Maker", "Last seen"});
    for (const nasscout::RememberedDevice& d : devices)
        rows.push_back({NetworkText(d.host), NetworkText(d.address), NetworkText(d.product),
                        NetworkText(d.maker), LocalTime(d.lastSeen)});
    return FormatTextColumns(rows);
}

// An empty list still gives a valid document, "[]" and a newline.
std::string JsonLine(const std::vector<nasscout::RememberedDevice>& devices)
{
    nlohmann::json array = nlohmann::json::array();
    for (const nasscout::RememberedDevice& d : devices)
        array.push_back({{"id", NetworkText(d.id)},
                         {"ip", NetworkText(d.address)},
                         {"host", NetworkText(d.host)},
                         {"product", NetworkText(d.product)},
                         {"factory", NetworkText(d.maker)},
                         {"last_seen", nasscout::FormatUtc(d.lastSeen)}});
    return array.dump() + "\n";
}

} // namespace

int ListKnownDevices(const CliOptions& options, std::FILE* results)
{
    const std::vector<nasscout::RememberedDevice> devices = LoadKnown();
    // Without devices the table is left out altogether, legend included, while JSON still prints
    // its empty array.
    const std::string text = options.json      ? JsonLine(devices)
                             : devices.empty() ? std::string()
                                               : Table(devices, !options.noLegend);
    // errno is read straight after the failed write, before another call can change it.
    if (!WriteResults(results, text))
        return ReportLostResults(errno);
    if (devices.empty()) {
        std::fputs("No remembered devices.\n", stderr);
        return 1;
    }
    return 0;
}

int ForgetDevices(const CliOptions& options)
{
    const std::string path = nasscout::DeviceMemory::DefaultPath();
    if (path.empty()) {
        std::fputs("nasscout-cli: no home folder to keep remembered devices in\n", stderr);
        return 1;
    }
    std::string warning;
    const int removed = nasscout::DeviceMemory(path).Forget(
        options.forgetAddress, static_cast<int64_t>(std::time(nullptr)), warning);
    if (!warning.empty())
        std::fprintf(stderr, "nasscout-cli: %s\n", warning.c_str());
    if (removed < 0)
        return 1;
    // Zero removed is a failure only when one address was asked for; with an empty address,
    // forgetting everything succeeds even if nothing was there.
    if (removed == 0 && !options.forgetAddress.empty()) {
        std::fprintf(stderr, "nasscout-cli: %s is not remembered\n", options.forgetAddress.c_str());
        return 1;
    }
    return 0;
}
