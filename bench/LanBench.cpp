// bench_lan: runs in the finder host of a simulated LAN (tests/lan/lan run).
// Floods answers from a device host at the finder and counts result-callback
// calls over time; then the same flood at a bare receive loop on the same
// link, the limit. Also the terminal front end's memory with 1,000 devices and
// the CPU time of idle seconds. Writes "key value" lines to the file argv[1].
#include "DeviceSearchInterface.h"
#include "LanEnv.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace nasscout::lan;
using Clock = std::chrono::steady_clock;

namespace {

FILE* g_out = nullptr;

void Put(const std::string& key, double value)
{
    std::fprintf(g_out, "%s %.6g\n", key.c_str(), value);
    std::fprintf(stderr, "bench_lan: %s %.6g\n", key.c_str(), value);
    std::fflush(g_out);
}

// Arrivals: a count and the times of the first and the last.
struct Arrivals {
    std::atomic<long> count{0};
    std::atomic<long long> first{0}, last{0};
    void Reset()
    {
        count = 0;
        first = 0;
        last = 0;
    }
    void Note()
    {
        long long now = Clock::now().time_since_epoch().count();
        if (count.fetch_add(1) == 0)
            first = now;
        last = now;
    }
    double Rate() const
    {
        double seconds = std::chrono::duration<double>(Clock::duration(last - first)).count();
        return seconds > 0 ? static_cast<double>(count - 1) / seconds : 0;
    }
};

Arrivals g_callbacks;

int CountingRecall(void*, int)
{
    g_callbacks.Note();
    return 0;
}

long UdpCounter(const char* name)
{
    std::ifstream snmp("/proc/net/snmp");
    std::string header, values;
    while (std::getline(snmp, header) && std::getline(snmp, values)) {
        if (header.rfind("Udp:", 0) != 0)
            continue;
        std::istringstream h(header), v(values);
        std::string key, value;
        while (h >> key && v >> value)
            if (key == name)
                return std::stol(value);
    }
    return -1;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string StatusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return line.substr(field.size() + 1);
    return "";
}

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs one flood from device host 0 and waits for it to end and drain.
std::string Flood(const std::vector<std::string>& argv)
{
    Process flood = Spawn(LanEnv::Get().Device(0).ns, argv, "flood");
    if (flood.Wait(Millis(120000)) != 0)
        throw std::runtime_error("flood failed: " + flood.Stderr());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return flood.Stdout() + flood.Stderr();
}

// A plain blocking recvfrom loop, nothing else.
struct BareLoop {
    int fd = -1;
    std::atomic<bool> stop{false};
    Arrivals arrivals;
    std::thread thread;
    explicit BareLoop(unsigned short port)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
            throw std::runtime_error("bare loop: bind failed");
        thread = std::thread([this] {
            char buffer[1025];
            sockaddr_in from{};
            while (!stop) {
                socklen_t length = sizeof from;
                ssize_t n = recvfrom(fd, buffer, 1024, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n > 0 && !stop)
                    arrivals.Note();
            }
        });
    }
    ~BareLoop()
    {
        stop = true;
        shutdown(fd, SHUT_RDWR); // wakes the blocked receive
        thread.join();
        close(fd);
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Finder and bare loop in turn, three rounds each; the medians are compared.
void Compare(const std::string& name, const std::vector<std::string>& toFinder,
             const std::vector<std::string>& toBare)
{
    std::vector<double> finder, bare, finderDrops, bareDrops;
    for (int round = 0; round < 3; ++round) {
        long drops = UdpCounter("RcvbufErrors");
        g_callbacks.Reset();
        std::string said = Flood(toFinder);
        finder.push_back(g_callbacks.Rate());
        finderDrops.push_back(static_cast<double>(UdpCounter("RcvbufErrors") - drops));
        std::fprintf(stderr, "bench_lan: %s round %d finder %.0f/s, %ld calls; flood: %s", name.c_str(),
                     round, finder.back(), g_callbacks.count.load(), said.c_str());

        drops = UdpCounter("RcvbufErrors");
        BareLoop loop(19000);
        said = Flood(toBare);
        bare.push_back(loop.arrivals.Rate());
        bareDrops.push_back(static_cast<double>(UdpCounter("RcvbufErrors") - drops));
        std::fprintf(stderr, "bench_lan: %s round %d bare %.0f/s, %ld received; flood: %s", name.c_str(),
                     round, bare.back(), loop.arrivals.count.load(), said.c_str());
    }
    Put(name + ".finder_per_s", Median(finder));
    Put(name + ".finder_drops", Median(finderDrops));
    Put(name + ".bare_per_s", Median(bare));
    Put(name + ".bare_drops", Median(bareDrops));
    Put(name + ".ratio", Median(bare) > 0 ? Median(finder) / Median(bare) : 0);
}

// Rows of the front end's table that name one of the flood's devices.
int ListedRows(const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line))
        rows += line.find("10.231.20") != std::string::npos;
    return rows;
}

// nasscout-cli fed 1,000 alive notices while it listens: resident memory and
// idle CPU, then the table it prints at the end. (Its --watch mode compares
// whole lists on every record and cannot take such a flood.)
void TerminalFrontEnd(const std::string& cli, const std::string& flooder, const std::string& finder)
{
    Process listing = Spawn("", {cli, "--timeout", "8", "--quiet"}, "cli");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Three rounds of the 1,000 at a pace the receive buffer keeps up with.
    Flood({flooder, finder + ":1900", "1000", "3000", "alive", "20000"});
    Put("cli.rss_kb", std::stod(StatusField(listing.Pid(), "VmRSS")));
    Put("cli.hwm_kb", std::stod(StatusField(listing.Pid(), "VmHWM")));
    double before = ProcessCpuSeconds(listing.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Put("cli.idle_cpu_ms_per_3s", (ProcessCpuSeconds(listing.Pid()) - before) * 1000);
    if (listing.Wait(Millis(15000)) != 0)
        throw std::runtime_error("nasscout-cli failed: " + listing.Stderr());
    Put("cli.listed", ListedRows(listing.Stdout()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RESULTS-FILE BENCH-LAN-FLOOD NASSCOUT-CLI [COUNT]\n", argv[0]);
        return 2;
    }
    g_out = std::fopen(argv[1], "w");
    if (g_out == nullptr)
        return 2;
    std::string flooder = argv[2];
    std::string cli = argv[3];
    std::string count = argc > 4 ? argv[4] : "1000000";
    const LanEnv& lan = LanEnv::Get();
    std::string finder = lan.Finder().address;

    TerminalFrontEnd(cli, flooder, finder);

    // The registry writes a line per record to standard output; it goes nowhere here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 2;
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.DeviceSearchDllInit(&CountingRecall, false, nullptr, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Compare("cycle10", {flooder, finder + ":1900", "10", count}, {flooder, finder + ":19000", "10", count});
    std::string sim = lan.SimulatorPath();
    Compare("distinct", {sim, "--raw-to", finder + ":1900", "--raw-burst", count, "--quiet"},
            {sim, "--raw-to", finder + ":19000", "--raw-burst", count, "--quiet"});

    std::vector<deviceinfo> list;
    registry.GetDeviceList(list);
    Put("finder.listed_after_floods", static_cast<double>(list.size()));

    // Nothing arrives now: the receive threads must use no CPU.
    double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Put("finder.idle_cpu_ms_per_3s", (CpuSeconds() - before) * 1000);
    std::fclose(g_out);
    std::_Exit(0); // the library's workers run until the process ends
}
