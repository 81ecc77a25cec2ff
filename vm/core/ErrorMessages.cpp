#include "vm/core/ErrorMessages.h"

namespace qvmplus {

namespace {

constexpr ErrorMessages::Entry kEntries[] = {
#define ERROR_MESSAGE(id, name, text) {name},
#include "vm/errors/ErrorMessages.def"
#undef ERROR_MESSAGE
};

const char* const kEnglish[] = {
#define ERROR_MESSAGE(id, name, text) text,
#include "vm/errors/ErrorMessages.def"
#undef ERROR_MESSAGE
};

const char* const* const kTexts[ErrorMessages::kLanguageCount] = {kEnglish};
const char* const kLanguages[ErrorMessages::kLanguageCount] = {"en"};

// One row per id, and the rows ascend (checked in ErrorIds.h), so the halving
// search of find() holds.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == ErrorMessages::kCount, "one entry per row");
static_assert(sizeof(kEnglish) / sizeof(kEnglish[0]) == ErrorMessages::kCount, "one text per row");

} // namespace

const ErrorMessages::Entry* ErrorMessages::entries() {
    return kEntries;
}

const char* ErrorMessages::languageName(int32_t language) {
    return language >= 0 && language < kLanguageCount ? kLanguages[language] : nullptr;
}

const char* ErrorMessages::find(int32_t id, int32_t language) {
    if (language < 0 || language >= kLanguageCount) return nullptr;
    int32_t lo = 0, hi = kCount - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        if (kEntries[mid].id == id) return kTexts[language][mid];
        if (kEntries[mid].id < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

} // namespace qvmplus
