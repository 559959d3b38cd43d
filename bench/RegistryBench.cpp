// The registry's costs as the list grows, beside a plain copy of the same bytes.
#include "DeviceSearchInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

deviceinfo Device(int n)
{
    deviceinfo d;
    std::snprintf(d.id, sizeof d.id, "id-%06d", n);
    std::snprintf(d.ip, sizeof d.ip, "10.231.%d.%d", (n / 250) % 250, n % 250 + 1);
    std::snprintf(d.host, sizeof d.host, "nas-%d", n);
    std::strcpy(d.product, "ZN-220");
    std::strcpy(d.factory, "zorva");
    d.type = 1;
    return d;
}

void Fill(CDeviceSearchInterface& registry, int count)
{
    registry.ClearDeviceList();
    for (int i = 0; i < count; ++i) {
        deviceinfo d = Device(i);
        registry.AddDeviceInfo(d);
    }
}

// A new device at the end of a list of about `range(0)` devices, timed alone.
// Each round brings a device never seen; the list is put back to its size
// (untimed) whenever it has grown by a tenth.
void BM_AddNew(benchmark::State& state)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    int stored = static_cast<int>(state.range(0));
    int growth = std::max(1, stored / 10);
    Fill(registry, stored);
    int added = 0;
    for (auto _ : state) {
        if (added == growth) {
            Fill(registry, stored);
            added = 0;
        }
        deviceinfo d = Device(stored + added++);
        auto start = std::chrono::steady_clock::now();
        registry.AddDeviceInfo(d);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The last stored device (the end of a walk from the front) seen again,
// unchanged: only its ttl is refreshed.
void BM_AddIdentical(benchmark::State& state)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    int stored = static_cast<int>(state.range(0));
    Fill(registry, stored);
    const deviceinfo again = Device(stored - 1);
    for (auto _ : state) {
        deviceinfo d = again;
        registry.AddDeviceInfo(d);
    }
}

// The last stored device under two host names in turn: replaced in place.
void BM_AddSameAddress(benchmark::State& state)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    int stored = static_cast<int>(state.range(0));
    Fill(registry, stored);
    deviceinfo renamed[2] = {Device(stored - 1), Device(stored - 1)};
    std::snprintf(renamed[0].host, sizeof renamed[0].host, "renamed-0");
    std::snprintf(renamed[1].host, sizeof renamed[1].host, "renamed-1");
    int round = 0;
    for (auto _ : state) {
        deviceinfo d = renamed[round++ & 1];
        registry.AddDeviceInfo(d);
    }
}

void BM_GetDeviceList(benchmark::State& state)
{
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    Fill(registry, static_cast<int>(state.range(0)));
    std::vector<deviceinfo> out;
    for (auto _ : state) {
        registry.GetDeviceList(out);
        benchmark::DoNotOptimize(out.data());
    }
}

// Floor: copying the same number of records' bytes.
void BM_CopyListBytesFloor(benchmark::State& state)
{
    std::vector<deviceinfo> from(static_cast<std::size_t>(state.range(0)));
    std::vector<deviceinfo> to;
    for (auto _ : state) {
        to = from;
        benchmark::DoNotOptimize(to.data());
    }
}

} // namespace

BENCHMARK(BM_AddNew)->UseManualTime()->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_AddIdentical)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_AddSameAddress)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetDeviceList)->Arg(1000);
BENCHMARK(BM_CopyListBytesFloor)->Arg(1000);
