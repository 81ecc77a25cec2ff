#include "api/services/globalization/CollatorHandle.h"

#include <cstring>
#include <new>
#include <string>

#include "api/services/globalization/GlobalizationStatus.h"
#include "host/corefoundation/HostCFLocale.h"

namespace globalization {

namespace {

constexpr uint32_t kAllFlags = kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics |
                               kIgnoreCharacterWidth | kNumericComparison;

bool validFlag(uint32_t flag) {
    return flag != 0 && (flag & (flag - 1)) == 0 && (flag & kAllFlags) == flag;
}

uint32_t platformOptions(uint32_t flags) {
    uint32_t options = hostcf::kCompareLocalized;
    if (flags & kIgnoreCase) options |= hostcf::kCompareCaseInsensitive;
    if (flags & kNumericComparison) options |= hostcf::kCompareNumerically;
    if (flags & kIgnoreDiacritics) options |= hostcf::kCompareDiacriticInsensitive;
    if (flags & kIgnoreCharacterWidth) options |= hostcf::kCompareWidthInsensitive;
    return options;
}

// The count, cut at the first NUL; four units at a time.
int32_t lengthToNul(const char16_t* text, int32_t count) {
    int32_t n = 0;
    for (; n + 4 <= count; n += 4) {
        uint64_t word;
        std::memcpy(&word, text + n, sizeof word);
        if ((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) break;
    }
    while (n < count && text[n] != 0) ++n;
    return n;
}

} // namespace

CollatorHandle* openCollator(const LocaleRecord* requested, int32_t* status) {
    auto* h = new (std::nothrow) CollatorHandle;
    uint32_t* options = new (std::nothrow) uint32_t(platformOptions(0));
    if (!h || !options) {
        delete h;
        delete options;
        *status = kMemoryAllocationError;
        return nullptr;
    }
    h->options = options;
    if (!openServiceLocales(&h->locales, requested, "collation", status)) {
        closeCollator(h);
        return nullptr;
    }
    return h;
}

void closeCollator(CollatorHandle* h) {
    if (!h) return;
    closeServiceLocales(&h->locales);
    delete h->options;
    delete h;
}

void collatorSetAttribute(CollatorHandle* h, uint32_t flag, bool on, int32_t* status) {
    if (!h || !validFlag(flag)) {
        *status = kIllegalArgumentError;
        return;
    }
    // The platform compares symbols and kana types as it always does.
    if (flag == kIgnoreSymbols || flag == kIgnoreKanaType) *status = kUnsupportedError;
    h->flags = on ? (h->flags | flag) : (h->flags & ~flag);
    *h->options = platformOptions(h->flags);
}

int32_t collatorGetAttribute(const CollatorHandle* h, uint32_t flag, int32_t* status) {
    if (!h || !validFlag(flag)) {
        *status = kIllegalArgumentError;
        return 0;
    }
    return (h->flags & flag) ? 1 : 0;
}

void collatorSetMode(CollatorHandle* h, int32_t mode, int32_t* status) {
    if (!h || (mode != kSortingMode && mode != kMatchingMode)) {
        *status = kIllegalArgumentError;
        return;
    }
    int32_t dropped = 0;
    const bool matching = mode == kMatchingMode;
    for (uint32_t flag :
         {kIgnoreCase, kIgnoreSymbols, kIgnoreKanaType, kIgnoreDiacritics, kIgnoreCharacterWidth})
        collatorSetAttribute(h, flag, matching, &dropped);
    collatorSetAttribute(h, kNumericComparison, false, &dropped);
}

int32_t collatorCompare(CollatorHandle* h, const char16_t* text1, int32_t count1, const char16_t* text2,
                        int32_t count2, int32_t* status) {
    if (!h || !text1 || !text2) {
        *status = kIllegalArgumentError;
        return 0;
    }
    const int32_t n1 = lengthToNul(text1, count1);
    const int32_t n2 = lengthToNul(text2, count2);
    if (n1 == 0 || n2 == 0) return n1 == n2 ? 0 : (n1 == 0 ? -1 : 1);
    hostcf::PlatformLocale* locale = h->locales.actual ? h->locales.actual->platformLocale : nullptr;
    const int r = hostcf::compareCharacters(text1, size_t(n1), text2, size_t(n2), *h->options, locale);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int32_t convertCase(const ServiceLocales* pair, char16_t* buffer, int32_t capacity, const char16_t* text,
                    int32_t count, int32_t* status, bool lower) {
    if (!pair || !text) {
        *status = kIllegalArgumentError;
        return 0;
    }
    if (capacity == -1) {
        *status = kNumberOverflowError;
        return 0;
    }
    const int32_t n = lengthToNul(text, count);
    if (n == 0) {
        if (capacity > 0 && buffer) buffer[0] = 0;
        return 1;
    }
    std::u16string converted(text, size_t(n));
    const hostcf::PlatformLocale* locale = pair->actual ? pair->actual->platformLocale : nullptr;
    const bool done =
        lower ? hostcf::lowercaseString(converted, locale) : hostcf::uppercaseString(converted, locale);
    if (!done) {
        *status = kPlatformAPIFailed;
        return 0;
    }
    const int32_t length = int32_t(converted.size());
    if (capacity == 0) return length + 1;
    if (!buffer || capacity < length + 1) {
        *status = kBufferOverflowError;
        return 0;
    }
    std::memcpy(buffer, converted.data(), sizeof(char16_t) * size_t(length));
    buffer[length] = 0;
    return length + 1;
}

} // namespace globalization
