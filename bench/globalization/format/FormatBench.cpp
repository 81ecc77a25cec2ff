// Formatting 10,000 dates and 10,000 numbers: DateTimeFormatter's layer (a
// platform formatter made and released for every date over the one the
// stand-in keeps) beside udat_format on one opened ICU formatter, and
// NumberFormatter's (the handle's one platform formatter, the national
// digits checked) beside unum_formatDouble. Target: within 3x.
#include <benchmark/benchmark.h>

#include <unicode/udat.h>
#include <unicode/unum.h>

#include "api/services/globalization/DateFormatHandle.h"
#include "api/services/globalization/LocaleRecord.h"
#include "api/services/globalization/NumberFormatHandle.h"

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

void BM_NumberFormatterFormatNumber(benchmark::State& state) {
    int32_t status = 0;
    LocaleRecord* requested = parseLocaleRecord("en-US", &status);
    NumberFormatHandle* h = openNumberFormat(kDecimalKind, requested, &status);
    LocaleRecord::release(requested);
    for (auto _ : state)
        for (int i = 0; i < kDates; ++i)
            benchmark::DoNotOptimize(formatNumberValue(h, double(i) * 1234.567, false, 1, &status));
    closeNumberFormat(h);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDates);
}
BENCHMARK(BM_NumberFormatterFormatNumber)->Unit(benchmark::kMillisecond);

void BM_IcuUnumFormatDouble(benchmark::State& state) {
    UErrorCode error = U_ZERO_ERROR;
    UNumberFormat* f = unum_open(UNUM_DECIMAL, nullptr, 0, "en_US", nullptr, &error);
    UChar buffer[128];
    for (auto _ : state)
        for (int i = 0; i < kDates; ++i)
            benchmark::DoNotOptimize(
                unum_formatDouble(f, double(i) * 1234.567, buffer, 128, nullptr, &error));
    unum_close(f);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDates);
}
BENCHMARK(BM_IcuUnumFormatDouble)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
