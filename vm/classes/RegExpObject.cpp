#include "vm/classes/RegExpObject.h"
#include "bytes/ByteOrder.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <new>
#include <string>

#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/RegExpCache.h"
#include "vm/classes/RegExpSource.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Room for the whole match and 32 groups.
constexpr uint32_t kOffsetPairs = 33;

// Bytes of the UTF-8 sequence that starts with lead.
inline int32_t sequenceLength(uint8_t lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Publishes the Toplevel for the library's stack check while it runs.
class PublishedToplevel {
public:
    explicit PublishedToplevel(Toplevel* t) { QvmCoreState::setRegExpToplevel(t); }
    ~PublishedToplevel() { QvmCoreState::setRegExpToplevel(nullptr); }
    PublishedToplevel(const PublishedToplevel&) = delete;
    PublishedToplevel& operator=(const PublishedToplevel&) = delete;
};

// The library's hook at each level of its recursive compile routines: a
// non-zero answer ends the compile, which then reports the stack check.
int compileStackGuard(uint32_t, void* data) {
    char here;
    return uintptr_t(&here) < static_cast<QvmCore*>(data)->codeStackLimit ? 1 : 0;
}

uint32_t libraryOptions(uint32_t options) {
    // Invalid UTF-8 cannot reach the library (subjects come from well-formed
    // Strings), but matching stays defined should it ever.
    uint32_t o = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options & RegExpObject::kCaseless) o |= PCRE2_CASELESS;
    if (options & RegExpObject::kMultiline) o |= PCRE2_MULTILINE;
    if (options & RegExpObject::kDotAll) o |= PCRE2_DOTALL;
    if (options & RegExpObject::kExtended) o |= PCRE2_EXTENDED;
    return o;
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};

} // namespace

// The UTF-8 copy of a subject and the translation between its byte offsets
// and UTF-16 indexes. One position is cached and walked from in either
// direction, so offsets met in order cost only the distance between them.
class RegExpObject::Subject {
public:
    explicit Subject(String* s) : string(s) {
        const int32_t n = s->length();
        if (s->is8Bit() && s->isPureAscii()) {
            bytes.assign(reinterpret_cast<const char*>(s->text8()), size_t(n));
        } else if (s->is8Bit()) {
            encode(s->text8(), n);
        } else {
            encode(s->text16(), n);
        }
        String::keepAlive(s);
    }

    template <class Unit>
    void encode(const Unit* units, int32_t n) {
        bytes.reserve(size_t(n) + size_t(n) / 2);
        for (int32_t i = 0; i < n; ++i) {
            uint32_t u = units[i];
            if (u < 0x80) {
                bytes += char(u);
                continue;
            }
            allAscii = false;
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(units[++i]) - 0xDC00);
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // A lone surrogate has no UTF-8 form: it stands as U+FFFD,
                // one unit like itself.
                u = 0xFFFD;
            }
            if (u < 0x800) {
                bytes += char(0xC0 | (u >> 6));
            } else if (u < 0x10000) {
                bytes += char(0xE0 | (u >> 12));
                bytes += char(0x80 | ((u >> 6) & 0x3F));
            } else {
                bytes += char(0xF0 | (u >> 18));
                bytes += char(0x80 | ((u >> 12) & 0x3F));
                bytes += char(0x80 | ((u >> 6) & 0x3F));
            }
            bytes += char(0x80 | (u & 0x3F));
        }
    }

    int32_t length() const { return int32_t(bytes.size()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }

    // The UTF-16 index of a byte offset at a sequence boundary.
    int32_t indexOf(int32_t offset) {
        if (allAscii || offset <= 0) return offset;
        if (offset > length()) offset = length();
        const uint8_t* b = data();
        while (cachedOffset_ < offset) {
            const uint8_t lead = b[cachedOffset_];
            cachedOffset_ += sequenceLength(lead);
            cachedIndex_ += lead >= 0xF0 ? 2 : 1;
        }
        while (cachedOffset_ > offset) {
            int32_t p = cachedOffset_ - 1;
            while (p > 0 && (b[p] & 0xC0) == 0x80) --p;
            cachedIndex_ -= b[p] >= 0xF0 ? 2 : 1;
            cachedOffset_ = p;
        }
        return cachedIndex_;
    }

    // The byte offset of a UTF-16 index: negative stays negative, beyond the
    // end lies beyond the bytes, and an index inside a surrogate pair moves
    // past the pair.
    int32_t offsetOf(int32_t index) {
        if (allAscii || index <= 0) return index;
        if (index > string->length()) return length() + 1;
        const uint8_t* b = data();
        if (index < cachedIndex_) {
            // Walking back from the cache is cheap for nearby indexes only.
            cachedIndex_ = 0;
            cachedOffset_ = 0;
        }
        while (cachedIndex_ < index && cachedOffset_ < length()) {
            const uint8_t lead = b[cachedOffset_];
            cachedOffset_ += sequenceLength(lead);
            cachedIndex_ += lead >= 0xF0 ? 2 : 1;
        }
        return cachedOffset_;
    }

    // The subject's text between two byte offsets (a dependent substring).
    String* text(int32_t start, int32_t end) {
        const int32_t s = indexOf(start);
        return string->substringInt(s, indexOf(end));
    }

    String* string;
    std::string bytes;
    bool allAscii = true;

private:
    int32_t cachedIndex_ = 0;
    int32_t cachedOffset_ = 0;
};

// One match: the library's count (0: the groups did not fit) and its offset
// pairs.
struct RegExpObject::Match {
    Match() : data(pcre2_match_data_create(kOffsetPairs, nullptr)) {}
    int32_t count = 0;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data;
    PCRE2_SIZE* offsets() const { return pcre2_get_ovector_pointer(data.get()); }
    int32_t start() const { return int32_t(offsets()[0]); }
    int32_t end() const { return int32_t(offsets()[1]); }
    bool took(int32_t group) const { return group < count && offsets()[2 * group] != PCRE2_UNSET; }
};

RegExpObject* RegExpObject::fromAtom(Atom a) {
    if (!atomIsObject(a)) return nullptr;
    return dynamic_cast<RegExpObject*>(static_cast<ScriptObject*>(atomPtr(a)));
}

RegExpObject::Arguments RegExpObject::readArguments(Toplevel* toplevel, Atom pattern, Atom flags) {
    Arguments a;
    a.copyOf = fromAtom(pattern);
    if (a.copyOf) {
        if (flags != undefinedAtom) toplevel->raiseTypeError(kRegExpFlagsWithRegExpError);
        return a;
    }
    QvmCore* c = toplevel->core();
    a.pattern = pattern == undefinedAtom ? c->emptyString() : c->atomToString(pattern);
    a.flags = flags == undefinedAtom ? nullptr : c->atomToString(flags);
    return a;
}

RegExpObject* RegExpObject::create(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags) {
    auto* r = new (allocate(ivtable, sizeof(RegExpObject))) RegExpObject(ivtable, delegate, pattern, flags);
    // Raised once the object is whole: the collector finalizes it later like
    // any other.
    r->reportNesting();
    return r;
}

RegExpObject* RegExpObject::createCopy(VTable* ivtable, ScriptObject* delegate, RegExpObject* other) {
    return new (allocate(ivtable, sizeof(RegExpObject))) RegExpObject(ivtable, delegate, other);
}

void RegExpObject::reportNesting() {
    if (!nestingOverflow_) return;
    nestingOverflow_ = false;
    core()->stackOverflow(toplevel());
}

void RegExpObject::_setPattern(Atom pattern, Atom flags) {
    const Arguments a = readArguments(toplevel(), pattern, flags);
    if (a.copyOf) {
        copyPattern(a.copyOf);
    } else {
        setPattern(a.pattern, a.flags);
        reportNesting();
    }
    lastIndex_ = 0;
}

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags)
    : ScriptObject(ivtable, delegate) {
    setPattern(pattern, flags);
}

void RegExpObject::setPattern(String* pattern, String* flags) {
    source_ = pattern;
    options_ = kUtf8;
    global_ = false;
    hasNamedGroups_ = false;
    const int32_t n = pattern->length();
    String* flagsKey = flags;
    int32_t flagsStart = -1;
    int32_t slashes = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = pattern->codeUnitAt(i);
        if (c == 0) break;
        if (c == '(' && i + 3 < n && pattern->codeUnitAt(i + 1) == '?' && pattern->codeUnitAt(i + 2) == 'P' &&
            pattern->codeUnitAt(i + 3) == '<')
            hasNamedGroups_ = true;
        if (!flags && slashes < 2 && c == '/' && (i == 0 || pattern->codeUnitAt(i - 1) != '\\')) {
            if (++slashes == 2) flagsStart = i + 1;
        }
    }
    auto readFlag = [this](char16_t c) {
        switch (c) {
        case 'g':
            global_ = true;
            break;
        case 'i':
            options_ |= kCaseless;
            break;
        case 'm':
            options_ |= kMultiline;
            break;
        case 's':
            options_ |= kDotAll;
            break;
        case 'x':
            options_ |= kExtended;
            break;
        default:
            break;
        }
    };
    if (flags) {
        for (int32_t i = 0; i < flags->length(); ++i) readFlag(flags->codeUnitAt(i));
    } else if (flagsStart >= 0) {
        for (int32_t i = flagsStart; i < n; ++i) readFlag(pattern->codeUnitAt(i));
        flagsKey = pattern;
    }
    compile(flagsKey);
}

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, RegExpObject* other)
    : ScriptObject(ivtable, delegate) {
    copyPattern(other);
}

void RegExpObject::copyPattern(const RegExpObject* other) {
    source_ = other->source_.get();
    compiled_ = other->compiled_.get();
    options_ = other->options_;
    global_ = other->global_;
    hasNamedGroups_ = other->hasNamedGroups_;
}

RegExpObject::~RegExpObject() {
    source_.clear();
    compiled_.clear();
}

bool RegExpObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        source_.trace(gc);
        compiled_.trace(gc);
    }
    return more;
}

void RegExpObject::compile(String* flagsKey) {
    QvmCore* c = core();
    RegExpCache* cache = RegExpCache::of(c);
    bool found = false;
    RegExpCache::Entry* entry = cache->lookup(source_, flagsKey, &found);
    if (found) {
        compiled_ = entry->compiled.get();
        options_ = entry->options;
        global_ = entry->global;
        hasNamedGroups_ = entry->hasNamedGroups;
        return;
    }
    Subject text(source_);
    const std::string pattern = rewriteWhiteSpaceEscapes(text.bytes);
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    pcre2_set_parens_nest_limit(context.get(), kMaxNesting);
    pcre2_set_compile_recursion_guard(context.get(), compileStackGuard, c);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = nullptr;
    {
        PublishedToplevel published(toplevel());
        // A NUL ends the pattern, as the library's C-string form would.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_ZERO_TERMINATED,
                             libraryOptions(options_), &error, &errorOffset, context.get());
        if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    }
    compiled_ = CompiledRegExp::create(c->gc(), code);
    // Nesting too deep for the library is the script's stack overflow (and is
    // not cached, so that every use reports it); other syntax errors leave a
    // pattern that never matches.
    nestingOverflow_ = !code && (error == PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP ||
                                 error == PCRE2_ERROR_PARENTHESES_STACK_CHECK);
    if (entry && !cache->disabled() && !nestingOverflow_) {
        entry->source = source_.get();
        entry->flags = flagsKey;
        entry->compiled = compiled_.get();
        entry->options = options_;
        entry->global = global_;
        entry->hasNamedGroups = hasNamedGroups_;
    }
}

bool RegExpObject::matchAt(Subject& s, int32_t byteOffset, Match& m) {
    m.count = -1;
    if (byteOffset < 0 || byteOffset > s.length()) return false;
    pcre2_code* code = compiled_ ? compiled_->code() : nullptr;
    if (!code || !m.data) return false;
    int rc;
    {
        PublishedToplevel published(toplevel());
        rc = pcre2_match(code, s.data(), PCRE2_SIZE(s.length()), PCRE2_SIZE(byteOffset), PCRE2_NO_UTF_CHECK,
                         m.data.get(), nullptr);
    }
    if (rc < 0) return false;
    m.count = rc;
    return true;
}

Atom RegExpObject::matchArray(Subject& s, const Match& m) {
    QvmCore* c = core();
    auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass());
    ArrayObject* a = arrays->newArray(uint32_t(m.count));
    a->setPropertyByName(c->internStaticLatin1("index")->atom(), c->intToAtom(s.indexOf(m.start())));
    a->setPropertyByName(c->internStaticLatin1("input")->atom(), s.string->atom());
    for (int32_t i = 0; i < m.count; ++i) {
        const PCRE2_SIZE* o = m.offsets();
        a->setPropertyByIndex(uint32_t(i), m.took(i)
                                               ? s.text(int32_t(o[2 * i]), int32_t(o[2 * i + 1]))->atom()
                                               : undefinedAtom);
    }
    a->setLength(uint32_t(m.count));
    if (hasNamedGroups_) {
        pcre2_code* code = compiled_->code();
        uint32_t count = 0, size = 0;
        PCRE2_SPTR table = nullptr;
        pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
        pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &size);
        pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* e = table + k * size;
            const int32_t group = bytes::loadBe16(e);
            const char* name = reinterpret_cast<const char*>(e + 2);
            String* key = c->internFromUTF8(name, int32_t(std::char_traits<char>::length(name)));
            const PCRE2_SIZE* o = m.offsets();
            a->setPropertyByName(
                key->atom(), m.took(group) ? s.text(int32_t(o[2 * group]), int32_t(o[2 * group + 1]))->atom()
                                           : undefinedAtom);
        }
    }
    return a->atom();
}

Atom RegExpObject::call(int32_t argc, Atom* argv) {
    QvmCore* c = core();
    return exec(argc >= 1 ? c->atomToString(argv[1]) : c->emptyString());
}

Atom RegExpObject::exec(String* subject) {
    if (!subject) subject = core()->internStaticLatin1("null");
    Subject s(subject);
    Match m;
    const int32_t start = global_ ? s.offsetOf(lastIndex_) : 0;
    const bool found = matchAt(s, start, m);
    if (global_) lastIndex_ = found ? s.indexOf(m.end()) : 0;
    return found ? matchArray(s, m) : nullObjectAtom;
}

int32_t RegExpObject::search(String* subject) {
    Subject s(subject);
    Match m;
    return matchAt(s, 0, m) ? s.indexOf(m.start()) : -1;
}

Atom RegExpObject::match(String* subject) {
    Subject s(subject);
    Match m;
    if (!global_) return matchAt(s, 0, m) ? matchArray(s, m) : nullObjectAtom;
    const int32_t saved = lastIndex_;
    lastIndex_ = 0;
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray(0);
    for (;;) {
        const int32_t b = lastIndex_;
        const bool found = matchAt(s, s.offsetOf(b), m);
        lastIndex_ = found ? s.indexOf(m.end()) : 0;
        if (!found || lastIndex_ == b) break;
        Atom whole = m.took(0) ? s.text(m.start(), m.end())->atom() : undefinedAtom;
        result->push(&whole, 1);
    }
    if (lastIndex_ == saved) lastIndex_ += 1;
    return result->atom();
}

template <class Emit>
String* RegExpObject::replaceWith(String* subject, Emit&& emit) {
    Subject s(subject);
    Match m;
    std::string out;
    out.reserve(size_t(s.length()) + 16);
    const std::string& in = s.bytes;
    int32_t p = 0;
    while (p <= s.length()) {
        // A count of 0 (groups that did not fit) is taken as no match.
        if (!matchAt(s, p, m) || m.count == 0) break;
        out.append(in, size_t(p), size_t(m.start() - p));
        emit(s, m, out);
        p = m.end();
        if (global_ && m.start() == m.end()) {
            if (p < s.length()) {
                const int32_t n = sequenceLength(s.data()[p]);
                out.append(in, size_t(p), size_t(n));
                p += n;
            } else {
                p += 1;
            }
        }
        if (!global_) break;
    }
    if (p < s.length()) out.append(in, size_t(p), std::string::npos);
    return String::fromUTF8(core(), out.data(), int32_t(out.size()), String::kAuto, false, false);
}

String* RegExpObject::replace(String* subject, String* replacement) {
    Subject r(replacement ? replacement : core()->emptyString());
    const std::string& t = r.bytes;
    return replaceWith(subject, [&t](Subject& s, const Match& m, std::string& out) {
        const PCRE2_SIZE* o = m.offsets();
        const int32_t groups = m.count - 1;
        auto group = [&](int32_t g) {
            if (m.took(g)) out.append(s.bytes, o[2 * g], o[2 * g + 1] - o[2 * g]);
        };
        for (size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c != '$' || i + 1 >= t.size()) {
                out += c;
                continue;
            }
            const char d = t[i + 1];
            if (d == '$') {
                out += '$', ++i;
            } else if (d == '&') {
                group(0), ++i;
            } else if (d == '`') {
                out.append(s.bytes, 0, size_t(m.start())), ++i;
            } else if (d == '\'') {
                out.append(s.bytes, size_t(m.end()), std::string::npos), ++i;
            } else if (d >= '0' && d <= '9') {
                int32_t number = d - '0';
                size_t digits = 1;
                if (i + 2 < t.size() && t[i + 2] >= '0' && t[i + 2] <= '9' &&
                    number * 10 + (t[i + 2] - '0') <= groups) {
                    number = number * 10 + (t[i + 2] - '0');
                    digits = 2;
                }
                if (number == 0 || number > groups) {
                    out += '$'; // the digits follow as ordinary text
                } else {
                    group(number);
                    i += digits;
                }
            } else {
                out += '$';
            }
        }
    });
}

String* RegExpObject::replace(String* subject, ScriptObject* function) {
    QvmCore* c = core();
    return replaceWith(subject, [c, function](Subject& s, const Match& m, std::string& out) {
        const PCRE2_SIZE* o = m.offsets();
        // On the machine stack, where the collector sees the new texts.
        Atom argv[kOffsetPairs + 3];
        int32_t n = 0;
        argv[n++] = undefinedAtom;
        for (int32_t g = 0; g < m.count; ++g)
            argv[n++] = m.took(g) ? s.text(int32_t(o[2 * g]), int32_t(o[2 * g + 1]))->atom() : undefinedAtom;
        argv[n++] = c->intToAtom(s.indexOf(m.start()));
        argv[n++] = s.string->atom();
        Atom result = function->call(n - 1, argv);
        Subject text(c->atomToString(result));
        out += text.bytes;
    });
}

ArrayObject* RegExpObject::split(String* subject, uint32_t limit) {
    Subject s(subject);
    Match m;
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray(0);
    auto append = [result](Atom a) { result->push(&a, 1); };
    const bool emptyPattern = source_->length() == 0;
    int32_t pos = 0;
    while (matchAt(s, pos, m)) {
        int32_t pieceEnd, next;
        if (m.start() != m.end()) {
            pieceEnd = m.start();
            next = m.end();
        } else if (emptyPattern) {
            pieceEnd = pos + (pos < s.length() ? sequenceLength(s.data()[pos]) : 1);
            next = pieceEnd;
        } else {
            break;
        }
        if (next > s.length()) {
            pos = next;
            break;
        }
        append(s.text(pos, pieceEnd)->atom());
        if (result->getArrayLength() >= limit) return result;
        const PCRE2_SIZE* o = m.offsets();
        for (int32_t g = 1; g < m.count; ++g) {
            append(m.took(g) ? s.text(int32_t(o[2 * g]), int32_t(o[2 * g + 1]))->atom() : undefinedAtom);
            if (result->getArrayLength() >= limit) return result;
        }
        pos = next;
    }
    if (result->getArrayLength() < limit && pos <= s.length()) append(s.text(pos, s.length())->atom());
    return result;
}

} // namespace qvmplus
