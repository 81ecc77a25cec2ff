#include "player/storage/sql/SqlErrorDetail.h"

#include <cstddef>

namespace player::sql {
namespace {

struct EngineDetailPattern {
    int detailId;
    int extendedCode;
    std::string_view pattern;
};

constexpr EngineDetailPattern kEngineDetailPatterns[] = {
#define SQL_ENGINE_DETAIL(number, extended, pattern) {number, extended, pattern},
#include "player/storage/sql/SqlEngineDetails.def"
#undef SQL_ENGINE_DETAIL
};

// Matches the whole message against a pattern whose "%s" each capture at
// least one character: the shortest run that lets the rest match, so a
// literal after a capture ends it at its first fitting place.
bool matchPattern(std::string_view pattern, std::string_view text, std::vector<std::string>& captures) {
    size_t hole = pattern.find("%s");
    if (hole == std::string_view::npos) return pattern == text;
    if (text.substr(0, hole) != pattern.substr(0, hole)) return false;
    std::string_view rest = pattern.substr(hole + 2);
    for (size_t len = 1; hole + len <= text.size(); len++) {
        size_t mark = captures.size();
        captures.emplace_back(text.substr(hole, len));
        if (matchPattern(rest, text.substr(hole + len), captures)) return true;
        captures.resize(mark);
    }
    return false;
}

} // namespace

int sqlErrorIdForResultCode(int resultCode) {
    switch (resultCode) {
#define SQL_RESULT_ERROR(result, error)                                                                      \
    case result:                                                                                             \
        return error;
#include "player/storage/sql/SqlResultErrors.def"
#undef SQL_RESULT_ERROR
    default:
        return -1;
    }
}

std::string_view sqlApiDetailMessage(int detailId) {
    switch (detailId) {
#define SQL_API_DETAIL(name, number, message)                                                                \
    case number:                                                                                             \
        return message;
#include "player/storage/sql/SqlApiDetails.def"
#undef SQL_API_DETAIL
    default:
        return {};
    }
}

SqlErrorDetail detailFromEngineMessage(int resultCode, int extendedCode, std::string_view message) {
    SqlErrorDetail out;
    out.resultCode = resultCode;
    out.extendedCode = extendedCode;
    out.message = std::string(message);
    for (const EngineDetailPattern& p : kEngineDetailPatterns) {
        if (p.extendedCode != 0 && p.extendedCode != extendedCode) continue;
        std::vector<std::string> captures;
        if (matchPattern(p.pattern, message, captures)) {
            out.detailId = p.detailId;
            out.arguments = std::move(captures);
            return out;
        }
    }
    return out;
}

} // namespace player::sql
