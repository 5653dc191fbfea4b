// The address check's cost per call against the C library parse it wraps.
#include "ipv4check.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

namespace {

const char address[] = "255.255.255.255";

void checkAddressCall(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(checkAddress(address));
}
BENCHMARK(checkAddressCall);

void bareInetPton(benchmark::State &state)
{
    in_addr parsed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inet_pton(AF_INET, address, &parsed));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bareInetPton);

} // namespace

BENCHMARK_MAIN();
