#include "vm/classes/JSONClass.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gc/FixedHeap.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/JSONOutputBuffer.h"
#include "vm/classes/ObjectClass.h"
#include "vm/classes/TypeDescriptionBuilder.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/core/UnicodeUtils.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

JSONClass::JSONClass(VTable* cvtable) : ClassClosure(cvtable, &ClassClosure::refuseInstantiation) {
    makePlainPrototype();
}

JSONClass::~JSONClass() {
    ql3ns_.clear();
}

bool JSONClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) ql3ns_.trace(gc);
    return more;
}

namespace {

// The stack check of the recursive parser and writer: the embedder's handler
// raises its stack-overflow error; one that returns gets the VM's own, so
// that the recursion stops in any case.
inline void checkNativeStack(QvmCore* core, Toplevel* toplevel) {
    char here;
    if (uintptr_t(&here) < core->codeStackLimit) {
        core->onStackLimit(toplevel);
        toplevel->raiseError(kStackOverflowError);
    }
}

// ---- Parsing

class JsonParser {
public:
    JsonParser(Toplevel* toplevel, String* source)
        : toplevel(toplevel), core(toplevel->core()), source(source), utf8(source),
          end(uint32_t(utf8.length)) {}

    Atom parse() {
        nextToken();
        Atom v = parseValue();
        if (token != 0) fail();
        return v;
    }

private:
    enum : uint8_t { kEnd = 0, kString = '"', kNumber = '0' };

    [[noreturn]] void fail() { core->raiseErrorOfClass(ErrorClass::kSyntaxError, kJsonParseInputError); }

    const uint8_t* bytes() const { return utf8.bytes; }

    void nextToken() {
        token = kEnd;
        const uint8_t* b = bytes();
        while (uint32_t(pos) < end) {
            const uint8_t c = b[pos];
            switch (c) {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
                pos++;
                continue;
            case '"':
                readString();
                return;
            case ',':
            case ':':
            case '[':
            case ']':
            case '{':
            case '}':
                token = c;
                pos++;
                return;
            case '-':
            case '.':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                readNumber();
                return;
            case 't':
                keyword("rue", 't');
                return;
            case 'f':
                keyword("alse", 'f');
                return;
            case 'n':
                keyword("ull", 'n');
                return;
            default:
                fail();
            }
        }
    }

    void keyword(const char* rest, uint8_t letter) {
        const uint32_t n = uint32_t(std::strlen(rest));
        if (end - uint32_t(pos) - 1 < n || std::memcmp(bytes() + pos + 1, rest, n) != 0) fail();
        pos += int32_t(n + 1);
        token = letter;
    }

    bool isDigit(uint32_t at) const { return at < end && bytes()[at] >= '0' && bytes()[at] <= '9'; }

    void readNumber() {
        const int32_t start = pos;
        const uint8_t* b = bytes();
        bool integral = true;
        if (b[pos] == '-') pos++;
        if (!isDigit(uint32_t(pos))) fail();
        while (isDigit(uint32_t(pos))) pos++;
        if (uint32_t(pos) < end && b[pos] == '.') {
            integral = false;
            pos++;
            if (!isDigit(uint32_t(pos))) fail();
            while (isDigit(uint32_t(pos))) pos++;
        }
        if (uint32_t(pos) < end && (b[pos] == 'e' || b[pos] == 'E')) {
            integral = false;
            pos++;
            if (uint32_t(pos) < end && (b[pos] == '+' || b[pos] == '-')) pos++;
            if (!isDigit(uint32_t(pos))) fail();
            while (isDigit(uint32_t(pos))) pos++;
        }
        token = kNumber;
        tokenStart = start;
        numberIsIntegral = integral;
    }

    // The number token's value: short integers directly, everything else by
    // the VM's decimal conversion of the token's text.
    Atom numberValue() {
        const uint8_t* b = bytes();
        int32_t i = tokenStart;
        const bool negative = b[i] == '-';
        if (negative) i++;
        if (numberIsIntegral && pos - i <= 9) {
            int32_t v = 0;
            for (int32_t k = i; k < pos; k++) v = v * 10 + (b[k] - '0');
            if (!(negative && v == 0)) return core->intToAtom(negative ? -v : v);
        }
        String* text = asciiSoFar ? source->substringInt(tokenStart, pos)
                                  : core->stringFromUTF8(reinterpret_cast<const char*>(b + tokenStart),
                                                         pos - tokenStart);
        return core->doubleToAtom(QvmCore::stringToNumber(text));
    }

    static int hexValue(uint8_t c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void appendSegment(int32_t from, int32_t to) {
        if (to <= from) return;
        const int32_t at = int32_t(units.size());
        units.resize(size_t(at + (to - from)));
        const int32_t n = utf8ToUtf16(bytes() + from, to - from, units.data() + at, to - from, false);
        units.resize(size_t(at + (n < 0 ? 0 : n)));
    }

    void readString() {
        const uint8_t* b = bytes();
        int32_t segment = ++pos;
        bool escaped = false;
        bool asciiHere = true;
        units.clear();
        for (;;) {
            if (uint32_t(pos) >= end) fail();
            const uint8_t c = b[pos];
            if (c < 0x20) fail();
            if (c >= 0x80) {
                asciiHere = false;
                pos++;
                continue;
            }
            if (c == '"') break;
            if (c != '\\') {
                pos++;
                continue;
            }
            appendSegment(segment, pos);
            escaped = true;
            if (uint32_t(++pos) >= end) fail();
            char16_t unit;
            switch (b[pos]) {
            case '"':
            case '/':
            case '\\':
                unit = b[pos];
                break;
            case 'b':
                unit = 0x08;
                break;
            case 'f':
                unit = 0x0C;
                break;
            case 'n':
                unit = 0x0A;
                break;
            case 'r':
                unit = 0x0D;
                break;
            case 't':
                unit = 0x09;
                break;
            case 'u': {
                if (end - uint32_t(pos) - 1 < 4) fail();
                uint32_t v = 0;
                for (int k = 1; k <= 4; k++) {
                    const int h = hexValue(b[pos + k]);
                    if (h < 0) fail();
                    v = v << 4 | uint32_t(h);
                }
                pos += 4;
                unit = char16_t(v);
                break;
            }
            default:
                fail();
            }
            units.push_back(unit);
            segment = ++pos;
        }
        // Source indexes are character indexes while everything so far was
        // ASCII: the text is then a substring of the source.
        if (!escaped && asciiSoFar && asciiHere) {
            tokenValue = source->substringInt(segment, pos);
        } else {
            appendSegment(segment, pos);
            tokenValue = core->stringFromUTF16(units.data(), int32_t(units.size()));
        }
        if (!asciiHere) asciiSoFar = false;
        pos++;
        token = kString;
    }

    Atom parseValue() {
        checkNativeStack(core, toplevel);
        Atom v;
        switch (token) {
        case kString:
            v = tokenValue->atom();
            break;
        case kNumber:
            v = numberValue();
            break;
        case 't':
            v = trueAtom;
            break;
        case 'f':
            v = falseAtom;
            break;
        case 'n':
            v = nullObjectAtom;
            break;
        case '[':
            return parseArray();
        case '{':
            return parseObject();
        default:
            fail();
        }
        nextToken();
        return v;
    }

    Atom parseArray() {
        nextToken();
        ArrayObject* a = static_cast<ArrayClass*>(toplevel->arrayClass())->newArray(0);
        if (token != ']') {
            for (;;) {
                Atom v = parseValue();
                a->setPropertyByIndex(a->getLength(), v);
                if (token != ',') break;
                nextToken();
            }
        }
        if (token != ']') fail();
        nextToken();
        return a->atom();
    }

    Atom parseObject() {
        nextToken();
        ScriptObject* o = static_cast<ObjectClass*>(toplevel->objectClass())->newObject();
        if (token != '}') {
            for (;;) {
                if (token != kString) fail();
                String* key = tokenValue;
                nextToken();
                if (token != ':') fail();
                nextToken();
                Atom v = parseValue();
                uint32_t index;
                if (key->toArrayIndex(index)) {
                    o->setPropertyByIndex(index, v);
                } else {
                    o->setPropertyByName(core->internStringObject(key)->atom(), v);
                }
                if (token != ',') break;
                nextToken();
            }
        }
        if (token != '}') fail();
        nextToken();
        return o->atom();
    }

    Toplevel* toplevel;
    QvmCore* core;
    String* source;
    UTF8StringCopy utf8;
    int32_t pos = 0;
    uint32_t end;
    bool asciiSoFar = true;
    uint8_t token = kEnd;
    String* tokenValue = nullptr;
    int32_t tokenStart = 0;
    bool numberIsIntegral = false;
    // The units of a string token that needs a copy.
    std::u16string units;
};

// ---- Writing

enum Outcome : int32_t { kWritten = 0, kSkipped = 1, kCycle = 2, kPending = 3 };

class JsonStringifier {
public:
    JsonStringifier(Toplevel* toplevel, Namespace* ql3ns, ArrayObject* propertyList, ScriptObject* replacer,
                    String* gap)
        : toplevel(toplevel), core(toplevel->core()), ql3ns(ql3ns), propertyList(propertyList),
          replacer(replacer), fixedHeap(&HXgc::GCHeap::instance()->fixedHeap()), output(fixedHeap) {
        if (gap) appendUtf8(gap, this->gap);
        toJSONName = core->internStaticLatin1("toJSON");
    }

    Outcome writeTop(Atom value) {
        ScriptObject* holder = static_cast<ObjectClass*>(toplevel->objectClass())->newObject();
        String* empty = core->emptyString();
        holder->setPropertyByName(empty->atom(), value);
        value = holder->getPropertyByName(empty->atom());
        return writeValue(value, empty->atom(), holder, {}, false);
    }

    JsonOutputBuffer& out() { return output; }
    ScriptException* pendingError = nullptr;

private:
    // ---- Guarded calls into script code: an exception is parked in
    // pendingError and reported as true; the caller unwinds its work and
    // throws it again once the output is released.

    bool guardedValueCall(Atom callee, int32_t argc, Atom* argv, Atom* result) {
        TryFrame frame(core);
        frame.setKind(TryFrame::kCleanup);
        try {
            if (!atomIsObject(callee)) toplevel->raiseNotAFunction();
            *result = static_cast<ScriptObject*>(atomPtr(callee))->call(argc, argv);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            pendingError = core->currentException;
            return true;
        }
        return false;
    }

    bool guardedFunctionCall(ScriptObject* function, Atom receiver, Atom* args, int32_t argc, Atom* result) {
        TryFrame frame(core);
        frame.setKind(TryFrame::kCleanup);
        try {
            args[0] = receiver;
            *result = function->call(argc, args);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            pendingError = core->currentException;
            return true;
        }
        return false;
    }

    bool guardedStackCheck() {
        char here;
        if (uintptr_t(&here) >= core->codeStackLimit) return false;
        TryFrame frame(core);
        frame.setKind(TryFrame::kCleanup);
        try {
            checkNativeStack(core, toplevel);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            pendingError = core->currentException;
            return true;
        }
        return false;
    }

    // ---- Text

    static void appendUtf8(String* s, std::string& to) {
        const int32_t n = s->length();
        for (int32_t i = 0; i < n; i++) appendUnit(s, i, n, to);
    }
    // Appends the UTF-8 of the character at i (a pair counts once: i moves).
    static void appendUnit(const String* s, int32_t& i, int32_t n, std::string& to) {
        uint32_t u = s->codeUnitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint32_t low = s->codeUnitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i++;
            }
        }
        uint8_t buf[4];
        const int32_t k = utf8EncodeOne(u, buf);
        to.append(reinterpret_cast<const char*>(buf), size_t(k));
    }

    void emit(const std::string& s) { output.append(s.data(), s.size()); }
    void emit(const char* s) { output.append(s, std::strlen(s)); }

    void writeQuoted(String* s) {
        static const char kHex[] = "0123456789abcdef";
        output.append('"');
        const int32_t n = s->length();
        if (s->is8Bit()) {
            const uint8_t* t = s->text8();
            int32_t run = 0;
            for (int32_t i = 0; i < n; i++) {
                const uint8_t c = t[i];
                if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) continue;
                output.append(t + run, size_t(i - run));
                run = i + 1;
                if (c >= 0x80) {
                    const char two[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
                    output.append(two, 2);
                } else {
                    writeEscape(c, kHex);
                }
            }
            output.append(t + run, size_t(n - run));
        } else {
            scratch.clear();
            for (int32_t i = 0; i < n; i++) {
                const char16_t c = s->codeUnitAt(i);
                if (c < 0x80 && (c < 0x20 || c == '"' || c == '\\')) {
                    emit(scratch);
                    scratch.clear();
                    writeEscape(uint8_t(c), kHex);
                } else if (c < 0x80) {
                    scratch.push_back(char(c));
                } else {
                    appendUnit(s, i, n, scratch);
                }
                if (scratch.size() >= 1024) {
                    emit(scratch);
                    scratch.clear();
                }
            }
            emit(scratch);
        }
        output.append('"');
    }

    void writeEscape(uint8_t c, const char* hex) {
        switch (c) {
        case '"':
            emit("\\\"");
            return;
        case '\\':
            emit("\\\\");
            return;
        case 0x08:
            emit("\\b");
            return;
        case 0x09:
            emit("\\t");
            return;
        case 0x0A:
            emit("\\n");
            return;
        case 0x0C:
            emit("\\f");
            return;
        case 0x0D:
            emit("\\r");
            return;
        default: {
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            output.append(u, 6);
        }
        }
    }

    void writeKeyText(Atom key) {
        if (atomIsIntptr(key)) {
            char buf[16];
            const int n = std::snprintf(buf, sizeof buf, "\"%d\"", atomGetInt(key));
            output.append(buf, size_t(n));
        } else {
            writeQuoted(static_cast<String*>(atomPtr(key)));
        }
    }

    void writeNumber(Atom value) {
        char buf[32];
        if (atomIsIntptr(value)) {
            const int n = std::snprintf(buf, sizeof buf, "%d", atomGetInt(value));
            output.append(buf, size_t(n));
            return;
        }
        const double d = atomGetDouble(value);
        if (!std::isfinite(d)) {
            emit("null");
            return;
        }
        String* text = core->textOfNumber(d);
        std::string t;
        appendUtf8(text, t);
        emit(t);
    }

    Atom keyArgument(Atom key) {
        return atomIsIntptr(key) ? core->internIntText(atomGetInt(key))->atom() : key;
    }

    bool isVector(ScriptObject* o) {
        Traits* t = o->traits();
        for (auto slot : {QvmCore::kTraitsVectorInt, QvmCore::kTraitsVectorUint, QvmCore::kTraitsVectorDouble,
                          QvmCore::kTraitsVectorObject}) {
            Traits* v = core->builtinTraits(slot);
            if (v && t->isSubtypeOf(v)) return true;
        }
        return false;
    }

    Outcome writeValue(Atom value, Atom key, ScriptObject* holder, const std::string& prefix, bool asMember) {
        if (guardedStackCheck()) return kPending;

        if (!atomIsNull(value) && value != undefinedAtom) {
            Atom toJSON = undefinedAtom;
            VTable* vt = toplevel->vtableOf(value);
            if (ql3ns) {
                Multiname m(toJSONName, ql3ns);
                if (toplevel->hasPropertyByMultiname(value, m, vt))
                    toJSON = toplevel->getPropertyByMultiname(value, m, vt);
            }
            if (toJSON == undefinedAtom) {
                Multiname m(toJSONName, core->currentPublicNamespace());
                if (toplevel->hasPropertyByMultiname(value, m, vt))
                    toJSON = toplevel->getPropertyByMultiname(value, m, vt);
            }
            if (toJSON != undefinedAtom &&
                core->isAtomOfType(toJSON, core->builtinTraits(QvmCore::kTraitsFunction))) {
                Atom argv[2] = {value, keyArgument(key)};
                if (guardedValueCall(toJSON, 1, argv, &value)) return kPending;
            }
        }
        if (replacer) {
            Atom argv[3] = {holder->atom(), keyArgument(key), value};
            if (guardedFunctionCall(replacer, holder->atom(), argv, 2, &value)) return kPending;
        }

        auto start = [&] {
            emit(prefix);
            if (asMember) {
                writeKeyText(key);
                output.append(':');
                if (!gap.empty()) output.append(' ');
            }
        };
        switch (atomKind(value)) {
        case kSpecialType:
        case kNamespaceType:
            if (!atomIsNull(value)) return kSkipped;
            break;
        default:
            break;
        }
        if (atomIsNull(value)) {
            start();
            emit("null");
            return kWritten;
        }
        switch (atomKind(value)) {
        case kBooleanType:
            start();
            emit(atomGetBoolean(value) ? "true" : "false");
            return kWritten;
        case kIntptrType:
        case kDoubleType:
            start();
            writeNumber(value);
            return kWritten;
        case kStringType:
            start();
            writeQuoted(static_cast<String*>(atomPtr(value)));
            return kWritten;
        case kObjectType: {
            if (core->isAtomOfType(value, core->builtinTraits(QvmCore::kTraitsFunction))) return kSkipped;
            auto* o = static_cast<ScriptObject*>(atomPtr(value));
            start();
            if (ArrayObject* a = o->asArrayObject()) return writeArray(a, a->getLength());
            if (isVector(o)) return writeArray(o, o->getLength());
            return writeObject(o);
        }
        default:
            return kSkipped;
        }
    }

    // The separators of one nesting level.
    struct Level {
        std::string first, next, close;
    };
    Level enterLevel(std::string& saved) {
        saved = indent;
        indent += gap;
        if (gap.empty()) return Level{"", ",", ""};
        return Level{"\n" + indent, ",\n" + indent, "\n" + saved};
    }

    // Removes an object from the path on every exit, errors included.
    struct PathEntry {
        std::unordered_set<ScriptObject*>& path;
        ScriptObject* o;
        std::string& indent;
        std::string saved;
        ~PathEntry() {
            path.erase(o);
            indent = saved;
        }
    };

    Outcome writeArray(ScriptObject* obj, uint32_t length) {
        if (!onPath.insert(obj).second) return kCycle;
        PathEntry entry{onPath, obj, indent, {}};
        const Level level = enterLevel(entry.saved);
        output.append('[');
        const std::string* separator = &level.first;
        bool any = false;
        for (uint32_t i = 0; i < length; i++) {
            Atom v = obj->getPropertyByIndex(i);
            const Atom key =
                i <= uint32_t(kIntAtomMax) ? intToAtom(int32_t(i)) : core->internUintText(i)->atom();
            const Outcome r = writeValue(v, key, obj, *separator, false);
            if (r == kCycle || r == kPending) return r;
            if (r == kSkipped) {
                emit(*separator);
                emit("null");
            }
            any = true;
            separator = &level.next;
        }
        if (any) emit(level.close);
        output.append(']');
        return kWritten;
    }

    // The names of an instance's readable typed members, by type.
    const std::vector<String*>& typedMembers(ScriptObject* obj) {
        Traits* t = obj->traits();
        auto it = typedMemberCache.find(t);
        if (it != typedMemberCache.end()) return it->second;
        std::vector<String*>& names = typedMemberCache[t];
        TypeDescriptionBuilder builder(toplevel);
        ScriptObject* d = builder.describe(
            obj->atom(), TypeDescriptionBuilder::INCLUDE_BASES | TypeDescriptionBuilder::INCLUDE_VARIABLES |
                             TypeDescriptionBuilder::INCLUDE_ACCESSORS |
                             TypeDescriptionBuilder::INCLUDE_METADATA |
                             TypeDescriptionBuilder::INCLUDE_TRAITS | TypeDescriptionBuilder::HIDE_OBJECT);
        if (!d) return names;
        auto prop = [&](ScriptObject* o, TypeDescriptionBuilder::Key k) {
            return o->getPropertyByName(builder.key(k)->atom());
        };
        Atom traits = prop(d, TypeDescriptionBuilder::kTraits);
        if (!atomIsObject(traits)) return names;
        String* transient = core->internStaticLatin1("Transient");
        for (auto listKey : {TypeDescriptionBuilder::kVariables, TypeDescriptionBuilder::kAccessors}) {
            Atom list = prop(static_cast<ScriptObject*>(atomPtr(traits)), listKey);
            if (!atomIsObject(list)) continue;
            auto* l = static_cast<ScriptObject*>(atomPtr(list));
            for (uint32_t i = 0, n = l->getLength(); i < n; i++) {
                Atom e = l->getPropertyByIndex(i);
                if (!atomIsObject(e)) continue;
                auto* entry = static_cast<ScriptObject*>(atomPtr(e));
                Atom access = prop(entry, TypeDescriptionBuilder::kAccess);
                if (!atomIsString(access) || access == nullStringAtom) continue;
                auto* a = static_cast<String*>(atomPtr(access));
                if (a->length() == 0 || a->codeUnitAt(0) != 'r') continue;
                bool isTransient = false;
                Atom md = prop(entry, TypeDescriptionBuilder::kMetadata);
                if (atomIsObject(md)) {
                    auto* mdo = static_cast<ScriptObject*>(atomPtr(md));
                    if (mdo->asArrayObject()) {
                        for (uint32_t k = 0, m = mdo->getLength(); k < m && !isTransient; k++) {
                            Atom item = mdo->getPropertyByIndex(k);
                            if (!atomIsObject(item)) continue;
                            Atom nm = prop(static_cast<ScriptObject*>(atomPtr(item)),
                                           TypeDescriptionBuilder::kName);
                            isTransient = atomIsString(nm) && nm != nullStringAtom &&
                                          String::equals(static_cast<String*>(atomPtr(nm)), transient);
                        }
                    }
                }
                if (isTransient) continue;
                Atom name = prop(entry, TypeDescriptionBuilder::kName);
                if (atomIsString(name) && name != nullStringAtom)
                    names.push_back(core->internStringAtom(name));
            }
        }
        return names;
    }

    // The names of the dynamic properties, held in a fixed-heap array that
    // is a root while the object is written (a getter may delete them).
    class NameArray {
    public:
        NameArray(HXgc::FixedHeap* heap, HXgc::GC* gc, int32_t count) : heap_(heap), count_(count) {
            if (count_ > 0) {
                const size_t bytes = sizeof(Atom) * size_t(count_);
                large_ = bytes > HXgc::FixedHeap::kLargestItem;
                atoms_ = static_cast<Atom*>(large_ ? heap_->allocatePages(bytes) : heap_->allocate(bytes));
                std::memset(atoms_, 0, bytes);
                root_ = new HXgc::GC::AutoRCRootSegment(gc, atoms_, uint32_t(bytes));
            }
        }
        ~NameArray() {
            delete root_;
            if (count_ >= 1 && atoms_) large_ ? heap_->releasePages(atoms_) : heap_->release(atoms_);
        }
        NameArray(const NameArray&) = delete;
        NameArray& operator=(const NameArray&) = delete;
        Atom* atoms() const { return atoms_; }

    private:
        HXgc::FixedHeap* heap_;
        int32_t count_;
        Atom* atoms_ = nullptr;
        bool large_ = false;
        HXgc::GC::AutoRCRootSegment* root_ = nullptr;
    };

    Outcome writeObject(ScriptObject* obj) {
        if (!onPath.insert(obj).second) return kCycle;
        PathEntry entry{onPath, obj, indent, {}};
        const Level level = enterLevel(entry.saved);
        output.append('{');
        const std::string* separator = &level.first;
        bool any = false;
        auto member = [&](Atom key, Atom value) -> Outcome {
            const Outcome r = writeValue(value, key, obj, *separator, true);
            if (r == kWritten) {
                any = true;
                separator = &level.next;
            }
            return r;
        };
        if (propertyList) {
            for (uint32_t i = 0, n = propertyList->getLength(); i < n; i++) {
                Atom e = propertyList->getPropertyByIndex(i);
                Outcome r = kWritten;
                if (atomIsString(e) && e != nullStringAtom) {
                    String* name = core->internStringAtom(e);
                    Multiname m(name, core->currentPublicNamespace());
                    r = member(name->atom(), toplevel->getPropertyByMultiname(obj->atom(), m, obj->vtable()));
                } else if (atomIsIntptr(e) && atomGetInt(e) >= 0) {
                    String* name = core->internIntText(atomGetInt(e));
                    r = member(name->atom(), obj->getPropertyByName(name->atom()));
                }
                if (r == kCycle || r == kPending) return r;
            }
        } else {
            int32_t count = 0;
            for (int32_t i = obj->enumNextIndex(0); i != 0; i = obj->enumNextIndex(i)) count++;
            NameArray names(fixedHeap, core->gc(), count);
            int32_t filled = 0;
            for (int32_t i = obj->enumNextIndex(0); i != 0 && filled < count; i = obj->enumNextIndex(i))
                names.atoms()[filled++] = obj->enumName(i);

            if (obj->traits()->base()) {
                // Copied: a getter may describe other types meanwhile.
                const std::vector<String*> typed = typedMembers(obj);
                for (String* name : typed) {
                    Multiname m(name, core->currentPublicNamespace());
                    const Outcome r =
                        member(name->atom(), toplevel->getPropertyByMultiname(obj->atom(), m, obj->vtable()));
                    if (r == kCycle || r == kPending) return r;
                }
            }
            for (int32_t k = 0; k < filled; k++) {
                Atom name = names.atoms()[k];
                if (atomIsIntptr(name)) {
                    if (atomGetInt(name) < 0) continue;
                    name = core->internIntText(atomGetInt(name))->atom();
                } else if (atomIsString(name) && name != nullStringAtom) {
                    if (!obj->isEnumerableByName(name)) continue;
                } else {
                    continue;
                }
                const Outcome r = member(name, obj->getPropertyByName(name));
                if (r == kCycle || r == kPending) return r;
            }
        }
        if (any) emit(level.close);
        output.append('}');
        return kWritten;
    }

    Toplevel* toplevel;
    QvmCore* core;
    Namespace* ql3ns;
    ArrayObject* propertyList;
    ScriptObject* replacer;
    std::string gap;
    std::string indent;
    std::unordered_set<ScriptObject*> onPath;
    String* toJSONName;
    HXgc::FixedHeap* fixedHeap;
    JsonOutputBuffer output;
    std::string scratch;
    std::unordered_map<Traits*, std::vector<String*>> typedMemberCache;
};

} // namespace

Namespace* JSONClass::ql3ns() {
    if (ql3ns_) return ql3ns_;
    // The script half keeps the namespace in the class's first slot.
    const TraitsBindings* b = traits()->getBindings();
    if (b && !b->slots.empty()) {
        const Atom a = readSlotAtom(0);
        if (atomIsNamespace(a)) ql3ns_ = static_cast<Namespace*>(atomPtr(a));
    }
    return ql3ns_;
}

Atom JSONClass::parseCore(String* text) {
    Toplevel* t = toplevel();
    if (!text) core()->raiseErrorOfClass(ErrorClass::kSyntaxError, kJsonParseInputError);
    JsonParser parser(t, text);
    return parser.parse();
}

String* JSONClass::stringifySpecializedToString(Atom value, ArrayObject* propertyList, ScriptObject* replacer,
                                                String* gap) {
    Toplevel* t = toplevel();
    ScriptException* pending = nullptr;
    Outcome outcome;
    String* result = nullptr;
    {
        JsonStringifier writer(t, ql3ns(), propertyList, replacer, gap);
        outcome = writer.writeTop(value);
        pending = writer.pendingError;
        if (outcome == kWritten) {
            result = writer.out().toString(core());
            if (!result) t->raiseMemoryError(kOutOfMemoryError);
        }
        // The writer's pages are released here, before anything is thrown.
    }
    switch (outcome) {
    case kWritten:
        return result;
    case kSkipped:
        return nullptr;
    case kCycle:
        t->raiseTypeError(kJsonCyclicStructureError);
    case kPending:
    default:
        core()->throwException(pending);
    }
}

} // namespace qvmplus
