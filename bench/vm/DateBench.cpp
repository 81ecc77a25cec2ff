// Date's arithmetic against the C library on the same instants: local
// calendar fields through the platform's zone queries against localtime_r,
// the text form against strftime, and the parser against strptime with
// timegm, under a fixed zone with daylight saving.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "vm/classes/DateTime.h"

namespace {

using namespace qvmplus;

const std::vector<double>& instants() {
    static const std::vector<double> values = [] {
        setenv("TZ", "America/New_York", 1);
        tzset();
        std::mt19937_64 random(7);
        std::vector<double> v;
        for (int i = 0; i < 4096; i++)
            v.push_back(double(std::uniform_int_distribution<int64_t>(0, 4102444800)(random)) * 1000);
        return v;
    }();
    return values;
}

void BM_LocalFields(benchmark::State& state) {
    const auto& ts = instants();
    size_t i = 0;
    for (auto _ : state) {
        const double t = ts[i++ & 4095];
        benchmark::DoNotOptimize(getDateField(t, 8) + getDateField(t, 9) + getDateField(t, 10) +
                                 getDateField(t, 12));
    }
}
BENCHMARK(BM_LocalFields);

void BM_LocalFieldsLibc(benchmark::State& state) {
    const auto& ts = instants();
    size_t i = 0;
    for (auto _ : state) {
        const time_t t = time_t(ts[i++ & 4095] / 1000);
        struct tm local;
        localtime_r(&t, &local);
        benchmark::DoNotOptimize(local.tm_year + local.tm_mon + local.tm_mday + local.tm_hour);
    }
}
BENCHMARK(BM_LocalFieldsLibc);

void BM_FormatUTC(benchmark::State& state) {
    const auto& ts = instants();
    size_t i = 0;
    char16_t units[kDateTextCapacity];
    for (auto _ : state) benchmark::DoNotOptimize(formatDateText(ts[i++ & 4095], 6, units));
}
BENCHMARK(BM_FormatUTC);

void BM_FormatUTCLibc(benchmark::State& state) {
    const auto& ts = instants();
    size_t i = 0;
    char out[64];
    for (auto _ : state) {
        const time_t t = time_t(ts[i++ & 4095] / 1000);
        struct tm utc;
        gmtime_r(&t, &utc);
        benchmark::DoNotOptimize(strftime(out, sizeof out, "%a %b %e %H:%M:%S %Y UTC", &utc));
    }
}
BENCHMARK(BM_FormatUTCLibc);

void BM_ParseUTC(benchmark::State& state) {
    std::vector<std::u16string> texts;
    char16_t units[kDateTextCapacity];
    for (double t : instants()) texts.emplace_back(units, size_t(formatDateText(t, 6, units)));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(parseDateString(texts[i++ & 4095]));
}
BENCHMARK(BM_ParseUTC);

void BM_ParseUTCLibc(benchmark::State& state) {
    std::vector<std::string> texts;
    char16_t units[kDateTextCapacity];
    for (double t : instants()) {
        const int32_t n = formatDateText(t, 6, units);
        texts.emplace_back(units, units + n);
    }
    size_t i = 0;
    for (auto _ : state) {
        struct tm parsed = {};
        strptime(texts[i++ & 4095].c_str(), "%a %b %d %H:%M:%S %Y UTC", &parsed);
        benchmark::DoNotOptimize(timegm(&parsed));
    }
}
BENCHMARK(BM_ParseUTCLibc);

} // namespace

BENCHMARK_MAIN();
