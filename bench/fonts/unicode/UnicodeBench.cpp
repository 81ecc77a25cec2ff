// Property lookups, line and word breaks and the whole analysis of a
// mixed-script text (Latin, Cyrillic, Greek, Arabic, Hebrew, Devanagari,
// Thai, Han, kana, Hangul, digits, punctuation and emoji; 100,000 code
// points), the engine beside ICU on the same text in one run.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace {

struct Text {
    std::vector<uint32_t> codes;
    std::u16string units;
    Text() {
        const char32_t* words[] = {U"text",
                                   U"layout",
                                   U"can't",
                                   U"3.25",
                                   U"\u0442\u0435\u043A\u0441\u0442",
                                   U"\u03BB\u03CC\u03B3\u03BF\u03C2",
                                   U"\u0627\u0644\u0646\u0635",
                                   U"\u05E9\u05DC\u05D5\u05DD",
                                   U"\u0915\u094D\u0937\u0947\u0924\u094D\u0930",
                                   U"\u0E20\u0E32\u0E29\u0E32",
                                   U"\u6587\u5B57\u7D44\u7248",
                                   U"\u3072\u3089\u304C\u306A",
                                   U"\uD55C\uAE00",
                                   U"(a, b)!",
                                   U"\U0001F600",
                                   U"e\u0301"};
        std::mt19937 rng(198);
        std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
        while (codes.size() < 100000) {
            for (const char32_t* w = words[pick(rng)]; *w; ++w) codes.push_back(*w);
            codes.push_back(codes.size() % 97 == 0 ? U'\n' : U' ');
        }
        codes.resize(100000);
        for (uint32_t c : codes) {
            if (c >= 0x10000) {
                units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(c));
            }
        }
    }
};

const Text& text() {
    static const Text t;
    return t;
}

void BM_EngineProperties(benchmark::State& state) {
    const Text& t = text();
    for (auto _ : state) {
        int64_t sum = 0;
        for (uint32_t c : t.codes) {
            sum += fonts::generalCategory(c) + fonts::lineBreakClass(c) + fonts::wordBreakClass(c) +
                   fonts::scriptOf(c) + fonts::bidiClass(c) + fonts::graphemeBreakClass(c) +
                   fonts::eastAsianWidth(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.codes.size()));
}

void BM_IcuProperties(benchmark::State& state) {
    const Text& t = text();
    UErrorCode status = U_ZERO_ERROR;
    for (auto _ : state) {
        int64_t sum = 0;
        for (uint32_t code : t.codes) {
            UChar32 c = static_cast<UChar32>(code);
            sum += u_charType(c) + u_getIntPropertyValue(c, UCHAR_LINE_BREAK) +
                   u_getIntPropertyValue(c, UCHAR_WORD_BREAK) + uscript_getScript(c, &status) +
                   u_charDirection(c) + u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) +
                   u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.codes.size()));
}

// Breaks from the code points: each loop looks the classes up as it goes.
void BM_EngineLineBreaks(benchmark::State& state) {
    const Text& t = text();
    struct Source {
        const std::vector<uint32_t>* codes;
        static int32_t at(const void* d, int32_t i) {
            return fonts::lineBreakClass((*static_cast<const Source*>(d)->codes)[static_cast<size_t>(i)]);
        }
    } data{&t.codes};
    fonts::BreakClassSource source{Source::at, &data};
    const int32_t n = static_cast<int32_t>(t.codes.size());
    for (auto _ : state) {
        int64_t breaks = 0;
        for (int32_t at = 0; at < n; ++breaks) {
            int32_t result = 0;
            at = fonts::nextLineBreak(at, n, source, &result);
        }
        benchmark::DoNotOptimize(breaks);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void icuBreaks(benchmark::State& state, icu::BreakIterator* (*make)(const icu::Locale&, UErrorCode&)) {
    const Text& t = text();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(make(icu::Locale::getRoot(), status));
    icu::UnicodeString s(false, reinterpret_cast<const UChar*>(t.units.data()),
                         static_cast<int32_t>(t.units.size()));
    for (auto _ : state) {
        it->setText(s);
        int64_t breaks = 0;
        for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) ++breaks;
        benchmark::DoNotOptimize(breaks);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.codes.size()));
}

void BM_IcuLineBreaks(benchmark::State& state) {
    icuBreaks(state, icu::BreakIterator::createLineInstance);
}

void BM_EngineWordBreaks(benchmark::State& state) {
    const Text& t = text();
    struct Source {
        const std::vector<uint32_t>* codes;
        static int32_t at(const void* d, int32_t i) {
            return fonts::wordBreakClass((*static_cast<const Source*>(d)->codes)[static_cast<size_t>(i)]);
        }
    } data{&t.codes};
    fonts::BreakClassSource source{Source::at, &data};
    const int32_t n = static_cast<int32_t>(t.codes.size());
    for (auto _ : state) {
        int64_t breaks = 0;
        for (int32_t at = 0; at < n; ++breaks) at = fonts::nextWordBoundary(at, n, source);
        benchmark::DoNotOptimize(breaks);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_IcuWordBreaks(benchmark::State& state) {
    icuBreaks(state, icu::BreakIterator::createWordInstance);
}

// The analysis: the engine appends the text and runs analyseText (levels,
// clusters, words, scripts, kerning); ICU resolves the levels and walks the
// character and word boundaries of the same text.
void BM_EngineAnalyseText(benchmark::State& state) {
    const Text& t = text();
    for (auto _ : state) {
        int32_t err = 0;
        fonts::GlyphBuffer* b = fonts::GlyphBuffer::create(fonts::heapFontAllocator(), &err, 0);
        b->appendText(t.units.data(), 0, static_cast<int32_t>(t.units.size()), fonts::decodeUtf16Text, 0);
        fonts::analyseText(b, 0, b->length);
        benchmark::DoNotOptimize(b->boundary(b->length / 2).word1);
        b->destroy();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.codes.size()));
}

void BM_IcuAnalyseText(benchmark::State& state) {
    const Text& t = text();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> chars(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString s(false, reinterpret_cast<const UChar*>(t.units.data()),
                         static_cast<int32_t>(t.units.size()));
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(t.units.size()), 0, &status);
    for (auto _ : state) {
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(t.units.data()),
                      static_cast<int32_t>(t.units.size()), 0, nullptr, &status);
        const UBiDiLevel* levels = ubidi_getLevels(bidi, &status);
        int64_t count = 0;
        chars->setText(s);
        for (int32_t p = chars->first(); p != icu::BreakIterator::DONE; p = chars->next()) ++count;
        words->setText(s);
        for (int32_t p = words->first(); p != icu::BreakIterator::DONE; p = words->next()) ++count;
        UErrorCode scriptStatus = U_ZERO_ERROR;
        for (uint32_t c : t.codes) count += uscript_getScript(static_cast<UChar32>(c), &scriptStatus);
        benchmark::DoNotOptimize(levels);
        benchmark::DoNotOptimize(count);
    }
    ubidi_close(bidi);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.codes.size()));
}

BENCHMARK(BM_EngineProperties);
BENCHMARK(BM_IcuProperties);
BENCHMARK(BM_EngineLineBreaks);
BENCHMARK(BM_IcuLineBreaks);
BENCHMARK(BM_EngineWordBreaks);
BENCHMARK(BM_IcuWordBreaks);
BENCHMARK(BM_EngineAnalyseText);
BENCHMARK(BM_IcuAnalyseText);

} // namespace

BENCHMARK_MAIN();
