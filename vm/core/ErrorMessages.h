// The VM's table of error texts, sorted by id, in each message language
// (only "en" exists). The rows come from ErrorMessages.def.
#pragma once

#include <cstdint>

#include "vm/errors/ErrorIds.h"

namespace qvmplus {

class ErrorMessages {
public:
    static constexpr int32_t kCount = kErrorIdCount;
    static constexpr int32_t kLanguageCount = 1;

    struct Entry {
        int32_t id; // the text is the one at the same row
    };

    // The text of id in a language, by halving search; null when the table
    // lacks the id or the language.
    static const char* find(int32_t id, int32_t language = 0);
    static const char* languageName(int32_t language);
    static const Entry* entries();
};

} // namespace qvmplus
