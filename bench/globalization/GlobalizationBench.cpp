// The locale layer's costs that content feels: listing the available
// locale names (each platform locale matched against all of them), the
// ordering of preferred locales, making a collator, and a comparison of two
// words beside ICU's ucol_strcoll on one opened collator. Targets: the
// listing under 100 ms, 20 wants against 700 haves under 10 ms, a collator
// under 1 ms, a comparison within 2x of ICU's.
#include <benchmark/benchmark.h>

#include <unicode/ucol.h>

#include <string>
#include <vector>

#include "api/services/globalization/CollatorHandle.h"
#include "api/services/globalization/LocaleMatching.h"
#include "api/services/globalization/LocaleRecord.h"

namespace {

using namespace globalization;

// What getAvailableLocaleIDNames does below the script strings.
void BM_AvailableLocaleNames(benchmark::State& state) {
    int32_t status = 0;
    AvailableLocaleRegistry::ensureBuilt(&status);
    size_t listed = 0;
    for (auto _ : state) {
        status = 0;
        LocaleEnumeration* e = LocaleEnumeration::open("collation", &status);
        listed = 0;
        while (e->next(&status)) {
            LocaleRecord* r = e->current(&status);
            char name[256];
            localeField(r, kFieldName, name, sizeof name, &status);
            benchmark::DoNotOptimize(name);
            LocaleRecord::release(r);
            ++listed;
        }
        LocaleEnumeration::close(e);
    }
    state.counters["registry"] = double(AvailableLocaleRegistry::count());
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_AvailableLocaleNames)->Unit(benchmark::kMillisecond);

void BM_DeterminePreferredLocales(benchmark::State& state) {
    int32_t status = 0;
    AvailableLocaleRegistry::ensureBuilt(&status);
    std::vector<std::string> haves;
    for (int32_t i = 0; i < AvailableLocaleRegistry::count() && haves.size() < 700; ++i)
        haves.emplace_back(AvailableLocaleRegistry::entry(i)->name);
    while (haves.size() < 700) haves.push_back("xx-" + std::to_string(haves.size()));
    const std::vector<std::string> wants = {"fr-CA",   "en-GB", "de-AT", "zh-TW", "ja",    "pt-BR", "es-419",
                                            "sr-Latn", "ar-EG", "ru",    "ko-KR", "it-CH", "nl",    "sv-FI",
                                            "hi",      "tr",    "pl",    "he-IL", "th-TH", "uk"};
    int32_t placed = 0;
    for (auto _ : state) {
        std::vector<std::string> have = haves;
        placed = orderPreferredLocales(wants, have, "userinterface", &status);
        benchmark::DoNotOptimize(have.data());
    }
    state.counters["placed"] = placed;
}
BENCHMARK(BM_DeterminePreferredLocales)->Unit(benchmark::kMillisecond);

void BM_CollatorMade(benchmark::State& state) {
    int32_t status = 0;
    AvailableLocaleRegistry::ensureBuilt(&status);
    for (auto _ : state) {
        status = 0;
        LocaleRecord* requested = parseLocaleRecord("de-DE", &status);
        CollatorHandle* h = openCollator(requested, &status);
        collatorSetMode(h, kSortingMode, &status);
        // The first comparison opens the platform collator.
        benchmark::DoNotOptimize(collatorCompare(h, u"a", 1, u"b", 1, &status));
        closeCollator(h);
        LocaleRecord::release(requested);
    }
}
BENCHMARK(BM_CollatorMade)->Unit(benchmark::kMicrosecond);

const std::u16string kWord1 = u"Gesch\u00e4ftsf\u00fchrer";
const std::u16string kWord2 = u"Geschaeftsfuehrung";

void BM_CollatorCompare(benchmark::State& state) {
    int32_t status = 0;
    LocaleRecord* requested = parseLocaleRecord("de-DE", &status);
    CollatorHandle* h = openCollator(requested, &status);
    LocaleRecord::release(requested);
    for (auto _ : state)
        benchmark::DoNotOptimize(collatorCompare(h, kWord1.data(), int32_t(kWord1.size()), kWord2.data(),
                                                 int32_t(kWord2.size()), &status));
    closeCollator(h);
}
BENCHMARK(BM_CollatorCompare);

void BM_IcuStrcoll(benchmark::State& state) {
    UErrorCode error = U_ZERO_ERROR;
    UCollator* c = ucol_open("de_DE", &error);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ucol_strcoll(c, reinterpret_cast<const UChar*>(kWord1.data()), int32_t(kWord1.size()),
                         reinterpret_cast<const UChar*>(kWord2.data()), int32_t(kWord2.size())));
    ucol_close(c);
}
BENCHMARK(BM_IcuStrcoll);

} // namespace

BENCHMARK_MAIN();
