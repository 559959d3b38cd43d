/*
 * Starts simulated devices and the front end as separate processes, then reads what they wrote to
 * learn what happened. A test starts devices, starts the front end, and either waits for its exit
 * or polls its output through the wait helpers. The text helpers build on one another: raw output
 * is split into lines, lines are parsed as JSON, and the objects are filtered by address.
 */
#include "CliLan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace nasscout::lan;

namespace clilan {

// The simulator's defaults for the rest: on port 5000, every protocol.
const SimDevice kZorva = nasscout::sim::ParseDeviceOption(
    "id=zorva-0001,host=zorva-home,maker=ZORVA,product=NS-200,extra=2-bay,version=2.1");
const SimDevice kNebro = nasscout::sim::ParseDeviceOption(
    "id=nebro-0002,host=nebro-office,maker=NEBRO5,product=NB-4,extra=4-bay,version=1.7");
const SimDevice kLowerZorva = nasscout::sim::ParseDeviceOption(
    "id=zorva-0003,host=zorva-attic,maker=zorva,product=NS-100,extra=1-bay,version=2.0");
const SimDevice kOtherMaker =
    nasscout::sim::ParseDeviceOption("id=acme-0004,host=acme-store,maker=AcmeStor,product=AS-1,version=0.9");

namespace {

const Millis kWait(15000);

} // namespace

SimDevice Speaking(SimDevice device, const std::string& protocols)
{
    // The device is a by-value copy, so the shared constants keep their own protocols.
    nasscout::sim::SetProtocols(device, protocols);
    return device;
}

Process StartDevice(std::size_t host, const SimDevice& device)
{
    return SpawnSimulator(LanEnv::Get().Device(host).ns,
                          {"--no-delay", "--device", nasscout::sim::FormatDeviceOption(device)},
                          "sim-" + device.id);
}

Process StartCli(const std::vector<std::string>& args, const std::string& label)
{
    std::vector<std::string> argv{NASSCOUT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn("", argv, label);
}

// Must match the logged text exactly, trailing blank included, or StartWatching uses up its whole
// wait and fails.
const char kSearchStarted[] = "SendMessage : pdhcp is NULL ";

Process StartWatching(std::vector<std::string> args)
{
    args.insert(args.end(), {"--verbose", "--log", LanEnv::Get().WorkDir() + "/"});
    Process cli = StartCli(args);
    // An expectation, not an assertion: gtest's fatal assertions need a void function, so the
    // process is returned even after a failure.
    EXPECT_TRUE(cli.WaitForStderr(kSearchStarted, kWait)) << Outputs(cli);
    return cli;
}

bool WaitForStdout(const Process& process, const std::string& text)
{
    // Searches the whole output on each poll, so text printed before the call satisfies it at
    // once.
    return nasscout::test::WaitUntil([&] { return process.Stdout().find(text) != std::string::npos; }, kWait);
}

bool WaitForStderrCount(const Process& process, const std::string& text, int count)
{
    return nasscout::test::WaitUntil([&] { return process.CountStderr(text) >= count; }, kWait);
}

int SearchesFromFinder(const Process& sim)
{
    const std::string from = "recv 129 bytes from " + nasscout::lan::LanEnv::Get().Finder().address + ":";
    int count = 0;
    for (const std::string& line : Lines(sim.Stderr()))
        if (line.find(from) != std::string::npos && line.find(" on port 1900: M-SEARCH") != std::string::npos)
            ++count;
    return count;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Outputs(const Process& cli) { return "stdout:\n" + cli.Stdout() + "stderr:\n" + cli.Stderr(); }

// A line that is not complete JSON makes parse throw.
std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    for (const std::string& line : Lines(text))
        if (!line.empty())
            objects.push_back(nlohmann::json::parse(line));
    return objects;
}

std::vector<nlohmann::json> RowsAt(const std::string& listing, const std::string& address)
{
    std::vector<nlohmann::json> rows;
    // Parsing empty text would throw; no output counts as no rows.
    if (listing.empty())
        return rows;
    for (const nlohmann::json& row : nlohmann::json::parse(listing))
        if (row["ip"] == address)
            rows.push_back(row);
    return rows;
}

std::vector<nlohmann::json> LinesAt(const nasscout::lan::Process& watch, const std::string& address)
{
    std::vector<nlohmann::json> lines;
    for (const nlohmann::json& line : JsonLines(watch.Stdout()))
        if (line["ip"] == address)
            lines.push_back(line);
    return lines;
}

bool LastEventAt(const nasscout::lan::Process& watch, const std::string& address, const std::string& event)
{
    const std::vector<nlohmann::json> lines = LinesAt(watch, address);
    // back() needs a non-empty vector. After "added" then "removed", only "removed" gives true.
    return !lines.empty() && lines.back()["event"] == event;
}

} // namespace clilan
