#define PCRE2_CODE_UNIT_WIDTH 8
#include "player/foundation/RegexUtil.h"

#include <pcre2.h>

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/VantelString.h"

namespace player {

namespace {

void* pcreAlloc(size_t size, void*) {
    return HXgc::systemMalloc(size, HXgc::kSystemCanFail);
}
void pcreFree(void* block, void*) {
    HXgc::systemFreeIfSet(block);
}

// PCRE2's memory comes from the system allocator, like everything else the
// utility hands out.
pcre2_general_context* generalContext() {
    static pcre2_general_context* context = pcre2_general_context_create(&pcreAlloc, &pcreFree, nullptr);
    return context;
}

bool parseFlags(const char* flags, uint32_t* options) {
    *options = 0;
    if (!flags) return true;
    for (const char* f = flags; *f; ++f) {
        switch (*f) {
        case 'i':
            *options |= PCRE2_CASELESS;
            break;
        case 'm':
            *options |= PCRE2_MULTILINE;
            break;
        case 's':
            *options |= PCRE2_DOTALL;
            break;
        case 'x':
            *options |= PCRE2_EXTENDED;
            break;
        default:
            return false;
        }
    }
    return true;
}

// A compiled pattern with its match data, freed on scope exit.
class Compiled {
public:
    Compiled(const char* format, const char* flags, va_list args) {
        if (!format || !*format) return;
        uint32_t options;
        if (!parseFlags(flags, &options)) return;
        VantelString pattern;
        va_list copy;
        va_copy(copy, args);
        pattern.appendFormatV(format, copy);
        va_end(copy);
        if (pattern.isEmpty()) return;
        pcre2_compile_context* cc = pcre2_compile_context_create(generalContext());
        int error;
        PCRE2_SIZE offset;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_SIZE(pattern.length()),
                              options, &error, &offset, cc);
        pcre2_compile_context_free(cc);
        if (code_) data_ = pcre2_match_data_create(RegexMatch::kMaxPairs, generalContext());
    }
    ~Compiled() {
        if (data_) pcre2_match_data_free(data_);
        if (code_) pcre2_code_free(code_);
    }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    bool ok() const { return code_ && data_; }
    // PCRE2's result; a full vector (0) counts as all pairs set.
    int match(const char* subject, int len, int from) {
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(len),
                                   PCRE2_SIZE(from), 0, data_, nullptr);
        return rc == 0 ? RegexMatch::kMaxPairs : rc;
    }
    const PCRE2_SIZE* vector() const { return pcre2_get_ovector_pointer(data_); }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

char* copyBytes(const char* data, int len) {
    char* out = static_cast<char*>(HXgc::systemMalloc(size_t(len) + 1, HXgc::kSystemCanFail));
    if (!out) return nullptr;
    if (len > 0) std::memcpy(out, data, size_t(len));
    out[len] = 0;
    return out;
}

} // namespace

void RegexText::release() {
    HXgc::systemFreeIfSet(data);
    data = nullptr;
    len = 0;
}

RegexPieceList::~RegexPieceList() {
    for (int i = 0; i < count_; ++i) {
        HXgc::systemFreeIfSet(items_[i]->data);
        HXgc::systemFree(items_[i]);
    }
    HXgc::systemFreeIfSet(items_);
}

bool RegexPieceList::append(const char* data, int len) {
    if (count_ == capacity_) {
        const int grown = capacity_ + 10;
        auto* items = static_cast<RegexPiece**>(
            HXgc::systemMalloc(sizeof(RegexPiece*) * size_t(grown), HXgc::kSystemCanFail));
        if (!items) return false;
        if (count_) std::memcpy(items, items_, sizeof(RegexPiece*) * size_t(count_));
        HXgc::systemFreeIfSet(items_);
        items_ = items;
        capacity_ = grown;
    }
    auto* piece = static_cast<RegexPiece*>(HXgc::systemMalloc(sizeof(RegexPiece), HXgc::kSystemCanFail));
    if (!piece) return false;
    piece->data = nullptr;
    piece->len = 0;
    if (len > 0) {
        piece->data = copyBytes(data, len);
        if (!piece->data) {
            HXgc::systemFree(piece);
            return false;
        }
        piece->len = len;
    }
    items_[count_++] = piece;
    return true;
}

int regexMatchV(const char* subject, int len, const char* format, const char* flags, RegexMatch* m,
                va_list args) {
    if (!subject || !format || !*format || !m) return -1;
    uint32_t options;
    if (!parseFlags(flags, &options)) return -1;
    if (len == 0) return 0;
    Compiled re(format, flags, args);
    if (!re.ok()) return -1;
    const int rc = re.match(subject, len, 0);
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (rc < 0) return -1;
    const PCRE2_SIZE* v = re.vector();
    for (int i = 0; i < RegexMatch::kVectorInts; ++i) m->vector[i] = -1;
    for (int i = 0; i < rc; ++i) {
        m->vector[2 * i] = v[2 * i] == PCRE2_UNSET ? -1 : int(v[2 * i]);
        m->vector[2 * i + 1] = v[2 * i + 1] == PCRE2_UNSET ? -1 : int(v[2 * i + 1]);
    }
    m->count = rc;
    return rc;
}

int regexMatch(const char* subject, int len, const char* format, const char* flags, RegexMatch* m, ...) {
    va_list args;
    va_start(args, m);
    const int rc = regexMatchV(subject, len, format, flags, m, args);
    va_end(args);
    return rc;
}

int regexGetSubstring(const char* subject, const RegexMatch* m, int index, RegexText* out) {
    if (!subject || !m || m->count <= 0 || !out) return -1;
    if (index < 0 || index >= m->count) return -1;
    const int start = m->vector[2 * index];
    const int end = m->vector[2 * index + 1];
    if (start < 0 || end <= start) return -1;
    char* text = copyBytes(subject + start, end - start);
    if (!text) return -1;
    out->release();
    out->data = text;
    out->len = end - start;
    return out->len;
}

int regexSplitV(const char* subject, int len, const char* format, const char* flags, RegexPieceList* list,
                va_list args) {
    if (len == 0 && list) return list->append(nullptr, 0) ? list->count() : -1;
    if (!subject || !format || !*format || !list || len < 0) return -1;
    uint32_t options;
    if (!parseFlags(flags, &options)) return -1;
    Compiled re(format, flags, args);
    if (!re.ok()) return -1;
    int start = 0;
    int from = 0;
    while (from <= len) {
        const int rc = re.match(subject, len, from);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) return -1;
        const int s = int(re.vector()[0]);
        const int e = int(re.vector()[1]);
        // An empty match splits nothing; look again one byte further on.
        if (e == s) {
            from = s + 1;
            continue;
        }
        if (!list->append(subject + start, s - start)) return -1;
        start = from = e;
    }
    if (!list->append(subject + start, len - start)) return -1;
    return list->count();
}

int regexSplit(const char* subject, int len, const char* format, const char* flags, RegexPieceList* list,
               ...) {
    va_list args;
    va_start(args, list);
    const int rc = regexSplitV(subject, len, format, flags, list, args);
    va_end(args);
    return rc;
}

int regexReplaceAllV(const char* subject, int len, const char* format, const char* flags,
                     const char* replacement, int replacementLen, RegexText* out, va_list args) {
    if (len == 0 && out) {
        out->release();
        return 0;
    }
    if (!subject || !format || !*format || !replacement || !out || replacementLen < 0) return -1;
    RegexPieceList pieces;
    if (regexSplitV(subject, len, format, flags, &pieces, args) < 0) return -1;
    size_t total = size_t(pieces.count() - 1) * size_t(replacementLen);
    for (int i = 0; i < pieces.count(); ++i) total += size_t(pieces.at(i).len);
    char* joined = static_cast<char*>(HXgc::systemMalloc(total + 1, HXgc::kSystemCanFail));
    if (!joined) return -1;
    char* at = joined;
    for (int i = 0; i < pieces.count(); ++i) {
        if (i > 0) {
            std::memcpy(at, replacement, size_t(replacementLen));
            at += replacementLen;
        }
        if (pieces.at(i).len) std::memcpy(at, pieces.at(i).data, size_t(pieces.at(i).len));
        at += pieces.at(i).len;
    }
    *at = 0;
    out->release();
    out->data = joined;
    out->len = int(total);
    return pieces.count() - 1;
}

int regexReplaceAll(const char* subject, int len, const char* format, const char* flags,
                    const char* replacement, int replacementLen, RegexText* out, ...) {
    va_list args;
    va_start(args, out);
    const int rc = regexReplaceAllV(subject, len, format, flags, replacement, replacementLen, out, args);
    va_end(args);
    return rc;
}

int escapeRegexLiteral(const char* text, int len, VantelString* out) {
    if (!text || !out) return -1;
    out->clear();
    for (int i = 0; i < len; ++i) {
        const auto b = uint8_t(text[i]);
        if (b < 0x20 || b >= 0x7F) {
            out->append("\\x");
            out->appendHexByte(b);
        } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') {
            out->appendChar(b);
        } else {
            out->appendChar('\\');
            out->appendChar(b);
        }
    }
    return 1;
}

} // namespace player
