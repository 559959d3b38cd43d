// nasscout-cli's watch mode per record as the list grows: the registry's merge,
// its change event and the feed that queues the line, then the line printed
// (formatted on the front end's thread). Each record renames a stored device,
// so every one is a change with a line.
#include "DeviceSearchInterface.h"
#include "WatchFeed.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

deviceinfo Device(int n, int generation)
{
    deviceinfo d;
    std::snprintf(d.id, sizeof d.id, "id-%06d", n);
    std::snprintf(d.ip, sizeof d.ip, "10.231.%d.%d", (n / 250) % 250, n % 250 + 1);
    std::snprintf(d.host, sizeof d.host, "nas-%d-%d", n, generation);
    std::strcpy(d.product, "ZN-220");
    std::strcpy(d.factory, "ZORVA");
    d.type = 1;
    return d;
}

void BM_WatchRecord(benchmark::State& state)
{
    static bool started = [] {
        WatchFeed::Instance().Start(false, false);
        return true;
    }();
    (void)started;
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.ClearDeviceList();
    const int stored = static_cast<int>(state.range(0));
    for (int i = 0; i < stored; ++i) {
        deviceinfo d = Device(i, 0);
        CDeviceSearchInterface::SearchDeviceRecallHandle(&d, 1900);
    }
    WatchFeed::Instance().TakeLines();
    int n = 0;
    int generation = 1;
    std::size_t printed = 0;
    for (auto _ : state) {
        deviceinfo d = Device(n, generation);
        CDeviceSearchInterface::SearchDeviceRecallHandle(&d, 1900);
        printed += WatchFeed::Instance().TakeLines().size();
        if (++n == stored) {
            n = 0;
            ++generation;
        }
    }
    if (printed != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a record gave no line");
}

} // namespace

BENCHMARK(BM_WatchRecord)->Arg(10)->Arg(4000);
