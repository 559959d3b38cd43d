// bench_lan: runs in the finder host of a simulated LAN (tests/lan/lan run).
// Floods answers from the device hosts at the finder's search socket, as
// devices answer a search, and counts result-callback calls over time; then
// the same flood at a bare receive loop on the same link, the limit. Each flood
// device sends from an address of its own on its host. Also the CPU time each
// receive thread spends per datagram at a fixed rate, the heap allocations per
// datagram, the terminal front end's memory with 1,000 devices and the CPU
// time of idle seconds. Writes "key value" lines to the file argv[1]. With
// --log-on (a second process: the library starts once per process) only the
// 10-device flood, at the finder with its search log on and off in turn.
#include "AllocationCount.h"
#include "DeviceSearchInterface.h"
#include "FloodAddress.h"
#include "LanEnv.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "ShowLog/ShowLog.h"
#include "SimWire.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

using namespace nasscout::lan;
using nasscout::bench::FloodAddress;
using Clock = std::chrono::steady_clock;

namespace {

FILE* g_out = nullptr;

// Flood devices per device host: host i sends as devices i * kHostDevices and on.
const long kHostDevices = 4000;
// Devices of each flood host in the floods at the library; the first host also
// feeds the front ends, kHostDevices of its own.
const long kCycleDevices = 10;

// The first /24 of the flood's addresses; the 49 from there never meet the run's own.
int FloodNet() { return std::stoi(LanEnv::Get().RunId()) < 128 ? 200 : 20; }

// The group address and port, where devices send their notices.
std::string GroupTo()
{
    return std::string(nasscout::sim::kGroup) + ":" + std::to_string(nasscout::sim::kSsdpPort);
}

// Gives device host `host` the addresses of flood devices first .. first + count - 1.
void AddFloodAddresses(std::size_t host, long first, long count)
{
    const LanEnv& lan = LanEnv::Get();
    std::string batch;
    for (long i = first; i < first + count; ++i)
        batch += "address add " + FloodAddress(FloodNet(), i) + "/32 dev " + lan.Interface() + "\n";
    const std::string path = lan.WorkDir() + "/flood-addresses-" + std::to_string(host);
    std::ofstream(path) << batch;
    RunResult added = RunIn(lan.Device(host).ns, {"ip", "-batch", path}, Millis(60000));
    if (added.status != 0)
        throw std::runtime_error("flood addresses: " + added.output);
}

// The port the multicast worker searches from, where devices answer.
int SearchPort()
{
    for (const IPANDSEARCHTHREAD& row : CSearchDeviceClient::m_vSearchDeviceThread)
        if (auto* worker = dynamic_cast<CSearchDeviceMulticastThread*>(row.pSearchThread))
            if (worker->SearchPort() != 0)
                return worker->SearchPort();
    throw std::runtime_error("no multicast search socket");
}

void Put(const std::string& key, double value)
{
    std::fprintf(g_out, "%s %.6g\n", key.c_str(), value);
    std::fprintf(stderr, "bench_lan: %s %.6g\n", key.c_str(), value);
    std::fflush(g_out);
}

pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Arrivals: a count and the times of the first and the last; the receiving
// thread and its allocations since the first.
struct Arrivals {
    std::atomic<long> count{0};
    std::atomic<long long> first{0}, last{0};
    std::atomic<pid_t> thread{0};
    std::atomic<int> slot{0};
    std::atomic<long> allocationsAtFirst{0};
    void Reset()
    {
        count = 0;
        first = 0;
        last = 0;
    }
    void Note()
    {
        long long now = Clock::now().time_since_epoch().count();
        if (count.fetch_add(1) == 0) {
            first = now;
            thread = ThreadId();
            slot = allocation_count::ThisThreadSlot();
            allocationsAtFirst = allocation_count::OfSlot(slot);
        }
        last = now;
    }
    // Allocations of the receiving thread per arrival after the first.
    double AllocationsPerArrival() const
    {
        long n = count - 1;
        return n > 0 ? static_cast<double>(allocation_count::OfSlot(slot) - allocationsAtFirst) /
                           static_cast<double>(n)
                     : 0;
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

struct CpuTime {
    double user = 0, system = 0;
    double Total() const { return user + system; }
};

// utime and stime of one thread of this process, from /proc/self/task/TID/stat.
CpuTime ThreadCpu(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    CpuTime time;
    if (text.empty())
        return time;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    fields >> time.user >> time.system;
    time.user /= static_cast<double>(sysconf(_SC_CLK_TCK));
    time.system /= static_cast<double>(sysconf(_SC_CLK_TCK));
    return time;
}

// Waits until arrivals stop growing for a while: the receiver has drained its buffer.
void WaitForQuiet(const Arrivals& arrivals)
{
    long seen = -1;
    while (arrivals.count != seen) {
        seen = arrivals.count;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
}

// Runs one flood from each of the first `senders` device hosts at once (each
// argv gets the host's share of the count put in at countAt and, at firstAt,
// the first device of its own, kHostDevices apart) and waits for them to end
// and for the receiver to drain. Devices of its own: a datagram from one host
// never repeats the one just before it from another, which the finder would
// drop unreported.
std::string Flood(std::vector<std::string> argv, const Arrivals& arrivals, int senders = 1,
                  std::size_t countAt = 0, std::size_t firstAt = 0)
{
    std::vector<Process> floods;
    long total = countAt > 0 ? std::stol(argv[countAt]) : 0;
    for (int i = 0; i < senders; ++i) {
        if (countAt > 0)
            argv[countAt] = std::to_string(total / senders);
        if (firstAt > 0)
            argv[firstAt] = std::to_string(i * kHostDevices);
        floods.push_back(Spawn(LanEnv::Get().Device(static_cast<std::size_t>(i)).ns, argv, "flood"));
    }
    std::string said;
    for (Process& flood : floods) {
        if (flood.Wait(Millis(120000)) != 0)
            throw std::runtime_error("flood failed: " + flood.Stderr());
        said += flood.Stdout() + flood.Stderr();
    }
    WaitForQuiet(arrivals);
    return said;
}

// A plain blocking recvfrom loop, nothing else.
struct BareLoop {
    int fd = -1;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> stop{false};
    Arrivals arrivals;
    std::thread thread;
    explicit BareLoop(unsigned short port)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The same receive buffer as the library's workers ask for.
        int bufferBytes = 4 * 1024 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
            throw std::runtime_error("bare loop: bind failed");
        thread = std::thread([this] {
            tid = ThreadId();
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

// Finder and bare loop in turn (A B A B ...), the given number of rounds, the
// flood from `senders` device hosts at once; the medians are compared.
void Compare(const std::string& name, const std::vector<std::string>& toFinder,
             const std::vector<std::string>& toBare, int rounds, int senders, std::size_t countAt,
             std::size_t firstAt = 0)
{
    std::vector<double> finder, bare, ratios, finderDrops, bareDrops, allocations;
    // Warm-up: the registry's first sight of each device may allocate (a new
    // entry); the rounds measure the steady state after it.
    {
        std::vector<std::string> warmUp = toFinder;
        if (countAt > 0)
            warmUp[countAt] = "100";
        g_callbacks.Reset();
        Flood(warmUp, g_callbacks, senders, countAt, firstAt);
    }
    for (int round = 0; round < rounds; ++round) {
        long drops = UdpCounter("RcvbufErrors");
        g_callbacks.Reset();
        std::string said = Flood(toFinder, g_callbacks, senders, countAt, firstAt);
        finder.push_back(g_callbacks.Rate());
        allocations.push_back(g_callbacks.AllocationsPerArrival());
        finderDrops.push_back(static_cast<double>(UdpCounter("RcvbufErrors") - drops));
        std::fprintf(stderr, "bench_lan: %s round %d finder %.0f/s, %ld calls; flood: %s", name.c_str(),
                     round, finder.back(), g_callbacks.count.load(), said.c_str());

        drops = UdpCounter("RcvbufErrors");
        BareLoop loop(19000);
        said = Flood(toBare, loop.arrivals, senders, countAt, firstAt);
        bare.push_back(loop.arrivals.Rate());
        bareDrops.push_back(static_cast<double>(UdpCounter("RcvbufErrors") - drops));
        ratios.push_back(bare.back() > 0 ? finder.back() / bare.back() : 0);
        std::fprintf(stderr, "bench_lan: %s round %d bare %.0f/s, %ld received; flood: %s", name.c_str(),
                     round, bare.back(), loop.arrivals.count.load(), said.c_str());
    }
    Put(name + ".finder_per_s", Median(finder));
    Put(name + ".finder_drops", Median(finderDrops));
    Put(name + ".bare_per_s", Median(bare));
    Put(name + ".bare_drops", Median(bareDrops));
    Put(name + ".ratio", Median(ratios));
    Put(name + ".ratio_min", *std::min_element(ratios.begin(), ratios.end()));
    Put(name + ".ratio_max", *std::max_element(ratios.begin(), ratios.end()));
    Put(name + ".allocations_per_datagram", *std::max_element(allocations.begin(), allocations.end()));
}

// The finder with its search log off and on in turn (A B A B ...), the log
// configured again before each round with it on (its file removed after the
// round), so that both halves see the same machine; the ratio is taken per round.
void LogOnAgainstOff(const std::string& name, const std::vector<std::string>& toFinder,
                     const std::string& logPrefix, int rounds, int senders, std::size_t countAt,
                     std::size_t firstAt)
{
    std::vector<double> off, on, ratios, offDrops, onDrops, bytesPerCallback;
    {
        std::vector<std::string> warmUp = toFinder;
        warmUp[countAt] = "100";
        g_callbacks.Reset();
        Flood(warmUp, g_callbacks, senders, countAt, firstAt);
    }
    for (int round = 0; round < rounds; ++round) {
        SearchDeviceShowLog::io_log_init(false, nullptr);
        long drops = UdpCounter("RcvbufErrors");
        g_callbacks.Reset();
        std::string said = Flood(toFinder, g_callbacks, senders, countAt, firstAt);
        off.push_back(g_callbacks.Rate());
        offDrops.push_back(static_cast<double>(UdpCounter("RcvbufErrors") - drops));
        std::fprintf(stderr, "bench_lan: %s round %d log off %.0f/s, %ld calls; flood: %s", name.c_str(),
                     round, off.back(), g_callbacks.count.load(), said.c_str());

        if (SearchDeviceShowLog::io_log_init(true, logPrefix.c_str()) != 1)
            throw std::runtime_error("the search log cannot be configured at " + logPrefix);
        const std::string path = SearchDeviceShowLog::io_log_file_path();
        drops = UdpCounter("RcvbufErrors");
        g_callbacks.Reset();
        said = Flood(toFinder, g_callbacks, senders, countAt, firstAt);
        on.push_back(g_callbacks.Rate());
        onDrops.push_back(static_cast<double>(UdpCounter("RcvbufErrors") - drops));
        SearchDeviceShowLog::io_log_init(false, nullptr); // writes out what waits
        struct stat file {};
        stat(path.c_str(), &file);
        bytesPerCallback.push_back(static_cast<double>(file.st_size) /
                                   static_cast<double>(std::max(1L, g_callbacks.count.load())));
        std::remove(path.c_str());
        ratios.push_back(off.back() > 0 ? on.back() / off.back() : 0);
        std::fprintf(
            stderr, "bench_lan: %s round %d log on %.0f/s, %ld calls, %.0f log bytes each; flood: %s",
            name.c_str(), round, on.back(), g_callbacks.count.load(), bytesPerCallback.back(), said.c_str());
    }
    Put(name + ".off_per_s", Median(off));
    Put(name + ".on_per_s", Median(on));
    Put(name + ".off_drops", Median(offDrops));
    Put(name + ".on_drops", Median(onDrops));
    Put(name + ".log_bytes_per_callback", Median(bytesPerCallback));
    Put(name + ".ratio", Median(ratios));
    Put(name + ".ratio_min", *std::min_element(ratios.begin(), ratios.end()));
    Put(name + ".ratio_max", *std::max_element(ratios.begin(), ratios.end()));
}

// CPU time of the receiving thread per datagram, finder against bare loop, at
// a rate that both keep up with; the thread is the one that saw the arrivals.
void CpuAtRate(const std::string& name, const std::vector<std::string>& toFinder,
               const std::vector<std::string>& toBare, int rounds, int senders, std::size_t countAt,
               std::size_t firstAt)
{
    std::vector<double> finder, bare, ratios, finderUser, finderSystem, bareUser, bareSystem;
    for (int round = 0; round < rounds; ++round) {
        // The first datagram names the thread; its CPU is read from then on.
        g_callbacks.Reset();
        std::vector<std::string> probe = toFinder;
        probe[countAt] = "2"; // two devices: one of them is no repeat of the last flood's
        Flood(probe, g_callbacks);
        pid_t tid = g_callbacks.thread;
        CpuTime before = ThreadCpu(tid);
        g_callbacks.Reset();
        Flood(toFinder, g_callbacks, senders, countAt, firstAt);
        CpuTime after = ThreadCpu(tid);
        double n = static_cast<double>(std::max(1L, g_callbacks.count.load()));
        finder.push_back((after.Total() - before.Total()) * 1e9 / n);
        finderUser.push_back((after.user - before.user) * 1e9 / n);
        finderSystem.push_back((after.system - before.system) * 1e9 / n);

        BareLoop loop(19000);
        std::vector<std::string> bareProbe = toBare;
        bareProbe[countAt] = "2";
        Flood(bareProbe, loop.arrivals);
        before = ThreadCpu(loop.tid);
        long seen = loop.arrivals.count;
        Flood(toBare, loop.arrivals, senders, countAt, firstAt);
        after = ThreadCpu(loop.tid);
        n = static_cast<double>(std::max(1L, loop.arrivals.count - seen));
        bare.push_back((after.Total() - before.Total()) * 1e9 / n);
        bareUser.push_back((after.user - before.user) * 1e9 / n);
        bareSystem.push_back((after.system - before.system) * 1e9 / n);
        ratios.push_back(bare.back() > 0 ? finder.back() / bare.back() : 0);
        std::fprintf(stderr, "bench_lan: %s round %d cpu per datagram finder %.0f ns, bare %.0f ns\n",
                     name.c_str(), round, finder.back(), bare.back());
    }
    Put(name + ".finder_cpu_ns", Median(finder));
    Put(name + ".finder_user_ns", Median(finderUser));
    Put(name + ".finder_system_ns", Median(finderSystem));
    Put(name + ".bare_cpu_ns", Median(bare));
    Put(name + ".bare_user_ns", Median(bareUser));
    Put(name + ".bare_system_ns", Median(bareSystem));
    Put(name + ".cpu_ratio", Median(ratios));
}

// Rows of the front end's table that name one of the flood's first `devices` addresses.
int ListedRows(const std::string& output, long devices)
{
    std::set<std::string> addresses;
    for (long i = 0; i < devices; ++i)
        addresses.insert(FloodAddress(FloodNet(), i));
    std::istringstream lines(output);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        bool named = false;
        while (!named && words >> word)
            named = addresses.count(word) > 0;
        rows += named;
    }
    return rows;
}

// nasscout-cli fed 1,000 alive notices while it listens: resident memory and
// idle CPU, then the table it prints at the end.
void TerminalFrontEnd(const std::string& cli, const std::string& flooder)
{
    Process listing = Spawn("", {cli, "--timeout", "8", "--quiet"}, "cli");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Three rounds of the 1,000 at a pace the receive buffer keeps up with.
    Arrivals none;
    Flood({flooder, GroupTo(), "1000", "3000", "alive", "20000", "0", std::to_string(FloodNet())}, none);
    Put("cli.rss_kb", std::stod(StatusField(listing.Pid(), "VmRSS")));
    Put("cli.hwm_kb", std::stod(StatusField(listing.Pid(), "VmHWM")));
    double before = ProcessCpuSeconds(listing.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Put("cli.idle_cpu_ms_per_3s", (ProcessCpuSeconds(listing.Pid()) - before) * 1000);
    if (listing.Wait(Millis(15000)) != 0)
        throw std::runtime_error("nasscout-cli failed: " + listing.Stderr());
    Put("cli.listed", ListedRows(listing.Stdout(), 1000));
}

// nasscout-cli --watch fed a burst of 4,000 new devices at 2,000 per second:
// what the kernel dropped for want of reading, the CPU it took, and the lines.
void WatchBurst(const std::string& cli, const std::string& flooder)
{
    Process watch = Spawn("", {cli, "--watch", "--rescan", "0", "--quiet"}, "watch");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long drops = UdpCounter("RcvbufErrors");
    const double before = ProcessCpuSeconds(watch.Pid());
    Arrivals none;
    Flood({flooder, GroupTo(), "4000", "4000", "answer", "2000", "0", std::to_string(FloodNet())}, none);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Put("watch.burst_drops", static_cast<double>(UdpCounter("RcvbufErrors") - drops));
    Put("watch.burst_cpu_ms", (ProcessCpuSeconds(watch.Pid()) - before) * 1000);
    watch.Signal(SIGINT);
    if (watch.Wait(Millis(15000)) != 0)
        throw std::runtime_error("nasscout-cli --watch failed: " + watch.Stderr());
    std::istringstream lines(watch.Stdout());
    std::string line;
    int added = 0;
    while (std::getline(lines, line))
        added += line.rfind("+\t", 0) == 0;
    Put("watch.burst_added", added);
}

} // namespace

int main(int argc, char** argv)
{
    bool logOn = argc > 1 && std::string(argv[1]) == "--log-on";
    if (logOn) {
        ++argv;
        --argc;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [--log-on] RESULTS-FILE BENCH-LAN-FLOOD NASSCOUT-CLI [COUNT]\n",
                     argv[0]);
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
    const int senders = static_cast<int>(std::min<std::size_t>(4, lan.Devices().size()));

    for (int i = 0; i < senders; ++i)
        AddFloodAddresses(static_cast<std::size_t>(i), i * kHostDevices,
                          i == 0 && !logOn ? kHostDevices : kCycleDevices);

    if (!logOn) {
        TerminalFrontEnd(cli, flooder);
        WatchBurst(cli, flooder);
    }

    // The registry writes a line per record to standard output, and so does the
    // search log when it is on; it goes nowhere here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 2;
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    std::string logPrefix = lan.WorkDir() + "/";
    registry.DeviceSearchDllInit(&CountingRecall, false, nullptr, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string toFinder = finder + ":" + std::to_string(SearchPort());
    const std::string net = std::to_string(FloodNet());
    const std::string cycle = std::to_string(kCycleDevices);
    if (logOn) {
        LogOnAgainstOff("logab.cycle10", {flooder, toFinder, cycle, count, "answer", "0", "0", net},
                        logPrefix, 5, senders, 3, 6);
        std::fclose(g_out);
        std::_Exit(0);
    }
    // Ten devices of its own in turn from each sender: every datagram reaches the callback.
    Compare("cycle10", {flooder, toFinder, cycle, count, "answer", "0", "0", net},
            {flooder, finder + ":19000", cycle, count, "answer", "0", "0", net}, 5, senders, 3, 6);
    // 100,000 datagrams per second in all, 4 seconds.
    const std::string hostRate = std::to_string(100000 / senders);
    CpuAtRate("rate100k", {flooder, toFinder, cycle, "400000", "answer", hostRate, "0", net},
              {flooder, finder + ":19000", cycle, "400000", "answer", hostRate, "0", net}, 3, senders, 3, 6);
    std::string sim = lan.SimulatorPath();
    Compare("distinct", {sim, "--raw-to", toFinder, "--raw-burst", count, "--quiet"},
            {sim, "--raw-to", finder + ":19000", "--raw-burst", count, "--quiet"}, 3, 1, 0);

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
