// nasscout-sim: plays NAS devices on a simulated LAN (never on a real one).
#include "RawSender.h"
#include "SimDevice.h"
#include "SimLog.h"
#include "Simulator.h"

#include <boost/asio.hpp>
#include <boost/program_options.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

namespace po = boost::program_options;
using namespace nasscout::sim;

namespace {

// First IPv4 address of an interface that is up and not loopback.
std::string OwnAddress()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "";
    std::string found;
    for (struct ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            found = text;
    }
    freeifaddrs(list);
    return found;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SplitHostPort(const std::string& text, std::string& host, unsigned short& port)
{
    auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("--raw-to takes ADDRESS:PORT");
    host = text.substr(0, colon);
    int value = std::stoi(text.substr(colon + 1));
    if (value < 1 || value > 65535)
        throw std::invalid_argument("bad port in --raw-to");
    port = static_cast<unsigned short>(value);
}

BurstKind ParseBurstKind(const std::string& text)
{
    if (text == "search-answer")
        return BurstKind::SearchAnswer;
    if (text == "broadcast")
        return BurstKind::Broadcast;
    if (text == "alive")
        return BurstKind::Alive;
    if (text == "byebye")
        return BurstKind::Byebye;
    throw std::invalid_argument("--raw-burst-kind: search-answer, broadcast, alive or byebye");
}

int RunDevices(std::vector<SimDevice> devices, SimulatorOptions options)
{
    boost::asio::io_context io;
    Simulator simulator(io, std::move(devices), options);
    boost::asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&](const boost::system::error_code& error, int signal) {
        if (error)
            return;
        Log("signal %d: saying goodbye", signal);
        simulator.Stop();
        io.stop();
    });
    simulator.Start();
    io.run();
    Log("exit");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    po::options_description visible("nasscout-sim [OPTIONS]: simulated NAS devices for the LAN harness");
    visible.add_options()("help,h", "this text")(
        "device", po::value<std::vector<std::string>>()->composing(),
        "a device: id=,host=,maker=,product=,extra=,version=,location=,port=,"
        "protocols=broadcast+multicast+notify,byebye-after=SECONDS (repeatable)")(
        "devices-file", po::value<std::string>(), "JSON file with the devices")(
        "address", po::value<std::string>(), "address named in LOCATION (default: first IPv4 address here)")(
        "notify-interval", po::value<double>()->default_value(30),
        "seconds between alive notices; 0: only at start")(
        "no-delay", "answer an M-SEARCH at once instead of after a random 0..MX seconds")(
        "answer-delay", po::value<double>(),
        "answer an M-SEARCH after exactly this many seconds (a slow device), whatever its MX")(
        "raw-to", po::value<std::string>(), "raw mode: send to ADDRESS:PORT and exit")(
        "raw-from-port", po::value<unsigned short>()->default_value(0),
        "raw mode: source port (0: any)")("raw-hex", po::value<std::string>(), "raw mode: the bytes, as hex")(
        "raw-file", po::value<std::string>(), "raw mode: the bytes, from a file")(
        "raw-count", po::value<long>()->default_value(1), "raw mode: times to send the bytes")(
        "raw-burst", po::value<long>()->default_value(0),
        "raw mode: send this many different generated device answers instead")(
        "raw-burst-kind", po::value<std::string>()->default_value("search-answer"),
        "search-answer, broadcast, alive or byebye")(
        "raw-burst-location-from", po::value<std::string>(),
        "raw burst: datagram N names this address plus N - 1 in LOCATION")(
        "quiet", "raw mode: no line per datagram sent");

    try {
        po::variables_map options;
        po::store(po::parse_command_line(argc, argv, visible), options);
        po::notify(options);
        if (options.count("help")) {
            std::cout << visible << "\n";
            return 0;
        }

        std::vector<SimDevice> devices;
        if (options.count("devices-file"))
            devices = ParseDeviceFile(ReadFile(options["devices-file"].as<std::string>()));
        if (options.count("device"))
            for (const std::string& option : options["device"].as<std::vector<std::string>>())
                devices.push_back(ParseDeviceOption(option));

        std::string ownAddress =
            options.count("address") ? options["address"].as<std::string>() : OwnAddress();

        if (options.count("raw-to")) {
            RawOptions raw;
            SplitHostPort(options["raw-to"].as<std::string>(), raw.toAddress, raw.toPort);
            raw.fromPort = options["raw-from-port"].as<unsigned short>();
            raw.count = options["raw-count"].as<long>();
            raw.burst = options["raw-burst"].as<long>();
            raw.burstKind = ParseBurstKind(options["raw-burst-kind"].as<std::string>());
            raw.burstTemplate = devices.empty() ? SimDevice{} : devices.front();
            raw.ownAddress = ownAddress;
            raw.quiet = options.count("quiet") > 0;
            if (options.count("raw-burst-location-from")) {
                raw.burstLocationFrom = options["raw-burst-location-from"].as<std::string>();
                // A bad address or a range past the end fails before anything is sent.
                BurstLocation(raw.burstLocationFrom, std::max(1L, raw.burst));
            }
            if (options.count("raw-hex"))
                raw.payload = ParseHex(options["raw-hex"].as<std::string>());
            else if (options.count("raw-file")) {
                std::string bytes = ReadFile(options["raw-file"].as<std::string>());
                raw.payload.assign(bytes.begin(), bytes.end());
            } else if (raw.burst <= 0)
                throw std::invalid_argument("raw mode needs --raw-hex, --raw-file or --raw-burst");
            return SendRaw(raw) == 0 ? 0 : 1;
        }

        if (devices.empty())
            devices.push_back(SimDevice{});
        SimulatorOptions simulator;
        simulator.ownAddress = ownAddress;
        simulator.notifyInterval = options["notify-interval"].as<double>();
        simulator.noDelay = options.count("no-delay") > 0;
        if (options.count("answer-delay")) {
            simulator.answerDelay = options["answer-delay"].as<double>();
            if (!(simulator.answerDelay >= 0 && simulator.answerDelay <= 120))
                throw std::invalid_argument("--answer-delay must be 0 to 120 seconds");
        }
        return RunDevices(std::move(devices), simulator);
    } catch (const std::exception& error) {
        Log("error: %s", error.what());
        return 2;
    }
}
