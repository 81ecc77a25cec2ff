#include "gc/GCHeapConfig.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "gc/Platform.h"

namespace HXgc {

namespace {

// A decimal page count that fills the whole text and fits in 32 bits.
bool parsePages(const char* text, uint32_t& out) {
    if (!text || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// A decimal floating-point number that fills [begin, end) exactly.
bool parseNumber(const char* begin, const char* end, double& out) {
    size_t length = static_cast<size_t>(end - begin);
    if (length == 0 || length >= 64) return false;
    char buffer[64];
    for (size_t i = 0; i < length; ++i) {
        char c = begin[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
        buffer[i] = c;
    }
    buffer[length] = '\0';
    char* stop = nullptr;
    out = std::strtod(buffer, &stop);
    return stop == buffer + length;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The value of option `name` in text: the next argument when the text is the
// name alone, else what follows the name after any spaces and '='.
const char* optionValue(const char* text, const char* name, const char* next) {
    size_t n = std::strlen(name);
    if (text[n] == '\0') return next && *next ? next : nullptr;
    const char* value = text + n;
    while (*value == ' ' || *value == '=') ++value;
    return *value ? value : nullptr;
}

struct LoadItem {
    double factor;
    double cutoff;
};

// Validates a "-load" value: at most 7 items of "factor,cutoff", the last
// item possibly a lone factor. Returns the item count, 0 when bad.
int parseLoad(const char* value, LoadItem items[GCHeapConfig::kLoadBands]) {
    double numbers[2 * GCHeapConfig::kLoadBands];
    int count = 0;
    const char* p = value;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        const char* end = comma ? comma : p + std::strlen(p);
        if (count == 2 * GCHeapConfig::kLoadBands) return 0;
        if (!parseNumber(p, end, numbers[count])) return 0;
        ++count;
        if (!comma) break;
        p = comma + 1;
    }
    int itemCount = (count + 1) / 2;
    for (int i = 0; i < itemCount; ++i) {
        items[i].factor = numbers[2 * i];
        items[i].cutoff = 2 * i + 1 < count ? numbers[2 * i + 1] : DBL_MAX;
        if (!(items[i].factor > 1) || !(items[i].cutoff >= 0)) return 0;
    }
    return itemCount;
}

} // namespace

GCHeapConfig::GCHeapConfig()
    : useVirtualMemory(platformUseVirtualMemory()), commitOverCommitted(platformCanCommitOverCommitted()) {
    static const double factors[kLoadBands] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
    static const double cutoffs[kLoadBands] = {10, 25, 50, 75, 150, 300, DBL_MAX};
    for (int i = 0; i < kLoadBands; ++i) {
        loadFactors[i] = factors[i];
        loadCutoffs[i] = cutoffs[i];
    }
    uint32_t pages;
    if (parsePages(platformGetenv("HXGC_HEAP_LIMIT"), pages)) hardLimitPages = pages;
    if (parsePages(platformGetenv("HXGC_HEAP_SOFT_LIMIT"), pages)) softLimitPages = pages;
}

bool GCHeapConfig::optionTakesValue(const char* text) {
    return std::strcmp(text, "-memlimit") == 0 || std::strcmp(text, "-load") == 0 ||
           std::strcmp(text, "-loadCeiling") == 0 || std::strcmp(text, "-gcwork") == 0 ||
           std::strcmp(text, "-gcstack") == 0;
}

bool GCHeapConfig::parseOption(const char* text, bool& badValue, const char* next) {
    badValue = false;
    if (std::strcmp(text, "-memstats") == 0) {
        memoryStats = true;
        return true;
    }
    if (std::strcmp(text, "-memstats-verbose") == 0) {
        memoryStats = true;
        verbose = true;
        return true;
    }
    if (startsWith(text, "-memlimit")) {
        uint32_t pages;
        const char* value = optionValue(text, "-memlimit", next);
        if (value && parsePages(value, pages))
            hardLimitPages = pages;
        else
            badValue = true;
        return true;
    }
    if (std::strcmp(text, "-eagersweep") == 0) {
        eagerSweep = true;
        return true;
    }
    if (startsWith(text, "-load") && !startsWith(text, "-loadCeiling")) {
        const char* value = optionValue(text, "-load", next);
        LoadItem items[kLoadBands];
        int count = value ? parseLoad(value, items) : 0;
        if (count == 0) {
            badValue = true;
            return true;
        }
        for (int i = 0; i < count; ++i) {
            loadFactors[i] = items[i].factor;
            loadCutoffs[i] = i == count - 1 ? DBL_MAX : items[i].cutoff;
        }
        return true;
    }
    if (startsWith(text, "-loadCeiling")) {
        const char* value = optionValue(text, "-loadCeiling", next);
        double number;
        if (value && parseNumber(value, value + std::strlen(value), number) && number >= 1)
            loadCeiling = number;
        else
            badValue = true;
        return true;
    }
    if (startsWith(text, "-gcwork")) {
        const char* value = optionValue(text, "-gcwork", next);
        double number;
        if (value && parseNumber(value, value + std::strlen(value), number) && number > 0 && number <= 1)
            workFraction = number;
        else
            badValue = true;
        return true;
    }
    return false;
}

} // namespace HXgc
