// Formatting 10,000 dates: DateTimeFormatter's layer (a platform formatter
// made and released for every date, as a clone of the one the stand-in
// keeps) beside udat_format on one opened ICU formatter. Target: within 3x.
#include <benchmark/benchmark.h>

#include <unicode/udat.h>

#include "api/services/globalization/DateFormatHandle.h"
#include "api/services/globalization/LocaleRecord.h"

namespace {

using namespace globalization;

constexpr int kDates = 10000;

void BM_DateTimeFormatterFormat(benchmark::State& state) {
    int32_t status = 0;
    LocaleRecord* requested = parseLocaleRecord("en-US", &status);
    DateFormatHandle* h = openDateFormat(kLongStyle, kLongStyle, requested, &status);
    LocaleRecord::release(requested);
    char16_t buffer[128];
    for (auto _ : state) {
        for (int i = 0; i < kDates; ++i) {
            const DateTimeRecord r{2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, true};
            benchmark::DoNotOptimize(formatDateTime(h, r, buffer, 128, &status));
        }
    }
    closeDateFormat(h);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDates);
}
BENCHMARK(BM_DateTimeFormatterFormat)->Unit(benchmark::kMillisecond);

void BM_IcuUdatFormat(benchmark::State& state) {
    UErrorCode error = U_ZERO_ERROR;
    UDateFormat* f = udat_open(UDAT_LONG, UDAT_LONG, "en_US", u"UTC", -1, nullptr, 0, &error);
    UChar buffer[128];
    for (auto _ : state) {
        for (int i = 0; i < kDates; ++i) {
            const UDate at = 946684800000.0 + double(i) * 86400000.0 * 37.3;
            benchmark::DoNotOptimize(udat_format(f, at, buffer, 128, nullptr, &error));
        }
    }
    udat_close(f);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDates);
}
BENCHMARK(BM_IcuUdatFormat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
