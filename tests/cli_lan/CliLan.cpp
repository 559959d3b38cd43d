#include "CliLan.h"

#include <chrono>
#include <sstream>
#include <thread>

using namespace nasscout::lan;

namespace clilan {

const SimDevice kZorva{"zorva-0001", "zorva-home", "ZORVA", "NS-200", "2-bay", "2.1"};
const SimDevice kNebro{"nebro-0002", "nebro-office", "NEBRO5", "NB-4", "4-bay", "1.7"};
const SimDevice kLowerZorva{"zorva-0003", "zorva-attic", "zorva", "NS-100", "1-bay", "2.0"};
const SimDevice kOtherMaker{"acme-0004", "acme-store", "AcmeStor", "AS-1", "", "0.9"};

namespace {

const Millis kWait(15000);

template <typename Done> bool PollUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Millis(50));
    }
}

} // namespace

std::string DeviceOption(const SimDevice& d, const std::string& more)
{
    std::string option = "id=" + d.id + ",host=" + d.host + ",maker=" + d.maker + ",product=" + d.product +
                         ",version=" + d.version;
    if (!d.extra.empty())
        option += ",extra=" + d.extra;
    return option + more;
}

Process StartDevice(std::size_t host, const SimDevice& device, const std::string& more)
{
    return SpawnSimulator(LanEnv::Get().Device(host).ns,
                          {"--no-delay", "--device", DeviceOption(device, more)}, "sim-" + device.id);
}

Process StartCli(const std::vector<std::string>& args, const std::string& label)
{
    std::vector<std::string> argv{NASSCOUT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn("", argv, label);
}

bool WaitForStdout(const Process& process, const std::string& text)
{
    return PollUntil([&] { return process.Stdout().find(text) != std::string::npos; });
}

bool WaitForStderrCount(const Process& process, const std::string& text, int count)
{
    return PollUntil([&] { return process.CountStderr(text) >= count; });
}

bool HasSanitizerReport(const std::string& err)
{
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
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

} // namespace clilan
