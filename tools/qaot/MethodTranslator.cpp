#include "tools/qaot/MethodTranslator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <regex>
#include <unordered_set>

#include "bytes/ByteOrder.h"
#include "tools/qbcfile/CodeDecoder.h"
#include "vm/bytecode/CallSiteCache.h"
#include "vm/bytecode/CodegenDriver.h"
#include "vm/bytecode/FrameState.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/bytecode/Verifier.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/qbcformat/Opcodes.h"
#include "vm/runtime/ArgTypeDescriptor.h"

namespace qvmplus::qaot {

namespace {

uint32_t readU30(const uint8_t*& p) {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const uint8_t b = *p++;
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

int32_t readS24(const uint8_t* p) {
    return bytes::signExtend24(bytes::loadLe24(p));
}

const char* suffix(Kind k) {
    switch (k) {
    case Kind::Atom:
        return "a";
    case Kind::Int:
        return "i";
    case Kind::Uint:
        return "u";
    case Kind::Number:
        return "d";
    case Kind::Boolean:
        return "b";
    case Kind::String:
        return "s";
    case Kind::Namespace:
        return "n";
    case Kind::Object:
        return "o";
    }
    return "?";
}

bool isNumeric(Kind k) {
    return k == Kind::Int || k == Kind::Uint || k == Kind::Number;
}

bool isPointer(Kind k) {
    return k == Kind::String || k == Kind::Namespace || k == Kind::Object;
}

std::string intLiteral(int32_t v) {
    if (v == INT32_MIN) return "int32_t(-2147483647 - 1)";
    return "int32_t(" + std::to_string(v) + ")";
}

std::string doubleLiteral(double d) {
    if (std::isnan(d)) return "aotVmNaN()";
    if (std::isinf(d)) return d > 0 ? "HUGE_VAL" : "(-HUGE_VAL)";
    if (d == 0) return std::signbit(d) ? "(-0.0)" : "0.0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return std::string("(") + buf + ")";
}

// The core's slot of a builtin type code; null for codes without a slot.
const char* builtinSlotName(uint8_t code) {
    switch (code) {
#define BUILTIN_MADE(id, c, Slot, name)                                                                      \
    case c:                                                                                                  \
        return "QvmCore::kTraits" #Slot;
#include "vm/qbcformat/BuiltinTypes.def"
    default:
        return nullptr;
    }
}

// Markers in a direct call of the method itself, replaced once the method
// is done: the function called, and the definition locals handed on.
const char* const kSelfCallee = "@self-callee@";
const char* const kSelfDefinitions = "@self-definitions@";
// The longest method (in translated lines) whose recursion is unrolled, and
// the copies of its body then made.
constexpr size_t kUnrolledRecursionLines = 400;
constexpr uint32_t kUnrolledCopies = 3;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string resolveInitializerCalls(const std::string& code,
                                    const std::function<std::string(uint32_t)>& pointerTypeOf) {
    const std::string open = kInitCallOpen;
    const std::string close = kInitCallClose;
    std::string out;
    size_t from = 0;
    for (size_t at = code.find(open); at != std::string::npos; at = code.find(open, from)) {
        const size_t colon = code.find(':', at);
        const size_t body = code.find("@@|", at);
        const size_t end = body == std::string::npos ? body : code.find(close, body + 3);
        if (colon == std::string::npos || body == std::string::npos || end == std::string::npos ||
            colon > body)
            throw std::logic_error("qaot: a malformed initializer call marker");
        const uint32_t index = uint32_t(std::stoul(code.substr(at + open.size(), colon - at - open.size())));
        const std::string type = code.substr(colon + 1, body - colon - 1);
        out.append(code, from, at - from);
        if (pointerTypeOf(index) == type) out.append(code, body + 3, end - body - 3);
        from = end + close.size();
    }
    out.append(code, from, std::string::npos);
    return out;
}

namespace {

// The declaration of a frame local, by the kind its name ends with, and its
// (void) use.
std::string localDeclaration(const std::string& v) {
    const char k = v.back();
    const char* type = k == 'a'               ? "Atom"
                       : k == 'i' || k == 'b' ? "int32_t"
                       : k == 'u'             ? "uint32_t"
                       : k == 'd'             ? "double"
                       : k == 's'             ? "String*"
                       : k == 'n'             ? "Namespace*"
                                              : "ScriptObject*";
    const char* init = k == 'a'                           ? "undefinedAtom"
                       : k == 'd'                         ? "0.0"
                       : k == 's' || k == 'n' || k == 'o' ? "nullptr"
                                                          : "0";
    return std::string(type) + " " + v + " = " + init + ";\n    (void)" + v + ";\n";
}

// ---- Lines that only compute on locals (the entry without a call frame)

bool allDigits(const std::string& s, size_t from) {
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A label line ("L12:;", "N37:;"); its name into name.
bool labelLine(const std::string& l, std::string* name = nullptr) {
    const size_t i = l.find_first_not_of(' ');
    if (i == std::string::npos || (l[i] != 'L' && l[i] != 'N')) return false;
    size_t j = i + 1;
    while (j < l.size() && l[j] >= '0' && l[j] <= '9') j++;
    if (j == i + 1 || l.compare(j, std::string::npos, ":;") != 0) return false;
    if (name) *name = l.substr(i, j - i);
    return true;
}

void gotoTargets(const std::string& l, std::set<std::string>& into) {
    for (size_t at = l.find("goto "); at != std::string::npos; at = l.find("goto ", at + 5)) {
        size_t end = at + 5;
        while (end < l.size() && std::isalnum(static_cast<unsigned char>(l[end]))) end++;
        into.insert(l.substr(at + 5, end - at - 5));
    }
}

// Frame locals (r2_i, s0_d, sc1_o), product locals (ip0), parameters (p1)
// and labels (L12, N37).
bool localName(const std::string& id) {
    if (id.size() > 2 && id[id.size() - 2] == '_') {
        const std::string head = id.substr(0, id.size() - 2);
        if (head.compare(0, 2, "sc") == 0) return allDigits(head, 2);
        return (head[0] == 'r' || head[0] == 's') && allDigits(head, 1);
    }
    if (id.compare(0, 2, "ip") == 0) return allDigits(id, 2);
    return (id[0] == 'p' || id[0] == 'L' || id[0] == 'N') && allDigits(id, 1);
}

// The line that stands for the instance's declared defaults when the
// constructor's first stores give every one.
const char* const kDefaultsByStores = "// declared defaults: the first stores below give every one";

// Whether a line of a translated method only moves and computes values
// held in locals: no memory but its locals, no call but the numeric
// helpers below (which neither throw nor run code), no allocation.
bool computesOnLocals(const std::string& l) {
    if (l == kDefaultsByStores) return true;
    static const std::set<std::string> allowed = {
        // Words and types of such lines.
        "if", "goto", "return", "const", "result", "receiver", "env", "int32_t", "uint32_t", "int64_t",
        "uint64_t", "double", "Atom", "ScriptObject", "String", "Namespace", "nullptr", "undefinedAtom",
        "nullObjectAtom", "trueAtom", "falseAtom", "HUGE_VAL", "true", "false",
        // An object's atom (a tag on the pointer).
        "aotObjectToAtom",
        // Numeric helpers of compiled code.
        "aotVmNaN", "aotNumberToInt", "aotIntProductToInt", "aotIntProductSumToInt", "aotModulo",
        "aotModuloInt", "aotModuloNumberInt", "aotEqualsIntInt", "aotEqualsUintUint", "aotEqualsIntUint",
        "aotEqualsUintInt", "aotEqualsNumberNumber", "aotEqualsNumberInt", "aotEqualsIntNumber",
        "aotEqualsNumberUint", "aotEqualsUintNumber"};
    const size_t n = l.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(l[i]);
        if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(l[j])) || l[j] == '_')) j++;
            const std::string id = l.substr(i, j - i);
            if (!allowed.count(id) && !localName(id)) return false;
            i = j;
        } else if (std::isdigit(c)) {
            // Integer and hexadecimal floating literals (0x1.8p+3, 7u).
            size_t j = i + 1;
            while (j < n && (std::isalnum(static_cast<unsigned char>(l[j])) || l[j] == '.' ||
                             ((l[j] == '+' || l[j] == '-') && (l[j - 1] == 'p' || l[j - 1] == 'P'))))
                j++;
            i = j;
        } else if (c == '-' && i + 1 < n && l[i + 1] == '>') {
            return false;
        } else if (std::strchr(" \t{}();,=<>!+-*/%^|&~?:", c)) {
            i++;
        } else {
            return false; // memory ('[', '.'), strings, markers
        }
    }
    return true;
}

// The lines of an inline slot access whose offset a call-site record
// keeps, judged for the entry without a call frame: such an access reads or
// writes the object's memory at a fixed offset and can neither throw nor
// run code once the offset is recorded. Answers kSlotObject for the line
// naming the object, kSlotOffset for the offset line (its offset local and
// site into local and site), kSlotRead for a read into a local and
// kSlotStore for a store of a non-counted value; 0 for any other line.
enum SlotLine { kSlotObject = 1, kSlotOffset, kSlotRead, kSlotStore };

int slotAccessLine(const std::string& l, std::string* local = nullptr, std::string* site = nullptr) {
    if (l.find("object") == std::string::npos && l.find("(p") == std::string::npos &&
        l.find(", p,") == std::string::npos)
        return 0;
    static const std::regex object(R"(^\s*ScriptObject\* const object = (\w+);$)");
    static const std::regex offset(
        R"(^\s*(?:const )?char\* const p = reinterpret_cast<(?:const )?char\*>\(object\) \+ \((so\d+) \? \1 : \(\1 = aotSiteSlotOffset\(pool, (\d+)u, object, \d+u\)\)\);$)");
    static const std::regex read(
        R"(^\s*(\w+) = \*reinterpret_cast<(?:int32_t|uint32_t|ScriptObject\*|String\*) const\*>\(p\);$)");
    static const std::regex readNumber(R"(^\s*std::memcpy\(&(\w+), p, sizeof\(double\)\);$)");
    static const std::regex store(R"(^\s*\*reinterpret_cast<(?:int32_t|uint32_t)\*>\(p\) = (\w+);$)");
    static const std::regex storeNumber(R"(^\s*std::memcpy\(p, &(\w+), sizeof\(double\)\);$)");
    std::smatch m;
    if (std::regex_match(l, m, object)) return m[1] == "receiver" || localName(m[1]) ? kSlotObject : 0;
    if (std::regex_match(l, m, offset)) {
        if (local) *local = m[1];
        if (site) *site = m[2];
        return kSlotOffset;
    }
    if (std::regex_match(l, m, read) || std::regex_match(l, m, readNumber))
        return localName(m[1]) ? kSlotRead : 0;
    if (std::regex_match(l, m, store) || std::regex_match(l, m, storeNumber))
        return localName(m[1]) ? kSlotStore : 0;
    return 0;
}

// A null check of a local or the receiver ("    aotCheckNotNull(env, s0_o);"),
// the checked value into value.
bool nullCheckLine(const std::string& l, std::string* value) {
    static const std::string head = "    aotCheckNotNull(env, ";
    if (l.compare(0, head.size(), head) != 0 || l.size() < head.size() + 3 ||
        l.compare(l.size() - 2, 2, ");") != 0)
        return false;
    *value = l.substr(head.size(), l.size() - head.size() - 2);
    return *value == "receiver" || localName(*value);
}

// The markers of a typed vector access that may keep a view of the vector
// (AotVectorView): "@@vvK@@" before the receiver argument, and the line of
// a slow path that forgets every view; replaced when the method is done.
const char* const kViewMarker = "@@vv";
const char* const kViewReset = "        @@vreset@@";
const char* const kPollLine = "    aotPollInterrupt(env, core);";
// The line of a property site's general path where a run's proof is
// forgotten (layoutRunSite), left out of a site outside a run.
const char* const kRunForget = "@@runforget@@";
// A back-edge's poll, at any indentation.
bool pollLine(const std::string& l) {
    const size_t at = l.find_first_not_of(' ');
    return at != std::string::npos && l.compare(at, std::string::npos, kPollLine + 4) == 0;
}

} // namespace

void InterfaceIds::addPool(PoolObject* pool) {
    for (Traits* c : pool->classes) {
        Traits* it = c ? c->itraits.get() : nullptr;
        if (!it || !it->isInterface()) continue;
        for (MethodInfo* m : it->methods)
            if (m && ids_.emplace(m, next_).second) next_++;
    }
}

int64_t InterfaceIds::idOf(const MethodInfo* m) const {
    auto it = ids_.find(m);
    return it == ids_.end() ? -1 : int64_t(it->second);
}

int64_t BlockContext::vectorTypeOf(const Traits* t) const {
    for (size_t k = 0; k < vectorTypes.size(); k++)
        if (vectorTypes[k].type == t) return int64_t(k);
    return -1;
}

uint32_t BlockContext::slotOf(std::vector<uint32_t>& list, uint32_t multinameIndex) {
    auto it = std::find(list.begin(), list.end(), multinameIndex);
    if (it != list.end()) return uint32_t(it - list.begin());
    list.push_back(multinameIndex);
    return uint32_t(list.size() - 1);
}

MethodTranslator::MethodTranslator(MethodInfo* method, ReaderToplevel* toplevel, std::string functionName,
                                   BlockContext* context)
    : method_(method), pool_(method->pool()), context_(context), toplevel_(toplevel),
      name_(std::move(functionName)) {}

Kind MethodTranslator::kindOf(const Traits* t) {
    if (!t) return Kind::Atom;
    switch (t->builtinType) {
    case BUILTIN_int:
        return Kind::Int;
    case BUILTIN_uint:
        return Kind::Uint;
    case BUILTIN_number:
        return Kind::Number;
    case BUILTIN_boolean:
        return Kind::Boolean;
    case BUILTIN_string:
        return Kind::String;
    case BUILTIN_namespace:
        return Kind::Namespace;
    case BUILTIN_object:
    case BUILTIN_void:
    case BUILTIN_null:
    case BUILTIN_any:
        return Kind::Atom;
    default:
        return Kind::Object;
    }
}

const char* MethodTranslator::cType(Kind k) {
    switch (k) {
    case Kind::Atom:
        return "Atom";
    case Kind::Int:
        return "int32_t";
    case Kind::Uint:
        return "uint32_t";
    case Kind::Number:
        return "double";
    case Kind::Boolean:
        return "int32_t";
    case Kind::String:
        return "String*";
    case Kind::Namespace:
        return "Namespace*";
    case Kind::Object:
        return "ScriptObject*";
    }
    return "?";
}

std::string MethodTranslator::methodName() const {
    return method_->displayName();
}

void MethodTranslator::unsupported(const std::string& what) {
    throw Unsupported(what + " in " + methodName());
}

std::string MethodTranslator::var(int i, Kind k) {
    std::string n;
    if (i < scopeBase_)
        n = "r" + std::to_string(i);
    else if (i < stackBase_)
        n = "sc" + std::to_string(i - scopeBase_);
    else
        n = "s" + std::to_string(i - stackBase_);
    n += "_";
    n += suffix(k);
    used_.insert(n);
    return n;
}

void MethodTranslator::line(const std::string& text) {
    lines_.push_back("    " + text);
}

void MethodTranslator::label(int32_t offset) {
    segments_.emplace_back(lines_.size(), true);
    labels_[offset] = lines_.size();
    lines_.push_back("L" + std::to_string(offset) + ":;");
}

std::string MethodTranslator::gotoLabel(int32_t offset) {
    usedLabels_.insert(offset);
    return "goto L" + std::to_string(offset) + ";";
}

std::string MethodTranslator::box(const std::string& e, Kind k) {
    switch (k) {
    case Kind::Atom:
        return e;
    case Kind::Int:
        return "aotIntToAtom(env, " + e + ")";
    case Kind::Uint:
        return "aotUintToAtom(env, " + e + ")";
    case Kind::Number:
        return "aotNumberToAtom(env, " + e + ")";
    case Kind::Boolean:
        return "aotBooleanToAtom(env, " + e + ")";
    case Kind::String:
        return "aotStringToAtom(env, " + e + ")";
    case Kind::Namespace:
        return "aotNamespaceToAtom(env, " + e + ")";
    case Kind::Object:
        return "aotObjectToAtom(env, " + e + ")";
    }
    return e;
}

std::string MethodTranslator::typeRef(Traits* t) {
    if (t->pool() == pool_) {
        for (uint32_t k = 0; k < pool_->classes.size(); k++) {
            Traits* c = pool_->classes[k];
            if (!c) continue;
            if (c == t) return "pool->classes[" + std::to_string(k) + "]";
            if (c->itraits.get() == t) return "pool->classes[" + std::to_string(k) + "]->itraits.get()";
        }
    }
    if (const char* slot = builtinSlotName(t->builtinType))
        return std::string("core->builtinTraits(") + slot + ")";
    // A specialised vector type: its entry of the block's table.
    if (const int64_t k = context_ ? context_->vectorTypeOf(t) : -1; k >= 0)
        return "aotVectorType(env, " + std::to_string(k) + ")";
    // A type of another block: by a name of this block's pool that resolves
    // to it (the pool keeps the answer of each lookup).
    for (uint32_t i = 1; i < pool_->multinameCount(); i++)
        if (pool_->resolveTypeByIndex(i, nullptr, false) == t)
            return "pool->resolveTypeByIndex(" + std::to_string(i) + ", env->toplevel(), false)";
    unsupported("unsupported type reference " + PoolObject::textOf(t->name));
}

std::string MethodTranslator::convert(const std::string& e, Kind from, Kind to, Traits* fromType,
                                      Traits* toType, bool coercing) {
    if (from == to) {
        if (!coercing || !toType) return e;
        if (to == Kind::Object || to == Kind::Namespace) {
            if (fromType && fromType->isSubtypeOf(toType)) return e;
            return std::string("static_cast<") + cType(to) + ">(atomPtr(env->toplevel()->coerceToType(" +
                   box(e, from) + ", " + typeRef(toType) + ")))";
        }
        if (to == Kind::Atom && toType->builtinType == BUILTIN_object)
            return "(" + e + " == undefinedAtom ? nullObjectAtom : " + e + ")";
        return e;
    }
    // Between machine numbers and Booleans: exact where the language is.
    if ((isNumeric(from) || from == Kind::Boolean) && (isNumeric(to) || to == Kind::Boolean)) {
        switch (to) {
        case Kind::Number:
            return "double(" + e + ")";
        case Kind::Int:
            if (from == Kind::Number) return "aotNumberToInt(env, " + e + ")";
            return "int32_t(" + e + ")";
        case Kind::Uint:
            if (from == Kind::Number) return "uint32_t(aotNumberToInt(env, " + e + "))";
            return "uint32_t(" + e + ")";
        case Kind::Boolean:
            if (from == Kind::Number) return "int32_t((" + e + ") < 0 || (" + e + ") > 0)";
            return "int32_t((" + e + ") != 0)";
        default:
            break;
        }
    }
    // Straight from a typed form where a value function does it.
    if (from == Kind::Object) {
        if (to == Kind::Int) return "aotObjectToInt(env, " + e + ")";
        if (to == Kind::Uint) return "aotObjectToUint(env, " + e + ")";
        if (to == Kind::Boolean) return "aotObjectToBoolean(env, " + e + ")";
        if (to == Kind::String && coercing) return "aotObjectToString(env, " + e + ")";
    }
    if (from == Kind::String && to == Kind::Boolean) return "aotStringToBoolean(env, " + e + ")";
    const std::string a = box(e, from);
    switch (to) {
    case Kind::Atom:
        if (coercing && toType && toType->builtinType == BUILTIN_object && from == Kind::Atom)
            return "(" + a + " == undefinedAtom ? nullObjectAtom : " + a + ")";
        return a;
    case Kind::Int:
        return "aotAtomToInt(env, " + a + ")";
    case Kind::Uint:
        return "uint32_t(aotAtomToInt(env, " + a + "))";
    case Kind::Number:
        return "aotAtomToNumber(env, " + a + ")";
    case Kind::Boolean:
        return "aotAtomToBoolean(env, " + a + ")";
    case Kind::String:
        if (coercing) return "aotAtomToString(env, " + a + ")";
        return "aotUntagString(env, " + a + ")";
    case Kind::Namespace:
    case Kind::Object:
        if (coercing && toType && to == Kind::Object)
            // Null and undefined are the null of every class type: no call
            // (and no type to find) for them.
            // An object of exactly the type is itself, without the call.
            return "[&]() -> ScriptObject* { const Atom c = " + a +
                   "; if (c < 5) return nullptr; Traits* const t = " + typeRef(toType) +
                   "; if (atomKind(c) == kObjectType && static_cast<ScriptObject*>(atomPtr(c))->traits() == "
                   "t) "
                   "return static_cast<ScriptObject*>(atomPtr(c)); "
                   "return static_cast<ScriptObject*>(atomPtr(env->toplevel()->coerceToType(c, t))); }()";
        if (coercing && toType)
            return std::string("static_cast<") + cType(to) + ">(atomPtr(env->toplevel()->coerceToType(" + a +
                   ", " + typeRef(toType) + ")))";
        if (to == Kind::Object) return "aotUntagObject(env, " + a + ")";
        return std::string("static_cast<") + cType(to) + ">(atomPtr(" + a + "))";
    }
    return a;
}

MethodTranslator::Kinds MethodTranslator::kindsOf(const FrameState* s) const {
    Kinds k(size_t(s->frameSize));
    for (int i = 0; i < s->frameSize; i++) {
        Traits* t = s->value(i).type;
        k[size_t(i)] = Slot{kindOf(t), t};
    }
    return k;
}

void MethodTranslator::computeLiveRegisters(int codeLength) {
    // Backward liveness of the registers over the instructions: a register
    // is live before an instruction when some path from there reads it
    // before writing it. Left empty (everything live) for a body that does
    // not decode, and for one with handlers (any instruction of a try range
    // may reach its handler).
    liveAt_.clear();
    if (hasHandlers_ || codeLength <= 0 || registers_ <= 0) return;
    const std::span<const uint8_t> code(code_, size_t(codeLength));
    std::vector<qbc::Instruction> ins;
    std::map<size_t, size_t> indexOf;
    for (size_t pc = 0; pc < code.size();) {
        qbc::Instruction in;
        if (!qbc::CodeDecoder::decode(code, pc, in).empty() || in.length == 0) return;
        indexOf[pc] = ins.size();
        pc += in.length;
        ins.push_back(std::move(in));
    }
    const size_t n = ins.size(), regs = size_t(registers_);
    std::vector<std::vector<size_t>> next(n);
    std::vector<std::vector<bool>> use(n, std::vector<bool>(regs)), def(n, std::vector<bool>(regs));
    for (size_t k = 0; k < n; k++) {
        const qbc::Instruction& in = ins[k];
        const OpcodeInfo& info = in.info();
        if (!info.endsBlock() && k + 1 < n) next[k].push_back(k + 1);
        for (int64_t t : in.targets()) {
            auto at = indexOf.find(size_t(t));
            if (t < 0 || at == indexOf.end()) return;
            next[k].push_back(at->second);
        }
        auto mark = [&](std::vector<bool>& set, uint32_t r) {
            if (r < regs) set[r] = true;
        };
        switch (in.opcode) {
        case OP_getlocal0:
        case OP_getlocal1:
        case OP_getlocal2:
        case OP_getlocal3:
            mark(use[k], uint32_t(in.opcode - OP_getlocal0));
            break;
        case OP_setlocal0:
        case OP_setlocal1:
        case OP_setlocal2:
        case OP_setlocal3:
            mark(def[k], uint32_t(in.opcode - OP_setlocal0));
            break;
        case OP_setlocal:
        case OP_kill:
            mark(def[k], in.op1);
            break;
        default:
            // Any other register operand is read (and maybe written).
            if (info.kind1 == OperandKind::REGISTER) mark(use[k], in.op1);
            if (info.kind2 == OperandKind::REGISTER) mark(use[k], in.op2);
            break;
        }
    }
    std::vector<std::vector<bool>> live(n, std::vector<bool>(regs));
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = n; k-- > 0;) {
            std::vector<bool> out(regs);
            for (size_t s : next[k])
                for (size_t r = 0; r < regs; r++)
                    if (live[s][r]) out[r] = true;
            for (size_t r = 0; r < regs; r++) {
                const bool in = use[k][r] || (out[r] && !def[k][r]);
                if (in != live[k][r]) {
                    live[k][r] = in;
                    changed = true;
                }
            }
        }
    }
    for (size_t k = 0; k < n; k++) liveAt_[int32_t(ins[k].pc)] = std::move(live[k]);
}

void MethodTranslator::transition(const Kinds& from, const FrameState* to, int toStackDepth, int toScopeDepth,
                                  bool blockEntry) {
    // On entering a block, a register no path reads before writing it keeps
    // whatever form it had: converting it (boxing a number, say) is wasted.
    const std::vector<bool>* live = nullptr;
    if (blockEntry) {
        auto at = liveAt_.find(offsetOf(to->pc));
        if (at != liveAt_.end()) live = &at->second;
    }
    auto move = [&](int i) {
        if (live && i < scopeBase_ && size_t(i) < live->size() && !(*live)[size_t(i)]) return;
        Traits* t = to->value(i).type;
        const Kind kt = kindOf(t);
        const Slot& f = from[size_t(i)];
        if (f.kind != kt)
            line(var(i, kt) + " = " + convert(var(i, f.kind), f.kind, kt, f.type, t, false) + ";");
    };
    for (int i = 0; i < scopeBase_; i++) move(i);
    for (int i = 0; i < toScopeDepth; i++) move(scopeBase_ + i);
    for (int i = 0; i < toStackDepth; i++) move(stackBase_ + i);
}

void MethodTranslator::transitionTo(const uint8_t* target) {
    FrameState* ts = driver_->blockStateAt(target);
    if (!ts) unsupported("branch to an address without a block state");
    transition(slots_, ts, ts->stackDepth, ts->scopeDepth, true);
}

bool MethodTranslator::intMergeAhead(const uint8_t* coerce) {
    const uint8_t* target = coerce + 1;
    if (hasHandlers_ || !driver_->isBlockStart(target) || driver_->isBlockStart(target + 1)) return false;
    if (*target != OP_convert_i && *target != OP_coerce_i && *target != OP_convert_u &&
        *target != OP_coerce_u)
        return false;
    FrameState* ts = driver_->blockStateAt(target);
    // The sum replaces the operator's two operands: the stack is one lower.
    return ts && ts->stackDepth >= 1 && stackBase_ + ts->stackDepth - 1 == sp_ - 1 &&
           kindOf(ts->value(sp_ - 1).type) == Kind::Atom;
}

bool MethodTranslator::numericEntry(const uint8_t* from, const uint8_t* target) {
    // A handler's site table tracks where a throw happened: keep every edge
    // plain there.
    if (hasHandlers_ || target <= from || driver_->isBlockStart(target + 1)) return false;
    FrameState* ts = driver_->blockStateAt(target);
    if (!ts || ts->stackDepth < 1) return false;
    Kind to;
    switch (*target) {
    case OP_convert_i:
    case OP_coerce_i:
        to = Kind::Int;
        break;
    case OP_convert_u:
    case OP_coerce_u:
        to = Kind::Uint;
        break;
    case OP_convert_d:
    case OP_coerce_d:
        to = Kind::Number;
        break;
    default:
        return false;
    }
    const int top = stackBase_ + ts->stackDepth - 1;
    if (top != sp_ || kindOf(ts->value(top).type) != Kind::Atom || !isNumeric(slots_[size_t(top)].kind))
        return false;
    // A number boxed and converted back is the number converted.
    transition(slots_, ts, ts->stackDepth - 1, ts->scopeDepth, true);
    const Kind k = slots_[size_t(top)].kind;
    const std::string e = convert(var(top, k), k, to, nullptr, nullptr, false);
    if (e != var(top, to)) line(var(top, to) + " = " + e + ";");
    const int32_t t = offsetOf(target);
    numericEntries_.insert(t);
    line("goto N" + std::to_string(t) + ";");
    return true;
}

std::string MethodTranslator::atomAt(int i) {
    if (atomRemainder_.next == offsetOf(pc_) && atomRemainder_.slot == i &&
        slots_[size_t(i)].kind == Kind::Number)
        return atomRemainder_.atom;
    return box(var(i), slots_[size_t(i)].kind);
}

std::string MethodTranslator::numberAt(int i) {
    const Kind k = slots_[size_t(i)].kind;
    if (k == Kind::Number) return var(i);
    if (k == Kind::Int || k == Kind::Uint || k == Kind::Boolean) return "double(" + var(i) + ")";
    return "aotAtomToNumber(env, " + atomAt(i) + ")";
}

std::string MethodTranslator::pop(Kind k) {
    const Slot s = slots_[size_t(sp_)];
    std::string e = convert(var(sp_, s.kind), s.kind, k, s.type, nullptr, false);
    sp_--;
    return e;
}

void MethodTranslator::push(Kind k, Traits* t, const std::string& e) {
    sp_++;
    slots_[size_t(sp_)] = Slot{k, t};
    // A value popped and pushed back unchanged (a coercion it already
    // meets) stays where it is.
    const std::string v = var(sp_, k);
    if (e != v) line(v + " = " + e + ";");
}

// ---------------------------------------------------------------------------
// Events

void MethodTranslator::handleBeginMethod(FrameState* s, const uint8_t* codeStart, CodegenDriver* driver) {
    driver_ = driver;
    code_ = codeStart;
    scopeBase_ = s->scopeBase;
    stackBase_ = s->stackBase;
    registers_ = s->scopeBase;
    slots_ = kindsOf(s);
    sp_ = s->sp();
    spBefore_ = sp_;
    scopeDepth_ = s->scopeDepth;
    if (fusedNumber_) {
        fusedNumber_ = false;
        slots_[size_t(sp_)] = Slot{Kind::Number, nullptr};
    }
    if (fusedInt_) {
        fusedInt_ = false;
        slots_[size_t(sp_)] = Slot{Kind::Int, nullptr};
    }
    fallsThrough_ = true;
    returnType_ = method_->returnType(toplevel_);
    returnKind_ = kindOf(returnType_);
    ExceptionHandlerTable* table = method_->exceptions();
    hasHandlers_ = table && table->count() > 0 && driver->catchReachable();
    const auto* verifier = dynamic_cast<const Verifier*>(driver);
    computeLiveRegisters(verifier ? verifier->codeLength() : 0);
    deferredRest_ = -1;
    restViewPc_ = nullptr;
    restViewAt_ = -1;
    codeLength_ = verifier ? verifier->codeLength() : 0;
    if (baseScopeRunsOn_) findBaseScopeRuns();
    findLayoutRuns();
    restArrayLine_ = -1;
    restArraySlot_ = -1;

    // The signature: receiver, declared parameters, the rest triple, env.
    std::string params;
    const uint32_t paramCount = method_->paramCount();
    for (uint32_t i = 0; i <= paramCount; i++) {
        const Kind k = slots_[i].kind;
        if (i) {
            params += ", ";
            forwardArgs_ += ", ";
        }
        const std::string name = i == 0 ? "receiver" : "p" + std::to_string(i);
        params += std::string(cType(k)) + " " + name;
        forwardArgs_ += name;
    }
    // `arguments` arrives as the rest triple too, its Array holding every
    // argument, with its callee.
    const bool takesRest = method_->has(MethodInfo::kNeedRest) || method_->has(MethodInfo::kNeedArguments);
    if (takesRest) {
        params += ", Atom* restArgv, int32_t restArgc, ScriptObject* restArray";
        forwardArgs_ += ", restArgv, restArgc, restArray";
    }
    params += ", MethodEnv* env";
    forwardArgs_ += ", env";
    params_ = params;
    declaration_ = std::string(cType(returnKind_)) + " " + name_ + "(" + params + ")";

    // Parameters into their registers.
    for (uint32_t i = 0; i <= paramCount; i++)
        line(var(int(i)) + " = " + (i == 0 ? "receiver" : "p" + std::to_string(i)) + ";");
    if (takesRest) {
        const int r = int(paramCount) + 1;
        line("(void)restArgv;");
        line("(void)restArgc;");
        // The generic invoker passes the rest values without their Array.
        if (!method_->has(MethodInfo::kNeedArguments)) {
            if (slots_[size_t(r)].kind == Kind::Object && restOnlyRead(codeLength_))
                deferredRest_ = r;
            else
                line("if (!restArray) restArray = aotRestArrayOf(env, restArgv, restArgc);");
        }
        line(var(r) + " = " +
             convert("restArray", Kind::Object, slots_[size_t(r)].kind, nullptr, nullptr, false) + ";");
    }
    if (slots_[0].kind == Kind::Object || slots_[0].kind == Kind::String) {
        line("aotCheckNotNull(env, receiver);");
        if (slots_[0].kind == Kind::Object) {
            receiverCheckLine_ = int64_t(lines_.size()) - 1;
            receiverType_ = slots_[0].type;
        }
    }
    // A constructor first gives the new instance its class's declared slot
    // defaults, whichever way the instance was made.
    std::set<uint32_t> defaults;
    if (Traits* owner = method_->declaringTraits(); owner && owner->positionKind() == Traits::kInstance &&
                                                    owner->init.get() == method_ &&
                                                    hasInitialValues(owner, &defaults)) {
        line("aotInitInstanceSlots(env, " +
             convert("receiver", slots_[0].kind, Kind::Object, nullptr, nullptr, false) + ");");
        if (!defaults.empty() && slots_[0].kind == Kind::Object && verifier) {
            initSlotsLine_ = int64_t(lines_.size()) - 1;
            initSlots_ = std::move(defaults);
            findEarlyInitStores(verifier->codeLength());
        }
    }
}

bool MethodTranslator::hasInitialValues(Traits* t, std::set<uint32_t>* slots) {
    struct Seen : InitVisitor {
        void visitValue(Atom, uint32_t slot, Traits*) override {
            seen = true;
            if (slots) slots->insert(slot);
        }
        bool seen = false;
        std::set<uint32_t>* slots = nullptr;
    } visitor;
    visitor.slots = slots;
    // A default the type refuses is left for the run-time store to report.
    try {
        t->visitInitialValues(&visitor, toplevel_, t->getBindings());
    } catch (...) {
        if (slots) slots->clear();
        return true;
    }
    return visitor.seen;
}

void MethodTranslator::findEarlyInitStores(uint32_t codeLength) {
    // What each operand of the run holds: the new instance, a number
    // (a Number parameter, a numeric constant or arithmetic on numbers,
    // none of which runs code), or anything else.
    enum class Held { This, Number, Other };
    std::vector<Held> stack;
    const uint32_t paramCount = method_->paramCount();
    auto local = [&](uint32_t r) {
        if (r == 0) return Held::This;
        return r <= paramCount && slots_[r].kind == Kind::Number ? Held::Number : Held::Other;
    };
    auto pop = [&] {
        const Held h = stack.empty() ? Held::Other : stack.back();
        if (!stack.empty()) stack.pop_back();
        return h;
    };
    const uint8_t* const end = code_ + codeLength;
    for (const uint8_t* pc = code_; pc < end;) {
        const uint8_t* p = pc + 1;
        const uint8_t op = *pc;
        switch (op) {
        case OP_getlocal0:
        case OP_getlocal1:
        case OP_getlocal2:
        case OP_getlocal3:
            stack.push_back(local(uint32_t(op - OP_getlocal0)));
            break;
        case OP_getlocal:
            stack.push_back(local(readU30(p)));
            break;
        case OP_pushbyte:
            p++;
            stack.push_back(Held::Number);
            break;
        case OP_pushshort:
        case OP_pushint:
        case OP_pushuint:
        case OP_pushdouble:
            readU30(p);
            stack.push_back(Held::Number);
            break;
        case OP_pushnan:
            stack.push_back(Held::Number);
            break;
        case OP_pushscope:
        case OP_pop:
            pop();
            break;
        case OP_debugline:
        case OP_debugfile:
            readU30(p);
            break;
        case OP_nop:
            break;
        case OP_coerce_d:
        case OP_convert_d:
        case OP_negate:
            if (stack.empty() || stack.back() != Held::Number) return;
            break;
        case OP_add:
        case OP_subtract:
        case OP_multiply:
        case OP_divide:
            if (pop() != Held::Number || stack.empty() || stack.back() != Held::Number) return;
            break;
        case OP_constructsuper: {
            // Object's constructor, which runs nothing (constructSuper).
            Traits* owner = method_->declaringTraits();
            Traits* base = owner ? owner->base() : nullptr;
            if (readU30(p) != 0 || pop() != Held::This || !base || base->builtinType != BUILTIN_object ||
                !base->pool() || !base->pool()->isBuiltin)
                return;
            break;
        }
        case OP_setproperty:
        case OP_initproperty: {
            bool rtNs, rtName;
            if (runtimeParts(readU30(p), rtNs, rtName) != 0) return;
            const Held value = pop();
            if (pop() != Held::This || value != Held::Number) return;
            initStoreSites_.emplace(offsetOf(pc), -1);
            break;
        }
        default:
            return; // the run ends: code may run or read the instance
        }
        pc = p;
    }
}

void MethodTranslator::handleBeginBlock(FrameState* s) {
    // Values met from several paths: none is known.
    guesses_.clear();
    guessMadeAt_ = -1;
    slotReadAt_.clear();
    scopeAt_.clear();
    primitiveAt_.clear();
    for (LayoutRun& run : layoutRuns_)
        for (LayoutProof& proof : run.proofs) proof.sealed = true;
    if (fallsThrough_ && !numericEntry(pc_, s->pc)) transition(slots_, s, s->stackDepth, s->scopeDepth, true);
    label(offsetOf(s->pc));
    slots_ = kindsOf(s);
    sp_ = s->sp();
    spBefore_ = sp_;
    scopeDepth_ = s->scopeDepth;
    if (fusedNumber_) {
        fusedNumber_ = false;
        slots_[size_t(sp_)] = Slot{Kind::Number, nullptr};
    }
    if (fusedInt_) {
        fusedInt_ = false;
        slots_[size_t(sp_)] = Slot{Kind::Int, nullptr};
    }
    inBlockStart_ = true;
    fallsThrough_ = true;
}

void MethodTranslator::findBaseScopeRuns() {
    // A class definition pushes the class objects of its bases, the root's
    // first, reads its direct base once more and makes the class: each
    // getlex, pushscope pair of that run whose class is one of this block's
    // is left to the creation, which finds the same objects on its base's
    // scopes. Nothing may jump into the run, and the creation's pops take
    // those scopes off again.
    struct Op {
        int32_t at;
        uint8_t code;
        uint32_t operand;
    };
    std::vector<Op> ops;
    bool makesClass = false;
    const uint8_t* p = code_;
    const uint8_t* const end = code_ + codeLength_;
    while (p < end) {
        Op op{offsetOf(p), *p, 0};
        if (!nextInstruction(p, end, op.operand)) return;
        makesClass = makesClass || op.code == OP_newclass;
        ops.push_back(op);
    }
    // Most methods make no class: the block's instance traits are gathered
    // only for one that does.
    if (!makesClass) return;
    std::unordered_set<const Traits*> classOf;
    for (Traits* c : pool_->classes)
        if (c && c->itraits) classOf.insert(c->itraits.get());
    for (size_t i = 1; i < ops.size(); i++) {
        if (ops[i].code != OP_newclass || ops[i - 1].code != OP_getlex ||
            ops[i].operand >= pool_->classes.size())
            continue;
        Traits* const made = pool_->classes[ops[i].operand];
        if (!made || !made->itraits) continue;
        int bases = 0;
        for (Traits* b = made->itraits->base(); b && b->pool() == pool_ && classOf.count(b); b = b->base())
            bases++;
        int pairs = 0;
        for (size_t j = i - 1;
             pairs < bases && j >= 2 && ops[j - 1].code == OP_pushscope && ops[j - 2].code == OP_getlex;
             j -= 2)
            pairs++;
        int pops = 0;
        for (size_t j = i + 1; pops < pairs && j < ops.size() && ops[j].code == OP_popscope; j++) pops++;
        pairs = std::min(pairs, pops);
        if (pairs == 0) continue;
        const size_t first = i - 1 - 2 * size_t(pairs);
        bool entered = false;
        for (size_t j = first; j < i; j++) entered = entered || driver_->isBlockStart(code_ + ops[j].at);
        if (entered) continue;
        baseScopeRunAt_[ops[first].at] = ops[i - 1].at;
        baseScopesAt_[ops[i].at] = pairs;
    }
}

namespace {

bool oneOf(uint8_t op, std::initializer_list<uint8_t> ops) {
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

// Constants pushed: the values below stay as they were.
bool pushesConstant(uint8_t op) {
    return oneOf(op, {OP_pushbyte, OP_pushshort, OP_pushint, OP_pushuint, OP_pushdouble, OP_pushstring,
                      OP_pushtrue, OP_pushfalse, OP_pushnull, OP_pushundefined, OP_pushnan});
}

// Instructions whose code is plain C++ on the operands: nothing they do
// can run script or change a table.
bool pureInLayoutRun(uint8_t op) {
    if (pushesConstant(op)) return true;
    if (oneOf(op, {OP_getlocal0, OP_getlocal1, OP_getlocal2, OP_getlocal3, OP_getlocal, OP_setlocal0,
                   OP_setlocal1, OP_setlocal2, OP_setlocal3, OP_setlocal, OP_kill}))
        return true;
    return oneOf(op, {OP_nop, OP_dup, OP_swap, OP_pop, OP_getscopeobject, OP_getglobalscope, OP_getouterscope,
                      OP_getslot, OP_coerce_a, OP_convert_b, OP_coerce_b, OP_not});
}

// Branches within a method's code.
bool branchesTo(uint8_t op) {
    return oneOf(op, {OP_jump, OP_iftrue, OP_iffalse, OP_ifeq, OP_ifne, OP_iflt, OP_ifle, OP_ifgt, OP_ifge,
                      OP_ifnlt, OP_ifnle, OP_ifngt, OP_ifnge, OP_ifstricteq, OP_ifstrictne});
}

// Branches and comparisons whose operands are never converted: a Boolean's
// test, an identity.
bool pureBranch(uint8_t op) {
    return oneOf(op, {OP_jump, OP_iftrue, OP_iffalse, OP_ifstricteq, OP_ifstrictne, OP_strictequals});
}

// The instructions a run of property sites may hold between its sites: the
// pure ones, the name lookups that the verifier may resolve to a scope and
// a slot, forward branches within the run (findLayoutRuns), and arithmetic
// and comparisons (whose conversion of an object operand may run script:
// the run's code forgets its proofs then). What the writer is given for
// them decides (layoutRunGate).
bool mayStandInLayoutRun(uint8_t op) {
    return pureInLayoutRun(op) || pureBranch(op) ||
           oneOf(op, {OP_getlex, OP_findproperty, OP_findpropstrict});
}

// Arithmetic, comparisons and conversions: how many operands a conversion of
// which may run script (an object's valueOf or toString; two objects
// compared for equality are not converted, but are counted all the same);
// 0 for any other instruction.
int convertedOperands(uint8_t op) {
    if (oneOf(op, {OP_add,           OP_subtract,   OP_multiply, OP_divide,   OP_modulo,     OP_lshift,
                   OP_rshift,        OP_urshift,    OP_bitand,   OP_bitor,    OP_bitxor,     OP_add_i,
                   OP_subtract_i,    OP_multiply_i, OP_equals,   OP_lessthan, OP_lessequals, OP_greaterthan,
                   OP_greaterequals, OP_ifeq,       OP_ifne,     OP_iflt,     OP_ifle,       OP_ifgt,
                   OP_ifge,          OP_ifnlt,      OP_ifnle,    OP_ifngt,    OP_ifnge}))
        return 2;
    if (oneOf(op, {OP_negate, OP_increment, OP_decrement, OP_bitnot, OP_increment_i, OP_decrement_i,
                   OP_negate_i, OP_convert_i, OP_convert_u, OP_convert_d, OP_coerce_i, OP_coerce_u,
                   OP_coerce_d, OP_convert_s, OP_coerce_s}))
        return 1;
    return 0;
}

// The local register an instruction reads or writes, or -1.
int registerAt(const uint8_t* pc) {
    switch (*pc) {
    case OP_getlocal0:
    case OP_setlocal0:
        return 0;
    case OP_getlocal1:
    case OP_setlocal1:
        return 1;
    case OP_getlocal2:
    case OP_setlocal2:
        return 2;
    case OP_getlocal3:
    case OP_setlocal3:
        return 3;
    case OP_getlocal:
    case OP_setlocal:
    case OP_kill: {
        const uint8_t* p = pc + 1;
        uint32_t r = 0;
        return readOperandU30(p, p + 5, r) && r < uint32_t(INT32_MAX) ? int(r) : -1;
    }
    default:
        return -1;
    }
}

} // namespace

void MethodTranslator::findLayoutRuns() {
    layoutRuns_.clear();
    layoutSiteAt_.clear();
    runAt_.clear();
    activeRun_ = -1;
    runSiteOwed_ = false;
    primitiveAt_.clear();
    registerGeneration_.clear();
    // The proofs live in the block's records.
    if (!context_ || !driver_) return;
    struct Op {
        int32_t at;
        uint8_t code;
        uint32_t operand;
    };
    std::vector<Op> ops;
    for (const uint8_t *p = code_, *end = code_ + codeLength_; p < end;) {
        const uint8_t* const at = p;
        uint32_t operand = 0;
        if (!nextInstruction(p, end, operand)) break;
        ops.push_back({offsetOf(at), *at, operand});
    }
    // Where the edges into each block come from: the lowest and the highest
    // offset. A run goes on into a block whose edges all come from its own
    // code, forward, so every path to one of its sites passes its first
    // site; a handler's entry, a switch's arm or a loop's head ends it.
    const ExceptionHandlerTable* const handlers = method_->exceptions();
    const bool acrossBlocks = !(handlers && handlers->count() > 0);
    std::map<int32_t, std::pair<int32_t, int32_t>> entered;
    const auto enter = [&](int32_t target, int32_t from) {
        auto [it, made] = entered.emplace(target, std::make_pair(from, from));
        if (!made) it->second = {std::min(it->second.first, from), std::max(it->second.second, from)};
    };
    for (size_t i = 0; i < ops.size(); i++) {
        const Op& op = ops[i];
        if (branchesTo(op.code)) {
            enter(op.at + 4 + readS24(code_ + op.at + 1), op.at);
        } else if (op.code == OP_lookupswitch) {
            const uint8_t* q = code_ + op.at + 4;
            uint32_t cases = 0;
            readOperandU30(q, code_ + codeLength_, cases);
            enter(op.at + readS24(code_ + op.at + 1), INT32_MAX);
            for (uint32_t k = 0; k <= cases; k++) enter(op.at + readS24(q + 3 * k), INT32_MAX);
        }
        if (i + 1 < ops.size() &&
            !oneOf(op.code, {OP_jump, OP_returnvalue, OP_returnvoid, OP_throw, OP_lookupswitch}))
            enter(ops[i + 1].at, op.at);
    }
    LayoutRun run;
    std::vector<std::pair<int32_t, int>> sites;
    const auto close = [&] {
        if (sites.size() >= 2) {
            runAt_[run.start] = int(layoutRuns_.size());
            run.first = sites.front().first;
            run.last = sites.back().first;
            for (const auto& site : sites) layoutSiteAt_[site.first] = {int(layoutRuns_.size()), site.second};
            layoutRuns_.push_back(run);
        }
        run = LayoutRun();
        sites.clear();
    };
    for (const Op& op : ops) {
        if (driver_->isBlockStart(code_ + op.at)) {
            const auto from = entered.find(op.at);
            const bool inside =
                from == entered.end() ||
                (!sites.empty() && from->second.first >= sites.front().first && from->second.second < op.at);
            if (!acrossBlocks || !inside) close();
        }
        // The run's code starts after what ended the one before: the reads
        // of its first receiver come before its first site.
        if (run.start < 0) run.start = op.at;
        if (op.code == OP_getproperty || op.code == OP_setproperty) {
            bool ns, name;
            if (runtimeParts(op.operand, ns, name) != 0) {
                close();
                continue;
            }
            auto known = std::find(run.names.begin(), run.names.end(), op.operand);
            if (known == run.names.end()) {
                if (run.names.size() == AotLayoutRun::kMaxNames) {
                    close();
                    run.start = op.at;
                }
                run.names.push_back(op.operand);
                known = run.names.end() - 1;
            }
            sites.emplace_back(op.at, int(known - run.names.begin()));
            continue;
        }
        // A branch back (a loop's end) may poll for interrupts.
        if (branchesTo(op.code) && readS24(code_ + op.at + 1) < 0) {
            close();
            continue;
        }
        if (!mayStandInLayoutRun(op.code) && !convertedOperands(op.code)) close();
    }
    close();
}

std::string MethodTranslator::runLocal(int run, size_t proof, const std::string& what) const {
    return "lr" + std::to_string(run) + "_" + (proof ? "p" + std::to_string(proof) + "_" : std::string()) +
           what;
}

std::string MethodTranslator::forgetRunProofs(int run) const {
    std::string s;
    const LayoutRun& r = layoutRuns_[size_t(run)];
    for (size_t k = 0; k < r.proofs.size(); k++) s += runLocal(run, k, "o") + " = ";
    return s.empty() ? s : s + "0;";
}

bool MethodTranslator::layoutRunSite(bool set, const std::string& result,
                                     const std::vector<std::string>& generic, int receiverAt) {
    const auto at = layoutSiteAt_.find(runPc_);
    if (activeRun_ < 0 || at == layoutSiteAt_.end() || !runSiteOwed_) return false;
    LayoutRun& run = layoutRuns_[size_t(activeRun_)];
    if (run.dead) return false;
    runSiteOwed_ = false;
    const auto read = slotReadAt_.find(receiverAt);
    const std::optional<SlotRead> from =
        read != slotReadAt_.end() ? std::optional<SlotRead>(read->second) : std::nullopt;
    // The proof of the value read from the same register or scope slot as
    // this receiver, else the last one of a receiver read from nowhere
    // known; a receiver of neither gets a proof of its own while the run
    // has room for one, else it is tested against the first.
    size_t k = run.proofs.size();
    for (size_t i = 0; i < run.proofs.size(); i++) {
        const std::optional<SlotRead>& proved = run.proofs[i].provedFrom;
        if (from ? proved && proved->scope == from->scope && proved->slot == from->slot : !proved) k = i;
    }
    if (k == run.proofs.size() && k == kMaxRunProofs) k = 0;
    const std::string o = runLocal(activeRun_, k, "o");
    const std::string t = runLocal(activeRun_, k, "t");
    const std::string v = runLocal(activeRun_, k, "v");
    if (k == run.proofs.size()) {
        // The receiver's proof for the whole run, at its first site written
        // as one: the slots of the names its sites use (known when the
        // method is done: the markers) in the receiver's table, kept in
        // locals for the sites below.
        const std::string marker = "@@lr" + std::to_string(activeRun_) + "." + std::to_string(k);
        const int32_t record = int32_t(context_->layoutRuns++);
        LayoutProof proof;
        proof.provedFrom = from;
        proof.readJustBefore = from && (from->scope == kLocalRegister || from->mark == runScriptMark_);
        run.proofs.push_back(proof);
        line("    AotLayoutRun* const layoutRun = aotSiteLayoutRun(pool, " + std::to_string(record) + "u);");
        line("    " + t + " = aotLayoutRunHit<" + marker + "count@@>(object, layoutRun, " + v + ");");
        line("    if (!" + t + ") [[unlikely]] {");
        line("        static constexpr uint32_t names[] = {" + marker + "names@@};");
        line("        " + t + " = aotFillLayoutRun(env, object, layoutRun, names, " + marker + "count@@, " +
             v + ");");
        line("    }");
        line("    " + o + " = " + t + " ? object : Atom(0);");
    }
    LayoutProof& proof = run.proofs[k];
    const uint32_t nameIndex = run.names[size_t(at->second.second)];
    auto used = std::find(proof.used.begin(), proof.used.end(), nameIndex);
    if (used == proof.used.end() && proof.sealed) {
        // The site's own path, which forgets the proofs where it may run
        // script.
        for (const std::string& l : generic)
            line(l == kRunForget ? "        " + forgetRunProofs(activeRun_) : l);
        return true;
    }
    if (used == proof.used.end()) {
        proof.used.push_back(nameIndex);
        used = proof.used.end() - 1;
    }
    const std::string slot = v + "[" + std::to_string(used - proof.used.begin()) + "]";
    // A receiver read from the register or slot the proved one was read
    // from, with nothing between the two reads that could store it but what
    // forgets the proofs: while the proof holds, it is the proved object.
    if (proof.readJustBefore && proof.provedFrom && from && *proof.provedFrom == *from)
        line("    if (" + o + ") {");
    else
        line("    if (object == " + o + ") {");
    if (set)
        line("        aotStoreTableValueAt(" + t + ", " + slot + ", value);");
    else
        line("        " + result + " = *" + slot + ";");
    line("    } else {");
    // The site's own path: another object's own property read or written
    // in place leaves the proofs as they are; anything else may run script.
    for (const std::string& l : generic)
        line(l == kRunForget ? "            " + forgetRunProofs(activeRun_) : "    " + l);
    line("    }");
    return true;
}

void MethodTranslator::finishLayoutRuns() {
    for (size_t k = 0; k < layoutRuns_.size(); k++) {
        const LayoutRun& run = layoutRuns_[k];
        const std::string zero = "@@lr" + std::to_string(k) + "zero@@";
        for (std::string& l : lines_)
            if (l.find(zero) != std::string::npos) replaceAll(l, zero, forgetRunProofs(int(k)));
        for (size_t p = 0; p < run.proofs.size(); p++) {
            const LayoutProof& proof = run.proofs[p];
            const std::string marker = "@@lr" + std::to_string(k) + "." + std::to_string(p);
            std::string names;
            for (size_t i = 0; i < proof.used.size(); i++)
                names += (i ? ", " : "") +
                         std::to_string(BlockContext::slotOf(context_->staticNames, proof.used[i])) + "u";
            const std::string count = std::to_string(proof.used.size()) + "u";
            for (std::string& l : lines_) {
                if (l.find(marker) == std::string::npos) continue;
                replaceAll(l, marker + "count@@", count);
                replaceAll(l, marker + "names@@", names);
            }
        }
    }
}

void MethodTranslator::forgetLayoutRun(const std::string& when) {
    // Before the run's first proof, script may run: the proofs come after it.
    if (layoutRuns_[size_t(activeRun_)].proofs.empty()) return;
    line("if (" + when + ") " + forgetRunProofs(activeRun_));
}

void MethodTranslator::endLayoutRun() {
    LayoutRun& run = layoutRuns_[size_t(activeRun_)];
    if (run.proofs.empty()) return;
    line(forgetRunProofs(activeRun_));
    run.dead = true;
}

void MethodTranslator::layoutRunGate(uint8_t op) {
    if (activeRun_ < 0 || layoutRuns_[size_t(activeRun_)].dead) return;
    if (layoutSiteAt_.count(runPc_)) {
        // Written as one of the run's sites, or as a slot's read or plain
        // store, or the run ends after it.
        if (op != OP_getslot) runSiteOwed_ = true;
        return;
    }
    if (pureInLayoutRun(op) || pureBranch(op)) return;
    if (op == OP_add) {
        // Values of no String kind: the core's +, which forgets the proofs
        // itself where an operand is an object (aotAddAtomsInRun).
        const Kind a = slots_[size_t(sp_ - 1)].kind, b = slots_[size_t(sp_)].kind;
        const auto plain = [](Kind k) { return k == Kind::Atom || isNumeric(k) || k == Kind::Boolean; };
        if (plain(a) && plain(b)) {
            addInRun_ = activeRun_;
            return;
        }
    }
    const int n = convertedOperands(op);
    if (n == 0) {
        endLayoutRun();
        return;
    }
    for (int i = sp_ - n + 1; i <= sp_; i++) layoutRunCoerceGate(i, Kind::Number);
}

void MethodTranslator::layoutRunCoerceGate(int index, Kind to) {
    if (activeRun_ < 0 || layoutRuns_[size_t(activeRun_)].dead || index < 0) return;
    if (to != Kind::Int && to != Kind::Uint && to != Kind::Number && to != Kind::String) return;
    const Kind k = slots_[size_t(index)].kind;
    if (k == Kind::Atom && !primitiveAt_.count(index))
        forgetLayoutRun("aotAtomMayRunCode(" + var(index, Kind::Atom) + ")");
    else if (k == Kind::Object)
        endLayoutRun();
}

void MethodTranslator::trackRunSlotReads(uint8_t op) {
    const LayoutRun* const run = activeRun_ >= 0 ? &layoutRuns_[size_t(activeRun_)] : nullptr;
    if (!run || run->dead || activeRun_ != epochRun_) {
        scopeAt_.clear();
        slotReadAt_.clear();
        runEpoch_++;
        epochRun_ = run && !run->dead ? activeRun_ : -1;
        if (epochRun_ < 0) return;
    }
    // Entries the instruction took or wrote are gone (one that leaves
    // nothing wrote none at the top).
    const bool leavesValue = !oneOf(op, {OP_setproperty, OP_initproperty, OP_pop, OP_setlocal0, OP_setlocal1,
                                         OP_setlocal2, OP_setlocal3, OP_setlocal, OP_kill, OP_nop});
    const int kept = std::min(spBefore_, leavesValue ? sp_ - 1 : sp_);
    const auto find = [&](int at) {
        const auto it = slotReadAt_.find(at);
        return it != slotReadAt_.end() ? std::optional<SlotRead>(it->second) : std::nullopt;
    };
    const std::optional<SlotRead> top = find(spBefore_), under = find(spBefore_ - 1);
    const auto scope = scopeAt_.find(spBefore_);
    const int topScope = scope != scopeAt_.end() ? scope->second : -1;
    std::erase_if(scopeAt_, [&](const auto& e) { return e.first > kept; });
    std::erase_if(slotReadAt_, [&](const auto& e) { return e.first > kept; });
    // What the instruction was written as: a scope object pushed, a slot
    // of one read (a name the verifier found there, too).
    const bool scopePushed = pendingScope_.first == sp_ && leavesValue;
    const bool slotRead = pendingRead_ && pendingRead_->first == sp_ && leavesValue;
    if (op == OP_dup) {
        if (top) slotReadAt_[sp_] = *top;
        if (topScope != -1) scopeAt_[sp_] = topScope;
    } else if (op == OP_swap) {
        if (top) slotReadAt_[sp_ - 1] = *top;
        if (under) slotReadAt_[sp_] = *under;
    } else if (oneOf(op, {OP_getscopeobject, OP_getglobalscope, OP_findproperty, OP_findpropstrict}) &&
               scopePushed) {
        scopeAt_[sp_] = pendingScope_.second;
    } else if (oneOf(op, {OP_getslot, OP_getlex}) && slotRead) {
        slotReadAt_[sp_] = pendingRead_->second;
    } else if (const int r = registerAt(code_ + runPc_);
               r >= 0 && oneOf(op, {OP_getlocal0, OP_getlocal1, OP_getlocal2, OP_getlocal3, OP_getlocal})) {
        slotReadAt_[sp_] = SlotRead{kLocalRegister, uint32_t(r), registerGeneration_[uint32_t(r)]};
    } else if (r >= 0) {
        // A store of the register: what was read from it before is another
        // value.
        registerGeneration_[uint32_t(r)] = ++nextGeneration_;
    } else if (pureInLayoutRun(op) || pureBranch(op)) {
    } else if (layoutSiteAt_.count(runPc_) || (convertedOperands(op) && !run->proofs.empty())) {
        // Script run here forgets the proofs made so far, not one made
        // later on a value read before.
        runScriptMark_++;
    } else {
        // Anything else may run script or store a slot where no proof is
        // forgotten (a name lookup, a conversion before the proof): what
        // was read before may since have changed.
        runEpoch_++;
    }
}

void MethodTranslator::handleBeforeInstruction(FrameState* s, const uint8_t* pc) {
    runPc_ = offsetOf(pc);
    runSiteOwed_ = false;
    addInRun_ = -1;
    activeRun_ = -1;
    if (const auto start = runAt_.upper_bound(runPc_); start != runAt_.begin()) {
        const auto before = std::prev(start);
        if (runPc_ <= layoutRuns_[size_t(before->second)].last) activeRun_ = before->second;
    }
    // The reads of a run of base scopes are written by the class creation.
    if (quietUntil_ >= 0 && offsetOf(pc) == quietUntil_) {
        quietUntil_ = -1;
        if (labels_.size() != quietLabels_) {
            wantsPlainScopes_ = true;
            unsupported("base scopes entered by a branch");
        }
        lines_.resize(quietFrom_);
        while (!segments_.empty() && segments_.back().first > quietFrom_) segments_.pop_back();
    } else if (quietUntil_ < 0) {
        const auto run = baseScopeRunAt_.find(offsetOf(pc));
        if (run != baseScopeRunAt_.end()) {
            quietUntil_ = run->second;
            quietFrom_ = lines_.size();
            quietLabels_ = labels_.size();
        }
    }
    if (inBlockStart_) {
        inBlockStart_ = false;
    } else if (pc != code_ && driver_->isBlockStart(pc)) {
        return; // the end of the block before, falling into this one
    }
    segments_.emplace_back(lines_.size(), false);
    pc_ = pc;
    // Only the call right after the rest read may take its values.
    if (restArrayLine_ >= 0 && pc != restCallPc_ && pc != restCoercePc_) restArrayLine_ = -1;
    if (arrayLiteralSlot_ >= 0 && (pc != arrayLiteralCallPc_ || driver_->isBlockStart(pc)))
        arrayLiteralSlot_ = -1;
    if (restViewPc_ && pc > restViewPc_) unsupported("unsupported rest read (not reached)");
    intOperands_.clear();
    atomOperands_.clear();
    slots_ = kindsOf(s);
    sp_ = s->sp();
    spBefore_ = sp_;
    pendingScope_ = {-1, -1};
    pendingRead_.reset();
    scopeDepth_ = s->scopeDepth;
    if (pc != code_ && numericEntries_.count(offsetOf(pc) - 1))
        line("N" + std::to_string(offsetOf(pc) - 1) + ":;");
    if (intUnder_.first == offsetOf(pc)) {
        slots_[size_t(intUnder_.second)] = Slot{Kind::Int, nullptr};
        intUnder_ = {-1, 0};
    }
    if (fusedNumber_) {
        fusedNumber_ = false;
        slots_[size_t(sp_)] = Slot{Kind::Number, nullptr};
    }
    if (fusedInt_) {
        fusedInt_ = false;
        slots_[size_t(sp_)] = Slot{Kind::Int, nullptr};
    }
    // A run that goes on into other blocks may be entered again after its
    // proofs were made on an earlier pass: it starts with none.
    if (activeRun_ >= 0 && runPc_ == layoutRuns_[size_t(activeRun_)].first)
        line("    @@lr" + std::to_string(activeRun_) + "zero@@");
    if (hasBackEdge(pc)) loops_ = true;
    // A back-edge's interrupt poll may throw as well.
    if (hasHandlers_ && (opcodeInfo(*pc).canThrow || (interruptChecks() && hasBackEdge(pc)))) throwSites(pc);
}

bool MethodTranslator::hasBackEdge(const uint8_t* pc) const {
    const uint8_t op = *pc;
    if (op == OP_lookupswitch) {
        if (readS24(pc + 1) <= 0) return true;
        const uint8_t* q = pc + 4;
        const uint32_t cases = readU30(q) + 1;
        for (uint32_t i = 0; i < cases; i++)
            if (readS24(q + 3 * i) <= 0) return true;
        return false;
    }
    const OpcodeInfo& info = opcodeInfo(op);
    if (!info.isBranch()) return false;
    return pc + 4 + readS24(pc + 1) <= pc;
}

void MethodTranslator::pollInterrupt() {
    if (interruptChecks()) lines_.push_back(kPollLine);
}

void MethodTranslator::throwSites(const uint8_t* pc) {
    ExceptionHandlerTable* table = method_->exceptions();
    const int32_t off = offsetOf(pc);
    std::string text;
    for (int32_t k = 0; k < table->count(); k++) {
        const ExceptionHandlerTable::Handler& h = table->handler(k);
        if (off < h.from || off >= h.to) continue;
        FrameState* ts = driver_->blockStateAt(code_ + h.target);
        if (!ts) continue;
        // The moves of this site into the handler's state, written apart.
        std::vector<std::string> saved;
        saved.swap(lines_);
        transition(slots_, ts, 0, ts->scopeDepth);
        const Slot caught{Kind::Atom, nullptr};
        const Kind kt = kindOf(ts->stackValue(0).type);
        line(var(stackBase_, kt) + " = " +
             convert("thrown", caught.kind, kt, nullptr, ts->stackValue(0).type, false) + ";");
        line("resume = " + std::to_string(k) + ";");
        std::vector<std::string> moves;
        moves.swap(lines_);
        lines_.swap(saved);
        const std::string test = h.exceptionType ? "tryFrame.isType(thrown, " + typeRef(h.exceptionType) + ")"
                                                 : std::string("true");
        text += "        if (resume < 0 && " + test + ") {\n";
        for (const std::string& m : moves) text += "        " + m + "\n";
        text += "        }\n";
        usedLabels_.insert(h.target);
    }
    // A throw outside every handler range passes on, whatever the last
    // site in a range was.
    if (text.empty()) {
        line("pcNow = -1;");
        return;
    }
    line("pcNow = " + std::to_string(off) + ";");
    auto [it, fresh] = catchCases_.try_emplace(text);
    if (fresh) catchOrder_.push_back(text);
    it->second.push_back(off);
}

void MethodTranslator::handleCheckNull(FrameState*, int index) {
    const Kind k = slots_[size_t(index)].kind;
    const std::string v = var(index);
    if (isPointer(k)) {
        line("aotCheckNotNull(env, " + v + ");");
    } else if (k == Kind::Atom) {
        line("aotCheckAtomNotNull(env, " + v + ");");
    }
}

std::string MethodTranslator::takeNullCheck(int index) {
    const Kind k = slots_[size_t(index)].kind;
    const std::string v = var(index);
    const std::string check = isPointer(k)      ? "aotCheckNotNull(env, " + v + ");"
                              : k == Kind::Atom ? "aotCheckAtomNotNull(env, " + v + ");"
                                                : std::string();
    if (check.empty() || lines_.empty() || lines_.back() != "    " + check) return {};
    lines_.pop_back();
    return check;
}

std::string MethodTranslator::coerced(int index, Kind to, Traits* type) {
    const Slot from = slots_[size_t(index)];
    // A null pushed just before (a typed local's default) is the null of
    // every class type: no coercion to find.
    if (from.kind == Kind::Atom && to == Kind::Object && !lines_.empty() &&
        lines_.back() == "    " + var(index, from.kind) + " = nullObjectAtom;")
        return "nullptr";
    return convert(var(index, from.kind), from.kind, to, from.type, type, true);
}

void MethodTranslator::handleCoerce(FrameState*, int index, Traits* type) {
    const Slot from = slots_[size_t(index)];
    const Kind to = kindOf(type);
    if (from.kind == to && from.type == type) return;
    layoutRunCoerceGate(index, to);
    if ((from.kind == Kind::Int || from.kind == Kind::Uint) && to == Kind::Number)
        intOperands_[index] = from.kind;
    else
        intOperands_.erase(index);
    if (from.kind == Kind::Atom && to == Kind::Number)
        atomOperands_.insert(index);
    else
        atomOperands_.erase(index);
    // A remainder boxed right away: the atom's own remainder (atomAt).
    const std::string e =
        from.kind == Kind::Number && to == Kind::Atom ? atomAt(index) : coerced(index, to, type);
    if (e != var(index, to)) line(var(index, to) + " = " + e + ";");
    slots_[size_t(index)] = Slot{to, type};
}

void MethodTranslator::handleOpNip(FrameState*, const uint8_t*, uint32_t count) {
    guesses_.clear();
    const Slot t = slots_[size_t(sp_)];
    const int dest = sp_ - int(count);
    line(var(dest, t.kind) + " = " + var(sp_, t.kind) + ";");
    slots_[size_t(dest)] = t;
    sp_ = dest;
}

void MethodTranslator::returnWith(const std::string& e) {
    returns_ = true;
    if (hasHandlers_) {
        // The exception frame is left (and destroyed) before the call frame.
        line("result = " + e + ";");
        line("tryFrame.leave();");
        line("goto done;");
        return;
    }
    line("{");
    line(std::string("    ") + cType(returnKind_) + " const result = " + e + ";");
    line("    aotPopCallFrame(core, &callFrame);");
    line("    return result;");
    line("}");
}

std::string MethodTranslator::comparison(uint8_t op, int l, int r) {
    const Kind kl = slots_[size_t(l)].kind, kr = slots_[size_t(r)].kind;
    const bool numeric = isNumeric(kl) && isNumeric(kr);
    const bool same = kl == kr && (kl == Kind::Int || kl == Kind::Uint || kl == Kind::Number);
    const std::string a = same ? var(l) : numeric ? numberAt(l) : std::string();
    const std::string b = same ? var(r) : numeric ? numberAt(r) : std::string();
    switch (op) {
    case OP_equals:
    case OP_ifeq:
    case OP_ifne:
        if (numeric) return "(" + a + " == " + b + ")";
        if (kl == Kind::Boolean && kr == Kind::Boolean) return "(" + var(l) + " == " + var(r) + ")";
        return "(aotEqualsAtoms(env, " + atomAt(l) + ", " + atomAt(r) + ") != 0)";
    case OP_strictequals:
    case OP_ifstricteq:
    case OP_ifstrictne:
        if (numeric) return "(" + a + " == " + b + ")";
        if (kl == Kind::Boolean && kr == Kind::Boolean) return "(" + var(l) + " == " + var(r) + ")";
        return "(aotStrictEqualsAtoms(env, " + atomAt(l) + ", " + atomAt(r) + ") != 0)";
    case OP_lessthan:
    case OP_iflt:
    case OP_ifnlt:
        if (numeric) return "(" + a + " < " + b + ")";
        return "(core->lessThan(" + atomAt(l) + ", " + atomAt(r) + ") == trueAtom)";
    case OP_lessequals:
    case OP_ifle:
    case OP_ifnle:
        if (numeric) return "(" + a + " <= " + b + ")";
        return "(core->lessThan(" + atomAt(r) + ", " + atomAt(l) + ") == falseAtom)";
    case OP_greaterthan:
    case OP_ifgt:
    case OP_ifngt:
        if (numeric) return "(" + a + " > " + b + ")";
        return "(core->lessThan(" + atomAt(r) + ", " + atomAt(l) + ") == trueAtom)";
    case OP_greaterequals:
    case OP_ifge:
    case OP_ifnge:
        if (numeric) return "(" + a + " >= " + b + ")";
        return "(core->lessThan(" + atomAt(l) + ", " + atomAt(r) + ") == falseAtom)";
    default:
        break;
    }
    unsupported(std::string("unsupported instruction ") + opcodeName(op));
}

void MethodTranslator::branch(uint8_t op, const uint8_t* pc, int32_t offset) {
    const uint8_t* target = pc + 4 + offset;
    const int32_t t = offsetOf(target);
    std::string cond;
    switch (op) {
    case OP_jump:
        if (numericEntry(pc, target)) return;
        if (target <= pc) pollInterrupt();
        transitionTo(target);
        line(gotoLabel(t));
        return;
    case OP_iftrue:
        cond = pop(Kind::Boolean);
        break;
    case OP_iffalse:
        cond = "!" + pop(Kind::Boolean);
        break;
    default: {
        const bool negated = op == OP_ifne || op == OP_ifstrictne || op == OP_ifnlt || op == OP_ifnle ||
                             op == OP_ifngt || op == OP_ifnge;
        cond = comparison(op, sp_ - 1, sp_);
        if (negated) cond = "!" + cond;
        sp_ -= 2;
        break;
    }
    }
    line("if (" + cond + ") {");
    const size_t at = lines_.size();
    if (target <= pc) pollInterrupt();
    const bool entered = numericEntry(pc, target);
    if (!entered) transitionTo(target);
    for (size_t i = at; i < lines_.size(); i++) lines_[i] = "    " + lines_[i];
    if (!entered) line("    " + gotoLabel(t));
    line("}");
}

void MethodTranslator::binaryNumeric(uint8_t op) {
    const std::string b = var(sp_), a = var(sp_ - 1);
    std::string e;
    switch (op) {
    case OP_subtract:
        e = a + " - " + b;
        break;
    case OP_multiply:
        e = a + " * " + b;
        break;
    case OP_divide:
        e = a + " / " + b;
        break;
    case OP_modulo: {
        // Two ints (coerced to Number for the operator): their own remainder.
        if (isIntOperand(sp_ - 1) && isIntOperand(sp_)) {
            const std::string ia = var(sp_ - 1, Kind::Int), ib = var(sp_, Kind::Int);
            e = "aotModuloInt(" + ia + ", " + ib + ")";
            if (!driver_->isBlockStart(pc_ + 1)) intRemainder_ = {offsetOf(pc_) + 1, sp_ - 1, ia, ib};
        } else if (atomOperands_.count(sp_ - 1) && isIntOperand(sp_)) {
            // A value made a Number for the operator: an int atom's own
            // remainder, the Number it was made otherwise.
            const std::string operands =
                var(sp_ - 1, Kind::Atom) + ", " + a + ", " + var(sp_, Kind::Int) + ")";
            e = "aotModuloAtomInt(" + operands;
            // Written to a property, made an atom or returned as one right
            // after: boxed with the atom's own remainder (the Number the
            // remainder is in now otherwise).
            if (!driver_->isBlockStart(pc_ + 1) &&
                (pc_[1] == OP_setproperty || pc_[1] == OP_initproperty || pc_[1] == OP_setslot ||
                 pc_[1] == OP_coerce_a || pc_[1] == OP_returnvalue))
                atomRemainder_ = {offsetOf(pc_) + 1, sp_ - 1, "aotModuloAtomIntToAtom(env, " + operands};
        } else
            e = "aotModulo(" + a + ", " + b + ")";
        break;
    }
    default:
        break;
    }
    sp_ -= 2;
    push(Kind::Number, nullptr, e);
}

bool MethodTranslator::isIntOperand(int i) const {
    if (slots_[size_t(i)].kind == Kind::Int) return true;
    auto at = intOperands_.find(i);
    return slots_[size_t(i)].kind == Kind::Number && at != intOperands_.end() && at->second == Kind::Int;
}

const uint8_t* MethodTranslator::pastIntPush(const uint8_t* at) const {
    const uint8_t* q = at + 1;
    if (*at == OP_pushbyte) {
        q++;
    } else if (*at == OP_pushshort || *at == OP_pushint) {
        readU30(q);
    } else if (*at >= OP_getlocal0 && *at <= OP_getlocal3) {
        const int r = *at - OP_getlocal0;
        if (r >= scopeBase_ || slots_[size_t(r)].kind != Kind::Int) return nullptr;
    } else {
        return nullptr;
    }
    return q;
}

void MethodTranslator::keepIntProduct(const uint8_t* pc) {
    // Two ints multiplied, an int pushed, then + or -: the product's exact
    // form for that operator, which intArithmetic takes when its result is
    // read only as an int.
    if (!isIntOperand(sp_ - 1) || !isIntOperand(sp_) || driver_->isBlockStart(pc + 1)) return;
    const uint8_t* q = pastIntPush(pc + 1);
    if (!q || (*q != OP_add && *q != OP_subtract) || driver_->isBlockStart(q)) return;
    const std::string local = "ip" + std::to_string(intProductLocals_++);
    line(local + " = int64_t(" + var(sp_ - 1, Kind::Int) + ") * int64_t(" + var(sp_, Kind::Int) + ");");
    intProduct_ = {offsetOf(q), sp_ - 1, local};
}

bool MethodTranslator::intArithmetic(const uint8_t* pc, uint8_t op) {
    // The result is read only as an int: by a conversion, by a bitwise
    // operator, or by one after an int operand is pushed (a & 255).
    auto bitwise = [](uint8_t o) {
        return o == OP_bitand || o == OP_bitor || o == OP_bitxor || o == OP_lshift || o == OP_rshift ||
               o == OP_urshift;
    };
    const uint8_t next = pc[1];
    if (driver_->isBlockStart(pc + 1)) return false;
    const uint8_t* after = nullptr;
    if (next == OP_coerce_a) {
        // Boxed for a merge whose block makes it an int again: the edge
        // converts it (numericEntry) and nothing else reads the box.
        if (!intMergeAhead(pc + 1)) return false;
    } else if (next != OP_convert_i && next != OP_coerce_i && next != OP_convert_u && next != OP_coerce_u &&
               !bitwise(next)) {
        const uint8_t* q = pastIntPush(pc + 1);
        if (!q) return false;
        if (!bitwise(*q) || driver_->isBlockStart(q)) return false;
        after = q;
    }
    // An operand's int form: its slot's own, or the one it was coerced from.
    auto intForm = [&](int i, Kind& k) {
        k = slots_[size_t(i)].kind;
        if (k == Kind::Int || k == Kind::Uint) return true;
        auto at = intOperands_.find(i);
        if (k != Kind::Number || at == intOperands_.end()) return false;
        k = at->second;
        return true;
    };
    const bool unary = op == OP_increment || op == OP_decrement;
    Kind ka = Kind::Int, kb = Kind::Int;
    // The exact product of two ints (keepIntProduct) and an int: the sum in
    // machine integers while both stay exact in a Number, else the Numbers'.
    if ((op == OP_add || op == OP_subtract) && intProduct_.next == offsetOf(pc) &&
        intProduct_.slot == sp_ - 1 && intForm(sp_, kb) && kb == Kind::Int) {
        const std::string e = "aotIntProductSumToInt(env, " + intProduct_.local + ", " + var(sp_ - 1) + ", " +
                              var(sp_, Kind::Int) + (op == OP_subtract ? ", true)" : ", false)");
        sp_ -= 2;
        push(Kind::Int, nullptr, e);
        fusedInt_ = true;
        if (after) intUnder_ = {offsetOf(after), sp_};
        return true;
    }
    if (!intForm(sp_, kb) || (!unary && !intForm(sp_ - 1, ka))) return false;
    std::string e;
    if (unary) {
        e = "int32_t(uint32_t(" + var(sp_, kb) + (op == OP_increment ? ") + 1u)" : ") - 1u)");
        sp_--;
    } else {
        const std::string a = var(sp_ - 1, ka), b = var(sp_, kb);
        if (op == OP_multiply) {
            // Exact below 2^53 in both forms; past that the Number product.
            if (ka != Kind::Int || kb != Kind::Int) return false;
            e = "aotIntProductToInt(env, " + a + ", " + b + ")";
        } else {
            e = "int32_t(uint32_t(" + a + (op == OP_add ? ") + uint32_t(" : ") - uint32_t(") + b + "))";
        }
        sp_ -= 2;
    }
    push(Kind::Int, nullptr, e);
    fusedInt_ = true;
    // Under the pushed operand: still the int when the operator reads it.
    if (after) intUnder_ = {offsetOf(after), sp_};
    return true;
}

bool MethodTranslator::slotStorage(Traits* objectType, uint32_t slot, Kind& kind) {
    if (!objectType) return false;
    TraitsBindings* b = objectType->getBindings();
    if (!b || slot >= b->slots.size()) return false;
    switch (b->slots[slot].storage()) {
    case SlotStorage::kAtom:
        kind = Kind::Atom;
        break;
    case SlotStorage::kString:
        kind = Kind::String;
        break;
    case SlotStorage::kNamespace:
        kind = Kind::Namespace;
        break;
    case SlotStorage::kObject:
        kind = Kind::Object;
        break;
    case SlotStorage::kInt:
        kind = Kind::Int;
        break;
    case SlotStorage::kUint:
        kind = Kind::Uint;
        break;
    case SlotStorage::kBoolean:
        kind = Kind::Boolean;
        break;
    case SlotStorage::kDouble:
        kind = Kind::Number;
        break;
    }
    return true;
}

std::string MethodTranslator::slotOffset(const std::string& object, uint32_t slot, Traits* objectType) {
    // Offsets are never 0 (the object's own fields come first), so 0 marks
    // an offset not looked up yet.
    // With a block context the first lookup of a call reads the offset kept
    // in the local's own site record (a type's layout is fixed once it has
    // instances), so a call does not walk the object's type for it.
    auto [at, added] = slotOffsetLocals_.try_emplace({objectType, slot});
    if (added) {
        at->second = "so" + std::to_string(slotOffsetLocals_.size() - 1);
        if (context_) slotOffsetSites_[at->second] = context_->callSites++;
    }
    const std::string& local = at->second;
    if (auto site = slotOffsetSites_.find(local); site != slotOffsetSites_.end())
        return "(" + local + " ? " + local + " : (" + local + " = aotSiteSlotOffset(pool, " +
               std::to_string(site->second) + "u, " + object + ", " + std::to_string(slot) + "u)))";
    return "(" + local + " ? " + local + " : (" + local + " = aotSlotOffset(" + object + ", " +
           std::to_string(slot) + "u)))";
}

std::string MethodTranslator::receiverSlotOffsets(const std::string& indent,
                                                  const KnownSlotOffsets* constants) const {
    // Loop-invariant: the receiver's type is fixed, and so its layout. A
    // lookup the method would make anyway on its first use, made once
    // before its loops (the site's record keeps it from then on).
    std::string out;
    if (!loops_ || !receiverType_) return out;
    for (const auto& [key, local] : slotOffsetLocals_) {
        if (key.first != receiverType_) continue;
        const auto site = slotOffsetSites_.find(local);
        if (site == slotOffsetSites_.end() || (constants && constants->count(local))) continue;
        out += indent + local + " = aotSiteSlotOffset(pool, " + std::to_string(site->second) +
               "u, receiver, " + std::to_string(key.second) + "u);\n";
    }
    return out;
}

void MethodTranslator::readReceiverSlotOffsets(std::string& l, const KnownSlotOffsets* only) const {
    if (!loops_ || !receiverType_ || l.find(" ? so") == std::string::npos) return;
    for (const auto& [key, local] : slotOffsetLocals_) {
        if (key.first != receiverType_ || (only && !only->count(local))) continue;
        const auto site = slotOffsetSites_.find(local);
        if (site == slotOffsetSites_.end()) continue;
        // As slotOffset writes it, whichever object the access names.
        const std::string head = "(" + local + " ? " + local + " : (" + local +
                                 " = aotSiteSlotOffset(pool, " + std::to_string(site->second) + "u, ";
        const std::string tail = ", " + std::to_string(key.second) + "u)))";
        for (size_t at = l.find(head); at != std::string::npos; at = l.find(head, at + local.size())) {
            const size_t end = l.find(tail, at + head.size());
            if (end == std::string::npos) break;
            l.replace(at, end + tail.size() - at, local);
        }
    }
}

bool MethodTranslator::nameFits(uint32_t index, int parts) {
    Multiname mn;
    if (index == 0 || index >= pool_->multinameCount()) return false;
    pool_->decodeMultiname(pool_->multinameOffsets[index], mn);
    if (mn.isRuntimeNamespace()) return false;
    return parts == (mn.isRuntimeName() ? 1 : 0);
}

int MethodTranslator::runtimeParts(uint32_t index, bool& ns, bool& name) {
    Multiname mn;
    if (index == 0 || index >= pool_->multinameCount()) return -1;
    pool_->decodeMultiname(pool_->multinameOffsets[index], mn);
    ns = mn.isRuntimeNamespace();
    name = mn.isRuntimeName();
    return int(ns) + int(name);
}

std::string MethodTranslator::popRuntimeParts(bool ns, bool name) {
    // The name is above the namespace on the stack.
    std::string text;
    std::string nameValue, nsValue;
    if (name) nameValue = atomAt(sp_--);
    if (ns) nsValue = atomAt(sp_--);
    if (name) text += "    env->toplevel()->bindLateBoundName(" + nameValue + ", &mn);\n";
    if (ns) {
        // A namespace value qualifies the name (TypeError 1034 for another).
        text += "    {\n";
        text += "        const Atom nsValue = " + nsValue + ";\n";
        text += "        if (atomKind(nsValue) != kNamespaceType || atomIsNull(nsValue))\n";
        text += "            env->toplevel()->raiseTypeError2(kTypeCoercionFailedError, "
                "core->atomToString(nsValue), core->internStaticLatin1(\"Namespace\"));\n";
        text += "        mn.setNamespace(static_cast<Namespace*>(atomPtr(nsValue)));\n";
        text += "        mn.setFlags(mn.flags() & ~Multiname::kRuntimeNamespace);\n";
        text += "    }\n";
    }
    return text;
}

std::string MethodTranslator::bindingCache() {
    // With a block context the cache lives in the site's record of the
    // pool, so a call starts from what earlier calls found.
    if (context_) return "aotSiteBindingCache(pool, " + std::to_string(context_->callSites++) + "u)";
    return "&bc" + std::to_string(bindingCaches_++);
}

std::string MethodTranslator::nameCache() {
    if (context_) return "aotSiteNameCache(pool, " + std::to_string(context_->nameSites++) + "u)";
    return "&nc" + std::to_string(nameCaches_++);
}

std::string MethodTranslator::vectorElementType(const Traits* t, bool set) {
    if (!t) return {};
    switch (t->builtinType) {
    case BUILTIN_vectorint:
        return "int32_t";
    case BUILTIN_vectoruint:
        return "uint32_t";
    case BUILTIN_vectordouble:
        return "double";
    case BUILTIN_vectorobj:
        return set ? "" : "Atom";
    default:
        // Vector.<T> of a class type: made over the objects family.
        return !set && t->base() && t->base()->builtinType == BUILTIN_vectorobj ? "Atom" : "";
    }
}

bool MethodTranslator::indexAccess(bool set, uint32_t index, Traits* resultType) {
    // obj[name] with a run-time name only (no run-time namespace, not an
    // attribute): numbers go by index without ever making the name's text.
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[index], mn);
    if (!mn.isRuntimeName() || mn.isRuntimeNamespace() || mn.isAttribute()) return false;
    const int valueAt = set ? sp_ : -1;
    const int nameAt = set ? sp_ - 1 : sp_;
    const int objectAt = nameAt - 1;
    const Kind nk = slots_[size_t(nameAt)].kind;
    const Kind ok = slots_[size_t(objectAt)].kind;
    Traits* const objectType = slots_[size_t(objectAt)].type;
    if (nk != Kind::Int && nk != Kind::Uint && nk != Kind::Number && nk != Kind::Atom) return false;
    const std::string name = var(nameAt);
    const bool onObject = ok == Kind::Object;
    // An Array with an int or uint index written to: an element of its run
    // replaced in place, the value made once for either path.
    const bool arrayWrite = set && onObject && (nk == Kind::Int || nk == Kind::Uint) && objectType &&
                            objectType->builtinType == BUILTIN_array;
    const std::string value = !set         ? std::string()
                              : arrayWrite ? std::string("elementValue")
                                           : atomAt(valueAt);
    const std::string object = onObject ? var(objectAt) : atomAt(objectAt);
    std::string call;
    if (onObject && nk != Kind::Atom) {
        switch (nk) {
        case Kind::Int:
            call = set ? "aotSetPropertyByNumberIndexOnAtom(env, aotObjectToAtom(env, object), double(" +
                             name + "), " + value + ")"
                       : "aotGetIndexedPropertyChecked(env, object, " + name + ")";
            break;
        case Kind::Uint:
            call = set ? "aotSetPropertyByUintIndexChecked(env, object, " + name + ", " + value + ")"
                       : "aotGetPropertyByUintIndexChecked(env, object, " + name + ")";
            break;
        default:
            call = set ? "aotSetPropertyByNumberIndexOnAtom(env, aotObjectToAtom(env, object), " + name +
                             ", " + value + ")"
                       : "aotGetPropertyByNumberIndexChecked(env, object, " + name + ")";
            break;
        }
        if (set && nk == Kind::Int)
            call = "if (" + name + " >= 0) aotSetPropertyByUintIndexChecked(env, object, uint32_t(" + name +
                   "), " + value + "); else " + call;
    } else if (!onObject && (nk == Kind::Int || nk == Kind::Uint)) {
        if (nk == Kind::Int)
            call = set ? "aotSetPropertyByNumberIndexOnAtom(env, object, double(" + name + "), " + value + ")"
                       : "aotGetPropertyByIndexOnAtom(env, object, " + name + ")";
        else
            call = set ? "aotSetPropertyByUintIndexOnAtom(env, object, " + name + ", " + value + ")"
                       : "aotGetPropertyByUintIndexOnAtom(env, object, " + name + ")";
    }
    // A typed vector with a numeric index: the element in place after
    // one bounds check (AotVectorAccess.h), the helper above when the check
    // fails or the receiver is not of the family.
    const std::string element =
        onObject && nk != Kind::Atom ? vectorElementType(slots_[size_t(objectAt)].type, set) : std::string();
    const Slot valueSlot = set ? slots_[size_t(valueAt)] : Slot{Kind::Atom, nullptr};
    const Kind elementKind = element == "int32_t"    ? Kind::Int
                             : element == "uint32_t" ? Kind::Uint
                                                     : Kind::Number;
    const Kind readKind = kindOf(resultType);
    const bool inlineElement = !element.empty() && (set                 ? isNumeric(valueSlot.kind)
                                                    : element == "Atom" ? readKind == Kind::Object
                                                                        : readKind == elementKind);
    std::string uindex = nk == Kind::Int ? "uint32_t(" + name + ")" : name;
    // An index made by the remainder of two ints: the machine's remainder
    // where that is the Number's value, without the round trip through it.
    const bool remainder = inlineElement && !set && nk == Kind::Number &&
                           intRemainder_.next == offsetOf(pc_) && intRemainder_.slot == nameAt;
    const bool arrayRead = !set && !inlineElement && onObject && (nk == Kind::Int || nk == Kind::Uint) &&
                           objectType && objectType->builtinType == BUILTIN_array;
    // The element in place and a plain Object's property found by the
    // site's name cache both prove the receiver an object: its null check
    // is made only where they fail.
    const std::string nullCheck =
        arrayWrite || arrayRead || (call.empty() && !inlineElement) ? takeNullCheck(objectAt) : std::string();
    sp_ = objectAt - 1;
    const size_t blockStart = lines_.size();
    line("{");
    line(std::string("    ") + (onObject ? "ScriptObject*" : "Atom") + " const object = " + object + ";");
    if (remainder) {
        // The Number remainder only where the helper needs it.
        const std::string operands = intRemainder_.a + ", " + intRemainder_.b;
        line("    uint32_t index;");
        line("    const bool whole = aotRemainderIndex(" + operands + ", index);");
        uindex = "index";
        replaceAll(call, ", " + name + ")", ", aotModuloInt(" + operands + "))");
    }
    const std::string inRange = remainder ? "whole && " : "";
    std::string result;
    if (!set) {
        sp_++;
        slots_[size_t(sp_)] =
            Slot{inlineElement ? readKind : Kind::Atom, inlineElement ? resultType : nullptr};
        result = var(sp_) + " = ";
    }
    // A numeric family's access may keep a view of the vector (finishViews).
    std::string view;
    if (inlineElement && element != "Atom") {
        view = kViewMarker + std::to_string(viewTypes_.size()) + "@@";
        viewTypes_.push_back(element);
        viewSites_.insert(blockStart);
    }
    if (inlineElement && set) {
        const std::string v = convert(var(valueAt, valueSlot.kind), valueSlot.kind, elementKind,
                                      valueSlot.type, nullptr, false);
        line("    if (!aotVectorWrite<" + element + ">(" + view + "object, " + uindex + ", " + v + ")) {");
        line("        " + call + ";");
        if (!view.empty()) lines_.push_back(kViewReset);
        line("    }");
        line("}");
        return true;
    }
    if (inlineElement) {
        // A Vector.<T> of a class type holds objects of that family only; a
        // Vector.<*> may be any vector and its family is tested.
        const bool classVector = objectType && objectType->builtinType != BUILTIN_vectorobj;
        const std::string read =
            element == "Atom"
                ? std::string(classVector ? "aotClassVectorRead" : "aotObjectVectorRead") + "(object, " +
                      uindex + ", " + var(sp_) + ")"
                : "aotVectorRead<" + element + ">(" + view + "object, " + uindex + ", " + var(sp_) + ")";
        line("    if (!(" + inRange + read + ")) {");
        line("        " + result + convert(call, Kind::Atom, readKind, nullptr, resultType, false) + ";");
        if (!view.empty()) lines_.push_back(kViewReset);
        line("    }");
        line("}");
        return true;
    }
    if (arrayWrite) {
        line("    const Atom elementValue = " + atomAt(valueAt) + ";");
        line("    if (!aotArrayWrite(object, " + uindex + ", elementValue)) {");
        if (!nullCheck.empty()) line("        " + nullCheck);
        line("        " + call + ";");
        line("    }");
        line("}");
        return true;
    }
    // An Array with an int or uint index: an element of its run in place.
    if (arrayRead) {
        line("    if (!aotArrayRead(object, " + uindex + ", " + var(sp_) + ")) {");
        if (!nullCheck.empty()) line("        " + nullCheck);
        line("        " + result + call + ";");
        line("    }");
        line("}");
        return true;
    }
    if (!call.empty()) {
        line("    " + result + call + ";");
        line("}");
        return true;
    }
    // A value as name: a non-negative int atom by index; an object through
    // the by-value entry points (a dictionary keys by the object itself);
    // anything else as any run-time name is bound.
    // The name cache holds String names only, so a hit is tested first.
    const std::string objectAtom = onObject ? "aotObjectToAtom(env, object)" : "object";
    line("    const Atom name = " + box(name, nk) + ";");
    line("    const Atom receiver = " + objectAtom + ";");
    line("    AotNameCache* const nameSite = " + nameCache() + ";");
    line("    uint32_t nameSlot;");
    line("    if (InlineHashtable* const table = aotNameCacheHit(receiver, name, nameSite, nameSlot)) {");
    if (set)
        line("        aotStoreTableValue(table, nameSlot + 1, " + value + ");");
    else
        line("        " + result + "table->atoms()[nameSlot + 1];");
    line("    } else {");
    if (!nullCheck.empty()) line("        " + nullCheck);
    line("        if (atomIsIntptr(name) && atomGetInt(name) >= 0) {");
    if (set)
        line("            aotSetPropertyByUintIndexOnAtom(env, receiver, uint32_t(atomGetInt(name)), " +
             value + ");");
    else
        line("            " + result +
             "aotGetPropertyByUintIndexOnAtom(env, receiver, uint32_t(atomGetInt(name)));");
    line("        } else {");
    line("            Multiname mn;");
    line("            " + multinameConst(index));
    line("            if (atomIsObject(name)) {");
    if (set)
        line("                aotSetPropertyByAtomName(env, &mn, receiver, name, " + value + ");");
    else
        line("                " + result + "aotGetPropertyByAtomName(env, &mn, receiver, name);");
    line("            } else {");
    if (set)
        line("                aotSetPropertyByRuntimeName(env, receiver, name, mn, " + value +
             ", nameSite);");
    else
        line("                " + result + "aotGetPropertyByRuntimeName(env, receiver, name, mn, nameSite);");
    line("            }");
    line("        }");
    line("    }");
    line("}");
    return true;
}

void MethodTranslator::lines(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        line(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

std::string MethodTranslator::multinameConst(uint32_t index) {
    const std::string decode =
        "pool->decodeMultiname(pool->multinameOffsets[" + std::to_string(index) + "], mn);";
    if (!context_) return decode;
    // The core's static name record of the block when it has one (a block
    // read with its descriptor), else decoded here.
    // The record is looked up once per call of the method and kept in a
    // local (sm<k>).
    const uint32_t k = BlockContext::slotOf(context_->staticNames, index);
    staticNameLocals_.insert(k);
    const std::string local = "sm" + std::to_string(k);
    return "if (" + local + " || (pool->aotInfo && (" + local + " = aotStaticMultiname(env, pool->aotInfo, " +
           std::to_string(k) + "u)) != nullptr)) mn = *" + local + "; else " + decode;
}

// The builtin Math functions that are one IEEE operation: called as that
// operation (the natives compute exactly this), with no call at all.
const char* inlineMathFunction(MethodInfo* callee, uint32_t argc, ReaderToplevel* toplevel) {
    Traits* owner = callee->declaringTraits();
    if (argc != 1 || !owner || owner->positionKind() != Traits::kClass || !owner->itraits ||
        owner->itraits->builtinType != BUILTIN_math || callee->paramCount() != 1 ||
        MethodTranslator::kindOf(callee->paramType(0, toplevel)) != Kind::Number)
        return nullptr;
    static const struct {
        const char* name;
        const char* function;
    } functions[] = {
        {"sqrt", "std::sqrt"}, {"abs", "std::fabs"}, {"floor", "std::floor"}, {"ceil", "std::ceil"}};
    String* name = callee->index() >= 0 ? callee->pool()->methodNameAt(uint32_t(callee->index())) : nullptr;
    for (const auto& f : functions)
        if (name && name->matchesLatin1(f.name, int32_t(std::strlen(f.name)))) return f.function;
    return nullptr;
}

bool MethodTranslator::restOnlyRead(int codeLength) const {
    if (method_->has(MethodInfo::kNeedActivation) || method_->has(MethodInfo::kNeedArguments) ||
        hasHandlers_ || codeLength <= 0)
        return false;
    const uint32_t r = method_->paramCount() + 1;
    const std::span<const uint8_t> code(code_, size_t(codeLength));
    std::vector<qbc::Instruction> ins;
    for (size_t pc = 0; pc < code.size();) {
        qbc::Instruction in;
        if (!qbc::CodeDecoder::decode(code, pc, in).empty() || in.length == 0) return false;
        pc += in.length;
        ins.push_back(std::move(in));
    }
    for (size_t k = 0; k < ins.size(); k++) {
        const qbc::Instruction& in = ins[k];
        const OpcodeInfo& info = in.info();
        bool uses = false, isRead = false;
        if (in.opcode >= OP_getlocal0 && in.opcode <= OP_getlocal3) {
            uses = isRead = uint32_t(in.opcode - OP_getlocal0) == r;
        } else if (in.opcode >= OP_setlocal0 && in.opcode <= OP_setlocal3) {
            uses = uint32_t(in.opcode - OP_setlocal0) == r;
        } else {
            uses = (info.kind1 == OperandKind::REGISTER && in.op1 == r) ||
                   (info.kind2 == OperandKind::REGISTER && in.op2 == r);
            isRead = uses && in.opcode == OP_getlocal;
        }
        if (uses && !isRead) return false;
    }
    return true;
}

const uint8_t* MethodTranslator::restViewRead(const uint8_t* next) const {
    // After the read of the rest register: its length, or an element by a
    // local or a small constant, in the same block.
    const std::span<const uint8_t> code(code_, size_t(codeLength_));
    const int r = int(method_->paramCount()) + 1;
    qbc::Instruction in;
    auto at = [&](const uint8_t* pc) {
        return pc >= code_ && pc < code_ + codeLength_ && !driver_->isBlockStart(pc) &&
               qbc::CodeDecoder::decode(code, size_t(pc - code_), in).empty() && in.length != 0;
    };
    auto named = [&](const uint8_t* pc) {
        if (!at(pc) || in.opcode != OP_getproperty || in.op1 >= pool_->multinameOffsets.size()) return false;
        Multiname mn;
        pool_->decodeMultiname(pool_->multinameOffsets[in.op1], mn);
        return !mn.isRuntimeNamespace() && !mn.isAttribute() &&
               (mn.isRuntimeName() || (mn.getName() && mn.getName()->matchesLatin1("length", 6)));
    };
    if (!at(next)) return nullptr;
    if (in.opcode == OP_getproperty) return named(next) ? next : nullptr;
    const bool index =
        (in.opcode >= OP_getlocal0 && in.opcode <= OP_getlocal3 && in.opcode - OP_getlocal0 != r) ||
        (in.opcode == OP_getlocal && int(in.op1) != r) || in.opcode == OP_pushbyte ||
        in.opcode == OP_pushshort;
    if (!index) return nullptr;
    const uint8_t* const read = next + in.length;
    if (!named(read)) return nullptr;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[in.op1], mn);
    return mn.isRuntimeName() ? read : nullptr;
}

bool MethodTranslator::restViewAccess(uint32_t nameIndex, Traits* type) {
    // The rest values are read where they are while no Array of them was
    // made (by the caller or an earlier read that needed one); any other
    // read makes it first and takes the usual path.
    restViewPc_ = nullptr;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    const int objectAt = mn.isRuntimeName() ? sp_ - 1 : sp_;
    if (objectAt != restViewAt_) unsupported("unsupported rest read (stack)");
    const std::string object = var(objectAt, Kind::Object);
    const std::string make = "if (!" + object + ") " + var(deferredRest_, Kind::Object) + " = " + object +
                             " = aotRestArrayOf(env, restArgv, restArgc);";
    const Slot os = slots_[size_t(objectAt)];
    const bool array = os.kind == Kind::Object && os.type && os.type->builtinType == BUILTIN_array;
    if (!mn.isRuntimeName()) {
        if (array && kindOf(type) == Kind::Uint) {
            line("if (!" + object + ") " + var(sp_, Kind::Uint) + " = uint32_t(restArgc); else");
            if (!vectorLengthRead(nameIndex, type)) unsupported("unsupported rest read (length)");
            return true;
        }
        line(make);
        return false;
    }
    const Kind nk = slots_[size_t(sp_)].kind;
    if (!array || (nk != Kind::Int && nk != Kind::Uint)) {
        line(make);
        return false;
    }
    const std::string index = "uint32_t(" + var(sp_) + ")";
    line("if (!" + object + " && " + index + " < uint32_t(restArgc)) {");
    line("    " + var(objectAt, Kind::Atom) + " = restArgv[" + index + "];");
    line("} else {");
    line("    " + make);
    if (!indexAccess(false, nameIndex, type) || sp_ != objectAt || slots_[size_t(sp_)].kind != Kind::Atom)
        unsupported("unsupported rest read (element)");
    line("}");
    return true;
}

bool MethodTranslator::applyRestValues(MethodInfo* callee, uint32_t dispatchId, uint32_t argc,
                                       Traits* resultType) {
    // The values pending at the top of the stack, the receiver's apply of
    // Function, and a call beside it in this same block.
    if (restArrayLine_ < 0 || restArraySlot_ != sp_ || argc != 2 || !callee->has(MethodInfo::kNative) ||
        callee->pool() != method_->pool() || callee->index() < 0 || kindOf(resultType) != Kind::Atom)
        return false;
    Traits* const owner = callee->declaringTraits();
    if (!owner || owner->builtinType != BUILTIN_function) return false;
    // The names of apply and of call beside it in the same namespace, from
    // the type's own table.
    TraitsBindings* const tb = owner->getBindings();
    if (callee->paramCount() != 2 || !tb || dispatchId >= tb->methods.size() ||
        tb->methods[dispatchId] != callee)
        return false;
    const Namespace* ns = nullptr;
    for (const auto& item : tb->table)
        if (binding::kindOf(item.second.binding) == binding::kMethod &&
            binding::idOf(item.second.binding) == dispatchId && item.second.name &&
            item.second.name->matchesLatin1("apply", 5))
            ns = item.second.ns;
    MethodInfo* call = nullptr;
    uint32_t callId = 0;
    for (const auto& item : tb->table) {
        const uint32_t b = item.second.binding;
        if (!ns || item.second.ns != ns || !item.second.name || !item.second.name->matchesLatin1("call", 4) ||
            binding::kindOf(b) != binding::kMethod || binding::idOf(b) >= tb->methods.size())
            continue;
        MethodInfo* m = tb->methods[binding::idOf(b)];
        if (m && m->declaringTraits() == owner && m->pool() == callee->pool() && m->index() >= 0 &&
            m->has(MethodInfo::kNative) && m->has(MethodInfo::kNeedRest) &&
            !m->has(MethodInfo::kNeedArguments) && m->paramCount() == 1 &&
            kindOf(m->returnType(toplevel_)) == Kind::Atom &&
            kindOf(m->paramType(0, toplevel_)) == Kind::Atom) {
            call = m;
            callId = binding::idOf(b);
        }
    }
    const int recv = sp_ - 2;
    const Slot rs = slots_[size_t(recv)];
    const Slot ts = slots_[size_t(recv) + 1];
    if (!call || rs.kind != Kind::Object || kindOf(callee->paramType(0, toplevel_)) != Kind::Atom ||
        kindOf(callee->paramType(1, toplevel_)) != Kind::Atom)
        return false;
    lines_[size_t(restArrayLine_)].clear();
    restArrayLine_ = -1;
    const std::string array = var(deferredRest_, Kind::Object);
    const std::string thisArg = convert(var(recv + 1, ts.kind), ts.kind, Kind::Atom, ts.type, nullptr, false);
    const std::string result = var(recv, Kind::Atom);
    line("{");
    line("    ScriptObject* const self = " + var(recv, Kind::Object) + ";");
    line("    MethodEnv* const callee = aotVirtualMethodEnv(env, self, " + std::to_string(dispatchId) + ");");
    line("    const Atom thisArg = " + thisArg + ";");
    // Under the debugger the frame is apply's either way, as it was.
    line("    if (MethodEnv* const values = " + array +
         " ? nullptr : aotRestValuesCallee(self, callee, pool->methods[" + std::to_string(callee->index()) +
         "], " + std::to_string(callId) + "u, pool->methods[" + std::to_string(call->index()) + "])) {");
    line("        auto code = reinterpret_cast<Atom (*)(ScriptObject*, Atom, Atom*, int32_t, ScriptObject*, "
         "MethodEnv*)>(const_cast<void*>(aotMethodEntry(values, self)));");
    line("        " + result +
         " = aotDirectCall(callee, [&] { return code(self, thisArg, restArgv, restArgc, nullptr, "
         "values); });");
    line("    } else {");
    line("        if (!" + array + ") " + array + " = aotRestArrayOf(env, restArgv, restArgc);");
    line("        auto code = reinterpret_cast<Atom (*)(ScriptObject*, Atom, Atom, "
         "MethodEnv*)>(const_cast<void*>("
         "aotMethodEntry(callee, self)));");
    line("        " + result +
         " = aotDirectCall(callee, [&] { return code(self, thisArg, aotObjectToAtom(env, " + array +
         "), callee); });");
    line("    }");
    line("}");
    sp_ = recv;
    slots_[size_t(sp_)] = Slot{Kind::Atom, resultType};
    return true;
}

void MethodTranslator::callKnown(MethodInfo* callee, uint32_t dispatchId, uint32_t argc, Traits* resultType,
                                 bool interface, int64_t staticIndex) {
    if (const char* f = interface ? nullptr : inlineMathFunction(callee, argc, toplevel_);
        f && kindOf(resultType) == Kind::Number) {
        const std::string x = numberAt(sp_);
        sp_ -= 2;
        push(Kind::Number, resultType, std::string(f) + "(" + x + ")");
        return;
    }
    if (applyRestValues(callee, dispatchId, argc, resultType)) return;
    // Rest parameters and `arguments` take the rest triple: the extra
    // arguments (every argument for `arguments`) as an Array made here.
    const bool arguments = callee->has(MethodInfo::kNeedArguments);
    const bool rest = arguments || callee->has(MethodInfo::kNeedRest);
    const uint32_t paramCount = callee->paramCount();
    const uint32_t required = paramCount - callee->optionalCount();
    if (argc < required || (argc > paramCount && !rest))
        unsupported("unsupported instruction callmethod (argument count)");
    int64_t interfaceId = -1;
    if (interface) {
        interfaceId = context_ ? context_->interfaceIds.idOf(callee) : -1;
        if (interfaceId < 0) unsupported("unsupported instruction callinterface (no interface method id)");
    }
    const int recv = sp_ - int(argc);
    const Slot rs = slots_[size_t(recv)];
    // The callee's receiver form is its declaring type's.
    Traits* owner = callee->declaringTraits();
    const Kind ck = owner && owner->positionKind() == Traits::kInstance ? kindOf(owner) : Kind::Object;
    const std::string receiver = convert(var(recv, rs.kind), rs.kind, ck, rs.type, nullptr, false);
    if (interface && ck != Kind::Object) unsupported("unsupported instruction callinterface (receiver)");
    // The callee's compiled form: receiver, parameters, [rest triple,] env.
    std::string fn = std::string(cType(kindOf(resultType))) + " (*)(" + cType(ck);
    std::string args = "self";
    const uint32_t given = std::min(argc, paramCount);
    for (uint32_t i = 1; i <= given; i++) {
        Traits* pt = callee->paramType(i - 1, toplevel_);
        const Kind pk = kindOf(pt);
        fn += std::string(", ") + cType(pk);
        const Slot& s = slots_[size_t(recv) + i];
        args += ", " + convert(var(recv + int(i), s.kind), s.kind, pk, s.type, pt, false);
    }
    // Omitted optional parameters: the defaults of the method reached.
    for (uint32_t i = argc + 1; i <= paramCount; i++) {
        Traits* pt = callee->paramType(i - 1, toplevel_);
        const Kind pk = kindOf(pt);
        fn += std::string(", ") + cType(pk);
        args += ", " + optionalArgument(callee, i - 1 - required, pk, pt);
    }
    if (rest) fn += ", Atom*, int32_t, ScriptObject*";
    fn += ", MethodEnv*)";
    const Kind resultKind = kindOf(resultType);
    line("{");
    line(std::string("    ") + cType(ck) + " const self = " + receiver + ";");
    // A method calling itself on a receiver whose table holds this very
    // environment at the dispatch id (recursion through the same object, or
    // another of the same class that does not override it): the callee is
    // the caller's environment and its entry this function, so the call is
    // a direct one, without the lookup, the site record or an indirect jump.
    // Any other receiver, null included, takes the path below.
    const bool selfCall = callee == method_ && staticIndex < 0 && !interface && !rest && ck == Kind::Object;
    // The callee's environment being the caller's, so is its definition
    // cache: the globals the caller's definition locals hold are handed on
    // (the markers become the body function's name and those locals once
    // the method is done), sparing the callee their lookups.
    if (selfCall) {
        selfCalls_ = true;
        line("    if (self && self->vtable()->methodAt(" + std::to_string(dispatchId) +
             ") == env) [[likely]] {");
        line("        MethodEnv* const callee = env;");
        line("        " + var(recv, resultKind) + " = aotDirectCall(callee, [&] { return " + kSelfCallee +
             "(" + args + ", callee" + kSelfDefinitions + "); });");
        line("    } else {");
    }
    // The callee's environment: through the class's interface lookup, or
    // the receiver's table by dispatch id; then its entry for the receiver.
    if (staticIndex >= 0) {
        line(std::string("    ") + (isPointer(ck)      ? "aotCheckNotNull(env, self);"
                                    : ck == Kind::Atom ? "aotCheckAtomNotNull(env, self);"
                                                       : ""));
        line("    MethodEnv* callee = aotMethodEnvAt(env, env->abcEnv(), " + std::to_string(staticIndex) +
             "u);");
        line("    auto code = reinterpret_cast<" + fn + ">(const_cast<void*>(aotMethodEntryForAtom(callee, " +
             box("self", ck) + ")));");
    } else if (ck == Kind::Object && context_ && interface) {
        // The site's record: a receiver with a method table the site saw
        // calls the entry found then, the record's own first, then its
        // further entries; any other takes the interface lookup, which
        // records what it finds. A class method's site needs none: its
        // receiver's table holds the environment at the dispatch id, and
        // reading it there and its entry costs less than the record's tests.
        const std::string site = std::to_string(context_->callSites++) + "u";
        const std::string lookup = "aotInterfaceMethodEnv(env, " + std::to_string(interfaceId) + "u, self)";
        line("    CallSiteRecord* const site = aotCallSite(pool, " + site + ");");
        line("    MethodEnv* callee;");
        line("    " + fn.substr(0, fn.find(" (*)(")) + " (*code)(" + fn.substr(fn.find(" (*)(") + 5) + ";");
        line("    if (self && site && self->vtable() == site->vtable.get()) [[likely]] {");
        line("        callee = site->callee;");
        line("        code = reinterpret_cast<" + fn + ">(const_cast<void*>(site->code));");
        line("    } else if (const CallSitePolyEntry* const entry = aotPolySiteEntry(site, self)) {");
        line("        callee = entry->callee;");
        line("        code = reinterpret_cast<" + fn + ">(const_cast<void*>(entry->code));");
        line("    } else {");
        line("        callee = " + lookup + ";");
        line("        code = reinterpret_cast<" + fn + ">(const_cast<void*>(aotMethodEntry(callee, self)));");
        line("        if (aotCallSiteMayChange(site))");
        line("            aotRecordDispatchSite(pool, " + site +
             ", self, callee, reinterpret_cast<const void*>(code));");
        line("    }");
    } else if (interface) {
        line("    MethodEnv* callee = aotInterfaceMethodEnv(env, " + std::to_string(interfaceId) +
             "u, self);");
        line("    auto code = reinterpret_cast<" + fn +
             ">(const_cast<void*>(aotMethodEntry(callee, self)));");
    } else if (ck == Kind::Object) {
        line("    MethodEnv* callee = aotVirtualMethodEnv(env, self, " + std::to_string(dispatchId) + ");");
        line("    auto code = reinterpret_cast<" + fn +
             ">(const_cast<void*>(aotMethodEntry(callee, self)));");
    } else {
        line("    const Atom selfAtom = " + box("self", ck) + ";");
        line("    MethodEnv* callee = aotVirtualMethodEnvOfAtom(env, selfAtom, " +
             std::to_string(dispatchId) + ");");
        line("    auto code = reinterpret_cast<" + fn +
             ">(const_cast<void*>(aotMethodEntryForAtom(callee, selfAtom)));");
    }
    if (rest && !arguments && callee->has(MethodInfo::kNative)) {
        // A native takes its rest values from here, without an Array: its
        // thunk makes one only when its C++ half reads it.
        const int first = recv + 1 + int(paramCount);
        const int count = std::max(0, int(argc) - int(paramCount));
        std::string list;
        for (int i = 0; i < count; i++) list += std::string(i ? ", " : "") + atomAt(first + i);
        if (count) line("    Atom restValues[] = {" + list + "};");
        args += count ? ", restValues, " + std::to_string(count) + ", nullptr" : ", nullptr, 0, nullptr";
    } else if (rest) {
        const int first = arguments ? recv + 1 : recv + 1 + int(paramCount);
        const int count = arguments ? int(argc) : std::max(0, int(argc) - int(paramCount));
        bool typed;
        const std::string list = valueList(first, count, typed);
        line(std::string("    ScriptObject* const restArray = aotNewArray") + (typed ? "Typed" : "") +
             "(env, " + list + ");");
        if (arguments) line("    aotSetArgumentsCallee(callee, restArray, " + box("self", ck) + ");");
        args += ", aotRestArgAtoms(env, restArray), int32_t(aotRestArgCount(env, restArray)), restArray";
    }
    sp_ = recv - 1;
    sp_++;
    slots_[size_t(sp_)] = Slot{resultKind, resultType};
    // The callee reached at its compiled-form entry (a method, a getter or a
    // setter, compiled or native) keeps, under the debugger, the call-stack
    // entry its typed entry gives it on the generic path: its line in stack
    // traces, its entry and its invocation count.
    line("    " + var(sp_, resultKind) + " = aotDirectCall(callee, [&] { return code(" + args +
         ", callee); });");
    if (selfCall) line("    }");
    line("}");
}

void MethodTranslator::handleOpPlain(FrameState*, const uint8_t* pc, uint8_t op, Traits* type) {
    layoutRunGate(op);
    const uint8_t* p = pc + 1;
    switch (op) {
    case OP_newactivation:
        push(Kind::Object, type, "aotNewActivation(env)");
        return;
    case OP_newobject:
    case OP_newarray: {
        // Name/value pairs, or the elements, as atoms in stack order.
        const int n = int(readU30(p)) * (op == OP_newobject ? 2 : 1);
        const int first = sp_ - n + 1;
        const size_t from = lines_.size();
        line("{");
        bool typed;
        const std::string args = valueList(first, n, typed);
        sp_ = first - 1;
        sp_++;
        std::vector<PassedValue> values;
        if (op == OP_newarray)
            for (int k = 0; k < n; k++) values.push_back({var(first + k), slots_[size_t(first + k)]});
        slots_[size_t(sp_)] = Slot{Kind::Object, type};
        line("    " + var(sp_) + " = " + (op == OP_newobject ? "aotNewObject" : "aotNewArray") +
             (typed ? "Typed" : "") + "(env, " + args + ");");
        line("}");
        if (op == OP_newarray) {
            arrayLiteralSlot_ = sp_;
            arrayLiteralFrom_ = from;
            arrayLiteralTo_ = lines_.size();
            arrayLiteralCallPc_ = p;
            arrayLiteralValues_ = std::move(values);
        }
        return;
    }
    case OP_newcatch: {
        // The catch block's scope: a plain Object for an unnamed handler,
        // else an object with the catch variable's one slot.
        const uint32_t k = readU30(p);
        uint32_t nameIndex = 0, position = 0;
        catchName(k, nameIndex, position);
        // The position as the loaded block has it: the stripped block keeps
        // this body (the bytes of a body record do not change), but not at
        // the same place, so the offset is taken from where its body starts.
        const uint32_t offset = position - method_->bodyPosition();
        push(Kind::Object, type,
             "aotNewCatchScope(env, " + std::to_string(nameIndex) + "u, env->method()->bodyPosition() + " +
                 std::to_string(offset) + "u)");
        return;
    }
    case OP_hasnext2: {
        // The object and index registers advance together.
        const int objectReg = int(readU30(p));
        const int indexReg = int(readU30(p));
        const std::string object = atomAt(objectReg);
        const std::string index =
            convert(var(indexReg), slots_[size_t(indexReg)].kind, Kind::Int, nullptr, nullptr, false);
        line("{");
        line("    Atom object = " + object + ";");
        line("    int32_t index = " + index + ";");
        sp_++;
        slots_[size_t(sp_)] = Slot{Kind::Boolean, type};
        line("    " + var(sp_) + " = aotHasNext2(env, object, index, &index, &object);");
        slots_[size_t(objectReg)] = Slot{Kind::Atom, nullptr};
        line("    " + var(objectReg) + " = object;");
        slots_[size_t(indexReg)] = Slot{Kind::Int, slots_[size_t(indexReg)].type};
        line("    " + var(indexReg) + " = index;");
        line("}");
        return;
    }
    case OP_checkfilter: {
        // Only XML and XMLList values take a filter; the value stays.
        line("{");
        line("    const Atom value = " + atomAt(sp_) + ";");
        line("    const uint32_t code = atomIsObject(value) && !atomIsNull(value) ? "
             "static_cast<ScriptObject*>(atomPtr(value))->builtinTypeCode() : 0u;");
        line("    if (code != BUILTIN_xml && code != BUILTIN_xmlList)");
        line("        env->toplevel()->raiseTypeError1(kFilterNotSupportedError, "
             "core->typeDisplayName(env->toplevel()->traitsOfAtom(value)));");
        line("}");
        return;
    }
    case OP_istypelate:
    case OP_astypelate: {
        // The class operand is a value: TypeError for one that is no class.
        const std::string cls = atomAt(sp_--);
        const std::string value = atomAt(sp_--);
        if (op == OP_istypelate)
            push(Kind::Boolean, nullptr, "aotIsTypeLate(env, " + value + ", " + cls + ")");
        else
            push(Kind::Atom, nullptr, "aotAsTypeToAtom(env, " + value + ", " + cls + ")");
        return;
    }
    case OP_nextname:
    case OP_nextvalue: {
        const std::string index = pop(Kind::Int);
        const std::string object = atomAt(sp_--);
        push(Kind::Atom, nullptr,
             std::string(op == OP_nextname ? "aotNextName" : "aotNextValue") + "(env, " + object + ", " +
                 index + ")");
        return;
    }
    case OP_deleteproperty:
    case OP_getdescendants: {
        // A name known here, or a runtime name from the stack.
        const uint32_t index = readU30(p);
        bool rtNs, rtName;
        if (runtimeParts(index, rtNs, rtName) < 0) break;
        if (op == OP_deleteproperty && rtName && !rtNs) {
            // An object as name on an object: through the by-value entry
            // point (a dictionary keys by the object itself); the rest as a
            // name.
            const std::string name = atomAt(sp_--);
            const std::string object = atomAt(sp_--);
            line("{");
            line("    Multiname mn;");
            line("    " + multinameConst(index));
            line("    const Atom object = " + object + ";");
            line("    const Atom name = " + name + ";");
            sp_++;
            slots_[size_t(sp_)] = Slot{Kind::Boolean, nullptr};
            line("    if (atomIsObject(name) && !atomIsNull(name) && atomIsObject(object) && "
                 "!atomIsNull(object)) {");
            line("        " + var(sp_) +
                 " = aotDeletePropertyByAtomName(env, &mn, static_cast<ScriptObject*>(atomPtr(object)), "
                 "name);");
            line("    } else {");
            line("        env->toplevel()->bindLateBoundName(name, &mn);");
            line("        " + var(sp_) +
                 " = int32_t(env->toplevel()->deletePropertyByMultiname(object, mn, "
                 "env->toplevel()->vtableOf(object)));");
            line("    }");
            line("}");
            return;
        }
        const std::string bind = popRuntimeParts(rtNs, rtName);
        const std::string object = atomAt(sp_--);
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(index));
        lines(bind);
        line("    const Atom object = " + object + ";");
        sp_++;
        if (op == OP_deleteproperty) {
            slots_[size_t(sp_)] = Slot{Kind::Boolean, nullptr};
            line("    " + var(sp_) +
                 " = int32_t(env->toplevel()->deletePropertyByMultiname(object, mn, "
                 "env->toplevel()->vtableOf(object)));");
        } else {
            // Only objects answer descendants; null and undefined are the
            // helper's null receiver.
            line("    if (!atomIsObject(object) && object > undefinedAtom)");
            line("        env->toplevel()->raiseTypeError1(kDescendantsNotSupportedError, "
                 "core->typeDisplayName(env->toplevel()->traitsOfAtom(object)));");
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) +
                 " = aotGetDescendants(env, atomIsObject(object) && !atomIsNull(object) ? "
                 "static_cast<ScriptObject*>(atomPtr(object)) : nullptr, &mn);");
        }
        line("}");
        return;
    }
    case OP_hasnext: {
        // The next index of a for-in over the object, 0 at the end.
        const std::string index = pop(Kind::Int);
        const std::string object = atomAt(sp_--);
        push(Kind::Int, nullptr, "env->hasNext(" + object + ", " + index + ")");
        return;
    }
    case OP_dxns:
    case OP_dxnslate: {
        // The method's default XML namespace, kept in its call frame.
        std::string ns;
        if (op == OP_dxns)
            ns = "core->newNamespace(aotPoolString(env, " + std::to_string(readU30(p)) +
                 "u), Namespace::kPublic)";
        else
            ns = "core->namespaceFromAtom(" + atomAt(sp_--) + ", Namespace::kPublic)";
        line("callFrame.dxns = " + ns + ";");
        line("callFrame.word |= ScriptCallFrame::kHasDxnsBit;");
        return;
    }
    case OP_li8:
    case OP_lix8:
    case OP_li16:
    case OP_lix16:
    case OP_li32:
    case OP_lf32:
    case OP_lf64: {
        // Domain memory: little-endian values at a byte address (RangeError
        // outside the domain's range).
        const char* fn = op == OP_li8     ? "domainLoadUint8"
                         : op == OP_lix8  ? "domainLoadInt8"
                         : op == OP_li16  ? "domainLoadUint16"
                         : op == OP_lix16 ? "domainLoadInt16"
                         : op == OP_li32  ? "domainLoadInt32"
                         : op == OP_lf32  ? "domainLoadFloat32"
                                          : "domainLoadFloat64";
        const std::string address = pop(Kind::Int);
        push(op == OP_lf32 || op == OP_lf64 ? Kind::Number : Kind::Int, nullptr,
             std::string(fn) + "(env, uint32_t(" + address + "))");
        return;
    }
    case OP_si8:
    case OP_si16:
    case OP_si32:
    case OP_sf32:
    case OP_sf64: {
        const char* fn = op == OP_si8    ? "domainStoreInt8"
                         : op == OP_si16 ? "domainStoreInt16"
                         : op == OP_si32 ? "domainStoreInt32"
                         : op == OP_sf32 ? "domainStoreFloat32"
                                         : "domainStoreFloat64";
        const std::string address = pop(Kind::Int);
        const std::string value = pop(op == OP_sf32 || op == OP_sf64 ? Kind::Number : Kind::Int);
        line(std::string(fn) + "(env, uint32_t(" + address + "), " + value + ");");
        return;
    }
    case OP_sxi1:
    case OP_sxi8:
    case OP_sxi16: {
        const std::string v = pop(Kind::Int);
        push(Kind::Int, nullptr,
             op == OP_sxi1   ? "-(" + v + " & 1)"
             : op == OP_sxi8 ? "int32_t(int8_t(" + v + "))"
                             : "int32_t(int16_t(" + v + "))");
        return;
    }
    case OP_applytype: {
        // A parameterised type (Vector.<T>) applied to its arguments.
        const int n = int(readU30(p));
        const int first = sp_ - n + 1;
        const std::string factory = atomAt(first - 1);
        line("{");
        line("    const Atom factory = " + factory + ";");
        bool typed;
        const std::string args = valueList(first, n, typed);
        if (typed) unsupported("unsupported instruction applytype (argument count)");
        sp_ = first - 2;
        sp_++;
        slots_[size_t(sp_)] = Slot{Kind::Object, nullptr};
        line("    " + var(sp_) +
             " = aotApplyType(env, atomIsObject(factory) && !atomIsNull(factory) ? "
             "static_cast<ScriptObject*>(atomPtr(factory)) : nullptr, " +
             args + ");");
        line("}");
        return;
    }
    case OP_nop:
    case OP_label:
    case OP_convert_o:
        return;
    case OP_debugline:
        // The method's position: the first file and line its body names.
        if (sourceLine_ < 0) sourceLine_ = int64_t(readU30(p));
        return;
    case OP_debugfile: {
        const uint32_t i = readU30(p);
        if (sourceFile_.empty()) sourceFile_ = PoolObject::textOf(pool_->stringAt(i));
        return;
    }
    case OP_debug:
        return;
    case OP_pushnull:
        push(Kind::Atom, type, "nullObjectAtom");
        return;
    case OP_pushundefined:
        push(Kind::Atom, type, "undefinedAtom");
        return;
    case OP_pushbyte:
        push(Kind::Int, type, intLiteral(int8_t(pc[1])));
        return;
    case OP_pushshort:
        push(Kind::Int, type, intLiteral(int16_t(readU30(p))));
        return;
    case OP_pushint:
        push(Kind::Int, type, intLiteral(pool_->ints[readU30(p)]));
        return;
    case OP_pushuint:
        push(Kind::Uint, type, "uint32_t(" + std::to_string(pool_->uints[readU30(p)]) + "u)");
        return;
    case OP_pushdouble:
        push(Kind::Number, type, doubleLiteral(pool_->doubles[readU30(p)]));
        return;
    case OP_pushnan:
        push(Kind::Number, type, "aotVmNaN()");
        return;
    case OP_pushtrue:
        push(Kind::Boolean, type, "1");
        return;
    case OP_pushfalse:
        push(Kind::Boolean, type, "0");
        return;
    case OP_pushstring:
        push(Kind::String, type, "pool->stringAt(" + std::to_string(readU30(p)) + ")");
        return;
    case OP_pushnamespace:
        push(Kind::Namespace, type, "pool->namespaces[" + std::to_string(readU30(p)) + "]");
        return;
    case OP_pop:
        sp_--;
        return;
    case OP_dup: {
        const Slot t = slots_[size_t(sp_)];
        push(t.kind, t.type, var(sp_, t.kind));
        return;
    }
    case OP_swap: {
        const Slot a = slots_[size_t(sp_ - 1)], b = slots_[size_t(sp_)];
        line(std::string("{ ") + cType(a.kind) + " const t = " + var(sp_ - 1, a.kind) + "; " +
             var(sp_ - 1, b.kind) + " = " + var(sp_, b.kind) + "; " + var(sp_, a.kind) + " = t; }");
        slots_[size_t(sp_ - 1)] = b;
        slots_[size_t(sp_)] = a;
        return;
    }
    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3: {
        const int r = op == OP_getlocal ? int(readU30(p)) : op - OP_getlocal0;
        const Slot s = slots_[size_t(r)];
        if (r == deferredRest_) {
            // Its length or an element read next: from the values while
            // there is no Array (restViewAccess).
            if (const uint8_t* const read = restViewRead(p)) {
                push(s.kind, s.type, var(r, s.kind));
                restViewPc_ = read;
                restViewAt_ = sp_;
                return;
            }
            // The Array is made here unless the call after this read takes
            // the values themselves (applyRestValues empties the line).
            const std::string array = var(r, Kind::Object);
            restArrayLine_ = int64_t(lines_.size());
            line("if (!" + array + ") " + array + " = aotRestArrayOf(env, restArgv, restArgc);");
            push(s.kind, s.type, var(r, s.kind));
            restArraySlot_ = sp_;
            restCoercePc_ = *p == OP_coerce_a ? p : nullptr;
            restCallPc_ = restCoercePc_ ? p + 1 : p;
            return;
        }
        push(s.kind, s.type, var(r, s.kind));
        return;
    }
    case OP_setlocal:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3: {
        const int r = op == OP_setlocal ? int(readU30(p)) : op - OP_setlocal0;
        const Slot s = slots_[size_t(sp_)];
        line(var(r, s.kind) + " = " + var(sp_, s.kind) + ";");
        slots_[size_t(r)] = s;
        sp_--;
        return;
    }
    case OP_kill: {
        const int r = int(readU30(p));
        line(var(r, Kind::Atom) + " = undefinedAtom;");
        slots_[size_t(r)] = Slot{Kind::Atom, nullptr};
        return;
    }
    case OP_inclocal:
    case OP_declocal: {
        const int r = int(readU30(p));
        line(var(r, Kind::Number) + (op == OP_inclocal ? " += 1.0;" : " -= 1.0;"));
        return;
    }
    case OP_inclocal_i:
    case OP_declocal_i: {
        const int r = int(readU30(p));
        const std::string v = var(r, Kind::Int);
        line(v + " = int32_t(uint32_t(" + v + (op == OP_inclocal_i ? ") + 1u);" : ") - 1u);"));
        return;
    }
    case OP_add: {
        const Slot a = slots_[size_t(sp_ - 1)], b = slots_[size_t(sp_)];
        if (intArithmetic(pc, op)) return;
        if (isNumeric(a.kind) && isNumeric(b.kind)) {
            const std::string e = numberAt(sp_ - 1) + " + " + numberAt(sp_);
            sp_ -= 2;
            push(Kind::Number, type, e);
            return;
        }
        // A String on either side: the value functions of the + operator;
        // anything else through the core's + on tagged values.
        std::string e;
        if (a.kind == Kind::String) {
            switch (b.kind) {
            case Kind::String:
                e = "aotAddStringString";
                break;
            case Kind::Atom:
                e = "aotAddStringAtom";
                break;
            case Kind::Number:
                e = "aotAddStringNumber";
                break;
            case Kind::Int:
                e = "aotAddStringInt";
                break;
            case Kind::Uint:
                e = "aotAddStringUint";
                break;
            case Kind::Boolean:
                e = "aotAddStringBoolean";
                break;
            default:
                break;
            }
        } else if (a.kind == Kind::Atom && b.kind == Kind::String) {
            e = "aotAddAtomString";
        }
        if (!e.empty()) {
            e += "(env, " + var(sp_ - 1) + ", " + var(sp_) + ")";
            sp_ -= 2;
            push(Kind::String, nullptr, e);
            return;
        }
        if (addInRun_ >= 0 && addInRun_ == activeRun_ && !layoutRuns_[size_t(addInRun_)].proofs.empty()) {
            e = "aotAddAtomsInRun(core, " + atomAt(sp_ - 1) + ", " + atomAt(sp_);
            for (size_t k = 0; k < layoutRuns_[size_t(addInRun_)].proofs.size(); k++)
                e += ", " + runLocal(addInRun_, k, "o");
            e += ")";
        } else {
            e = "aotAddAtoms(core, " + atomAt(sp_ - 1) + ", " + atomAt(sp_) + ")";
        }
        addInRun_ = -1;
        // A number and an untyped value whose sum is converted to Number at
        // once (sum += a[i] on a Number): added as doubles when the value
        // is a number, so that the sum is never boxed.
        const bool numberAtom = isNumeric(a.kind) && b.kind == Kind::Atom;
        const bool atomNumber = a.kind == Kind::Atom && isNumeric(b.kind);
        const uint8_t next = pc[1];
        if ((numberAtom || atomNumber) && (next == OP_convert_d || next == OP_coerce_d) &&
            !driver_->isBlockStart(pc + 1)) {
            const std::string n = numberAt(numberAtom ? sp_ - 1 : sp_), v = var(numberAtom ? sp_ : sp_ - 1);
            const std::string lhs = numberAtom ? n + " + " : "", rhs = numberAtom ? "" : " + " + n;
            const std::string sum = "(atomIsIntptr(" + v + ") ? " + lhs + "double(atomGetInt(" + v + "))" +
                                    rhs + " : atomIsDouble(" + v + ") ? " + lhs + "atomGetDouble(" + v + ")" +
                                    rhs + " : aotAtomToNumber(env, " + e + "))";
            sp_ -= 2;
            push(Kind::Number, nullptr, sum);
            fusedNumber_ = true;
            return;
        }
        sp_ -= 2;
        push(Kind::Atom, nullptr, e);
        return;
    }
    case OP_subtract:
    case OP_multiply:
        if (intArithmetic(pc, op)) return;
        if (op == OP_multiply) keepIntProduct(pc);
        binaryNumeric(op);
        return;
    case OP_divide:
    case OP_modulo:
        binaryNumeric(op);
        return;
    case OP_negate: {
        const std::string v = var(sp_);
        sp_--;
        push(Kind::Number, type, "-" + v);
        return;
    }
    case OP_increment:
    case OP_decrement: {
        if (intArithmetic(pc, op)) return;
        const std::string v = var(sp_);
        sp_--;
        push(Kind::Number, type, v + (op == OP_increment ? " + 1.0" : " - 1.0"));
        return;
    }
    case OP_increment_i:
    case OP_decrement_i:
    case OP_negate_i:
    case OP_bitnot: {
        const std::string v = var(sp_);
        sp_--;
        const std::string e = op == OP_increment_i   ? "int32_t(uint32_t(" + v + ") + 1u)"
                              : op == OP_decrement_i ? "int32_t(uint32_t(" + v + ") - 1u)"
                              : op == OP_negate_i    ? "int32_t(0u - uint32_t(" + v + "))"
                                                     : "~" + v;
        push(Kind::Int, nullptr, e);
        return;
    }
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_lshift:
    case OP_rshift:
    case OP_urshift: {
        const std::string b = var(sp_), a = var(sp_ - 1);
        sp_ -= 2;
        switch (op) {
        case OP_add_i:
            push(Kind::Int, nullptr, "int32_t(uint32_t(" + a + ") + uint32_t(" + b + "))");
            break;
        case OP_subtract_i:
            push(Kind::Int, nullptr, "int32_t(uint32_t(" + a + ") - uint32_t(" + b + "))");
            break;
        case OP_multiply_i:
            push(Kind::Int, nullptr, "int32_t(uint32_t(" + a + ") * uint32_t(" + b + "))");
            break;
        case OP_bitand:
            push(Kind::Int, nullptr, a + " & " + b);
            break;
        case OP_bitor:
            push(Kind::Int, nullptr, a + " | " + b);
            break;
        case OP_bitxor:
            push(Kind::Int, nullptr, a + " ^ " + b);
            break;
        case OP_lshift:
            push(Kind::Int, nullptr, "int32_t(uint32_t(" + a + ") << (" + b + " & 31))");
            break;
        case OP_rshift:
            push(Kind::Int, nullptr, a + " >> (" + b + " & 31)");
            break;
        default:
            push(Kind::Uint, nullptr, "uint32_t(" + a + ") >> (" + b + " & 31)");
            break;
        }
        return;
    }
    case OP_not: {
        const std::string v = var(sp_);
        sp_--;
        push(Kind::Boolean, type, "int32_t(" + v + " == 0)");
        return;
    }
    case OP_equals:
    case OP_strictequals:
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals: {
        const std::string e = "int32_t" + comparison(op, sp_ - 1, sp_);
        sp_ -= 2;
        push(Kind::Boolean, nullptr, e);
        return;
    }
    case OP_in: {
        // Through the site's cache of plain Objects' own properties.
        const std::string b = atomAt(sp_), a = atomAt(sp_ - 1);
        sp_ -= 2;
        push(Kind::Boolean, nullptr, "aotInCached(env, " + a + ", " + b + ", " + nameCache() + ")");
        return;
    }
    case OP_instanceof: {
        const std::string b = atomAt(sp_), a = atomAt(sp_ - 1);
        sp_ -= 2;
        push(Kind::Boolean, nullptr,
             "int32_t(env->toplevel()->isInstanceOf(" + a + ", " + b + ") == trueAtom)");
        return;
    }
    case OP_typeof: {
        const std::string a = atomAt(sp_);
        sp_--;
        push(Kind::String, nullptr, "aotTypeOf(env, " + a + ")");
        return;
    }
    case OP_istype:
    case OP_astype: {
        // Objects by their type's chain, other values by the builtin type's
        // membership rules.
        const std::string a = atomAt(sp_);
        const std::string t = typeRef(type);
        line("{");
        line("    const Atom value = " + a + ";");
        line("    const bool is = atomIsObject(value) ? core->isAtomOfType(value, " + t +
             ") : core->isAtomOfBuiltinType(value, " + t + "->builtinType);");
        Traits* r = op == OP_istype ? nullptr : Traits::isMachineType(type) ? nullptr : type;
        const Kind k = op == OP_istype ? Kind::Boolean : kindOf(r);
        slots_[size_t(sp_)] = Slot{k, r};
        if (op == OP_istype)
            line("    " + var(sp_) + " = int32_t(is);");
        else
            line("    " + var(sp_) + " = " +
                 convert("(is ? value : nullObjectAtom)", Kind::Atom, k, nullptr, r, false) + ";");
        line("}");
        return;
    }
    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr: {
        const Slot s = slots_[size_t(sp_)];
        const std::string a = atomAt(sp_);
        sp_--;
        if (op == OP_convert_s)
            push(Kind::String, nullptr,
                 s.kind == Kind::String ? "(" + var(sp_ + 1, s.kind) + " ? " + var(sp_ + 1, s.kind) +
                                              " : aotAtomToStringConvert(env, " + a + "))"
                                        : "aotAtomToStringConvert(env, " + a + ")");
        else if (op == OP_esc_xelem)
            push(Kind::String, nullptr, "core->atomToStringXmlAware(" + a + ")");
        else
            push(Kind::String, nullptr, "core->escapeAttributeValue(" + a + ")");
        return;
    }
    case OP_convert_i:
    case OP_coerce_i:
    case OP_convert_u:
    case OP_coerce_u:
    case OP_convert_d:
    case OP_coerce_d:
    case OP_convert_b:
    case OP_coerce_b:
    case OP_coerce_s:
    case OP_coerce_o:
    case OP_coerce:
    case OP_coerce_a: {
        const Slot s = slots_[size_t(sp_)];
        const Kind to = kindOf(type);
        // An int made a Number only to be stepped and made an int again
        // (i++ on an int): stays an int for the step.
        if ((op == OP_convert_d || op == OP_coerce_d) && s.kind == Kind::Int &&
            (pc[1] == OP_increment || pc[1] == OP_decrement) &&
            (pc[2] == OP_convert_i || pc[2] == OP_coerce_i || pc[2] == OP_convert_u ||
             pc[2] == OP_coerce_u) &&
            !driver_->isBlockStart(pc + 1) && !driver_->isBlockStart(pc + 2)) {
            fusedInt_ = true;
            return;
        }
        // A number boxed only to reach a merge keeps its form: the edge into
        // the block boxes it, or converts it as the block would.
        if (op == OP_coerce_a && isNumeric(s.kind) && driver_->isBlockStart(pc + 1)) {
            numberToMerge_ = true;
            return;
        }
        const std::string e =
            op == OP_coerce_a && s.kind == Kind::Number ? atomAt(sp_) : coerced(sp_, to, type);
        sp_--;
        push(to, type, e);
        return;
    }
    case OP_throw:
        line("aotThrow(env, " + atomAt(sp_) + ");");
        return;
    case OP_returnvoid:
        returnWith(returnKind_ == Kind::Atom
                       ? std::string("undefinedAtom")
                       : convert("undefinedAtom", Kind::Atom, returnKind_, nullptr, returnType_, true));
        return;
    case OP_returnvalue: {
        const Slot s = slots_[size_t(sp_)];
        if (context_) {
            const FunctionGuess* g = guessedFunction(sp_);
            FunctionGuess none;
            none.mixed = true;
            context_->returnedFunctions[method_].meet(g ? *g : none);
        }
        if (s.kind == Kind::Number && returnKind_ == Kind::Atom) {
            returnWith(atomAt(sp_));
            return;
        }
        returnWith(convert(var(sp_, s.kind), s.kind, returnKind_, s.type, returnType_, false));
        return;
    }
    case OP_popscope:
        scopeDepth_--;
        return;
    case OP_getglobalscope:
        pushGlobalScope();
        // The global object: one object for as long as the method runs.
        pendingScope_ = {sp_, kGlobalScopeEntry};
        return;
    case OP_lookupswitch: {
        const int32_t defaultOffset = readS24(pc + 1);
        const uint8_t* q = pc + 4;
        const uint32_t cases = readU30(q) + 1;
        const std::string v = var(sp_, Kind::Int);
        sp_--;
        line("switch (" + v + ") {");
        auto arm = [&](const std::string& head, int32_t offset) {
            line(head);
            const size_t at = lines_.size();
            if (offset <= 0) pollInterrupt();
            transitionTo(pc + offset);
            line(gotoLabel(offsetOf(pc + offset)));
            for (size_t i = at; i < lines_.size(); i++) lines_[i] = "    " + lines_[i];
        };
        for (uint32_t i = 0; i < cases; i++) arm("case " + std::to_string(i) + ":", readS24(q + 3 * i));
        arm("default:", defaultOffset);
        line("}");
        return;
    }
    case OP_getslot:
    case OP_setslot: {
        const uint32_t slot = readU30(p) - 1;
        if (op == OP_getslot) {
            handleOpWithIndex(nullptr, pc, OP_getslot, slot, nullptr);
        } else {
            handleOpWithTwoOperands(nullptr, pc, OP_setslot, slot, uint32_t(sp_ - 1), nullptr);
        }
        return;
    }
    default:
        break;
    }
    unsupported(std::string("unsupported instruction ") + opcodeName(op));
}

void MethodTranslator::pushGlobalScope() {
    // The outermost captured scope, else this method's first scope value.
    auto* verifier = static_cast<Verifier*>(driver_);
    ScopeTypeChain* chain = verifier->declaringScope();
    if (chain && chain->size() > 0) {
        Traits* t = chain->scopeTraitsAt(0);
        push(kindOf(t), t, convert("env->scope()->scopeAt(0)", Kind::Atom, kindOf(t), nullptr, t, false));
    } else {
        const Slot s = slots_[size_t(scopeBase_)];
        push(s.kind, s.type, var(scopeBase_, s.kind));
    }
}

void MethodTranslator::catchName(uint32_t handler, uint32_t& nameIndex, uint32_t& position) {
    // The exception table follows the code in the body; the catch type's
    // position in the block names the handler's scope type at run time.
    const ScriptBuffer& buf = pool_->buffer();
    const uint8_t* p = buf.data + method_->bodyPosition();
    const uint8_t* const end = buf.data + buf.size;
    auto u30 = [&] {
        if (p >= end) unsupported("unsupported instruction newcatch (exception table)");
        return readU30(p);
    };
    for (int i = 0; i < 4; i++) u30(); // stack, locals, scope depths
    const uint32_t length = u30();
    if (length > uint32_t(end - p)) unsupported("unsupported instruction newcatch (exception table)");
    p += length;
    const uint32_t count = u30();
    if (handler >= count) unsupported("unsupported instruction newcatch (exception table)");
    for (uint32_t i = 0; i <= handler; i++) {
        u30();
        u30();
        u30();
        position = uint32_t(p - buf.data);
        u30();
        nameIndex = u30();
    }
}

std::string MethodTranslator::scopeArguments(const FrameState* state, int count) {
    const int n = count < 0 ? scopeDepth_ : count;
    if (n == 0) return "nullptr, 0, 0, nullptr";
    std::string types, values;
    for (int i = 0; i < n; i++) {
        const Slot& s = slots_[size_t(scopeBase_ + i)];
        std::string ref = "nullptr";
        if (s.type) {
            try {
                ref = typeRef(s.type);
            } catch (const Unsupported&) {
                ref = "nullptr"; // a type not nameable here counts as any
            }
        }
        line("    AotTypeSlot scopeType" + std::to_string(i) + " = " + ref + ";");
        types += std::string(i ? ", " : "") + "&scopeType" + std::to_string(i);
        values += std::string(i ? ", " : "") + atomAt(scopeBase_ + i);
    }
    line("    AotTypeSlot* const scopeTypes[] = {" + types + "};");
    line("    const Atom scopeValues[] = {" + values + "};");
    const int withCount = state && state->withBase >= 0 && state->withBase < n ? n - state->withBase : 0;
    return "scopeTypes, " + std::to_string(n) + ", " + std::to_string(withCount) + ", scopeValues";
}

std::string MethodTranslator::valueList(int first, int count, bool& typed) {
    typed = false;
    if (count == 0) return "0x00000000u, nullptr";
    std::string list;
    for (int i = 0; i < count; i++)
        list += std::string(i ? ", " : "") + "uint64_t(" + atomAt(first + i) + ")";
    line("    const uint64_t values[] = {" + list + "};");
    char word[16];
    if (count <= 8) {
        // The word form: one code a nibble, the first value's on top.
        uint32_t descriptor = 0;
        for (int i = 0; i < count; i++) descriptor |= uint32_t(ArgTypeDescriptor::kAny) << (28 - 4 * i);
        std::snprintf(word, sizeof word, "0x%08Xu", descriptor);
        return std::string(word) + ", values";
    }
    // Longer lists: the byte-string form, two codes a byte, ended by a 0.
    std::string bytes;
    for (int i = 0; i < count; i += 2) {
        const unsigned b =
            unsigned(ArgTypeDescriptor::kAny) << 4 | (i + 1 < count ? ArgTypeDescriptor::kAny : 0);
        std::snprintf(word, sizeof word, "0x%02X, ", b);
        bytes += word;
    }
    if (count % 2 == 0) bytes += "0x00, ";
    bytes.resize(bytes.size() - 2);
    line("    static const uint8_t descriptor[] = {" + bytes + "};");
    typed = true;
    return "descriptor, values";
}

void MethodTranslator::handleOpWithIndex(FrameState* state, const uint8_t* pc, uint8_t op, uint32_t operand,
                                         Traits* type) {
    layoutRunGate(op);
    switch (op) {
    case OP_newclass: {
        // The class object, made over this method's scopes; the type slots
        // are per core (the class's types), filled by the first creation.
        const Slot b = slots_[size_t(sp_)];
        const std::string base = convert(var(sp_, b.kind), b.kind, Kind::Object, b.type, nullptr, false);
        const std::string k = std::to_string(operand);
        line("{");
        line("    Traits* const classTraits = pool->classes[" + k + "];");
        line("    const bool made = classTraits->declaringScope && classTraits->itraits->declaringScope;");
        line("    AotTypeSlot classSlot = made ? classTraits : nullptr;");
        line("    AotTypeSlot instanceSlot = made ? classTraits->itraits.get() : nullptr;");
        // The scopes a run of base reads left out: the verifier's types must
        // be the bases' class types, nearest last, each the only object of
        // its type.
        const auto run = baseScopesAt_.find(offsetOf(pc));
        const int fromBase = run == baseScopesAt_.end() ? 0 : run->second;
        if (fromBase) {
            Traits* const made = operand < pool_->classes.size() ? pool_->classes[operand] : nullptr;
            Traits* b = made && made->itraits ? made->itraits->base() : nullptr;
            bool borne = scopeDepth_ >= fromBase && state->withBase < 0;
            for (int i = scopeDepth_ - 1; borne && i >= scopeDepth_ - fromBase;
                 i--, b = b ? b->base() : nullptr) {
                const Traits* t = slots_[size_t(scopeBase_ + i)].type;
                borne = b && t && t->itraits.get() == b && t->pool() == pool_;
            }
            if (!borne) {
                wantsPlainScopes_ = true;
                unsupported("base scopes of another type");
            }
        }
        const std::string scopes = scopeArguments(state, scopeDepth_ - fromBase);
        sp_--;
        const Kind rk = kindOf(type);
        sp_++;
        slots_[size_t(sp_)] = Slot{rk, type};
        const std::string call =
            fromBase
                ? "aotNewClassOverBases(env, &classSlot, &instanceSlot, " + scopes + ", " + base + ", " + k +
                      "u, " + std::to_string(fromBase) + ")"
                : "aotNewClass(env, &classSlot, &instanceSlot, " + scopes + ", " + base + ", " + k + "u)";
        line("    " + var(sp_) + " = " + convert(call, Kind::Object, rk, type, type, false) + ";");
        line("}");
        return;
    }
    case OP_newfunction: {
        // A closure over this method's scopes. The method's declaring scope,
        // set by its first closure in this core, says whether that happened.
        const std::string k = std::to_string(operand);
        line("{");
        line("    uintptr_t firstClosure = reinterpret_cast<uintptr_t>(pool->methods[" + k +
             "]->declaringScope.get());");
        const std::string scopes = scopeArguments(state);
        sp_++;
        slots_[size_t(sp_)] = Slot{Kind::Object, type};
        line("    " + var(sp_) + " = aotNewFunction(env, &firstClosure, " + scopes + ", " + k + "u);");
        line("}");
        if (operand < pool_->methods.size())
            guessFunction(sp_, FunctionGuess{pool_->methods[operand], false});
        return;
    }
    case OP_construct: {
        // A constructor value with its arguments, all as atoms.
        const int argc = int(operand);
        const int ctor = sp_ - argc;
        const std::string callee = atomAt(ctor);
        line("{");
        line("    const Atom ctor = " + callee + ";");
        line("    ScriptObject* const constructor = atomIsObject(ctor) && !atomIsNull(ctor) ? "
             "static_cast<ScriptObject*>(atomPtr(ctor)) : nullptr;");
        if (argc <= 8) {
            bool typed;
            const std::string args = valueList(ctor + 1, argc, typed);
            sp_ = ctor;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = aotConstructValue(env, constructor, " + args + ");");
        } else {
            // Past the descriptor word: the constructor's own entry.
            std::string argv = "ctor";
            for (int i = 1; i <= argc; i++) argv += ", " + atomAt(ctor + i);
            line("    Atom argv[] = {" + argv + "};");
            line("    if (!constructor) env->toplevel()->raiseTypeError(kInstantiateNonConstructorError);");
            sp_ = ctor;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = constructor->construct(" + std::to_string(argc) + ", argv);");
        }
        line("}");
        return;
    }
    case OP_finddef: {
        // The global object of the defining script, its initializer run on
        // first use.
        if (!nameFits(operand, 0)) break;
        line("{");
        sp_++;
        // Typed as the verifier types it (the defining script's global), so
        // that its slots are read in place.
        slots_[size_t(sp_)] = Slot{Kind::Object, type};
        if (context_) {
            // Through the block environment's definition cache, whose slot
            // keeps the global found first; a block read without the
            // descriptor's name list has no such cache.
            // The method keeps the global it found in a local, so a name
            // used in a loop or called again is looked up once a call.
            const std::string k = std::to_string(BlockContext::slotOf(context_->definitionNames, operand));
            const std::string local = "dg" + k;
            definitionLocals_.insert(local);
            line("    if (!" + local + ") " + local + " = aotCachedDefinition(env, pool, " + k +
                 "u, &callFrame);");
            line("    if (" + local + ") {");
            line("        " + var(sp_) + " = " + local + ";");
            line("    } else {");
            line("        " + var(sp_) + " = aotFindDefinitionNamed(env, pool, " +
                 std::to_string(BlockContext::slotOf(context_->staticNames, operand)) + "u, " +
                 std::to_string(operand) + "u);");
            line("    }");
        } else {
            line("    Multiname mn;");
            line("    " + multinameConst(operand));
            line("    " + var(sp_) + " = env->findDefinition(&mn);");
        }
        line("}");
        return;
    }
    case OP_findproperty:
    case OP_findpropstrict:
    case OP_findpropglobal:
    case OP_findpropglobalstrict: {
        // The scope search: this method's scope values, innermost last
        // (none for the global forms), then the captured scopes and the
        // global.
        if (!nameFits(operand, 0)) break;
        const bool strict = op == OP_findpropstrict || op == OP_findpropglobalstrict;
        const bool local = op == OP_findproperty || op == OP_findpropstrict;
        const int count = local ? scopeDepth_ : 0;
        std::string list;
        for (int i = 0; i < count; i++) list += std::string(i ? ", " : "") + atomAt(scopeBase_ + i);
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(operand));
        std::string scopes = "nullptr", withBase = "nullptr";
        if (count) {
            line("    const Atom scopes[] = {" + list + "};");
            scopes = "scopes";
            if (state && state->withBase >= 0 && state->withBase < count)
                withBase = "&scopes[" + std::to_string(state->withBase) + "]";
        }
        sp_++;
        slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
        line("    " + var(sp_) + " = env->findProperty(" + scopes + ", " + std::to_string(count) + ", &mn, " +
             (strict ? "true" : "false") + ", " + withBase + ");");
        line("}");
        return;
    }
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifstricteq:
    case OP_ifstrictne:
    case OP_iftrue:
    case OP_iffalse:
    case OP_jump:
        branch(op, pc, int32_t(operand));
        return;
    case OP_pushscope:
    case OP_pushwith: {
        const Slot s = slots_[size_t(sp_)];
        const int i = int(operand);
        line(var(i, s.kind) + " = " + var(sp_, s.kind) + ";");
        slots_[size_t(i)] = s;
        sp_--;
        scopeDepth_++;
        return;
    }
    case OP_call: {
        // A function value with its receiver and arguments, all as atoms.
        const uint32_t values = operand + 1;
        const int fn = sp_ - int(values);
        if (values > 8) {
            // Past the descriptor word: the function object's own call.
            std::string argv;
            for (uint32_t i = 0; i < values; i++)
                argv += std::string(i ? ", " : "") + atomAt(fn + 1 + int(i));
            const std::string callee = atomAt(fn);
            line("{");
            line("    const Atom callee = " + callee + ";");
            line("    if (!atomIsObject(callee) || atomIsNull(callee))");
            line("        env->toplevel()->raiseTypeErrorNamed(kNotAFunctionError, \"value\");");
            line("    Atom argv[] = {" + argv + "};");
            sp_ = fn;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = static_cast<ScriptObject*>(atomPtr(callee))->call(" +
                 std::to_string(operand) + ", argv);");
            line("}");
            return;
        }
        if (context_) {
            // Through the site's record of the function it last called.
            std::string argv;
            for (uint32_t i = 0; i < values; i++)
                argv += std::string(i ? ", " : "") + atomAt(fn + 1 + int(i));
            const std::string callee = atomAt(fn);
            const std::string site = std::to_string(context_->functionSites++) + "u";
            line("{");
            line("    const Atom callee = " + callee + ";");
            line("    Atom argv[] = {" + argv + "};");
            sp_ = fn;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = aotCallValueAt(env, pool, " + site + ", callee, " +
                 std::to_string(operand) + ", argv);");
            line("}");
            return;
        }
        uint32_t descriptor = 0;
        std::string list;
        for (uint32_t i = 0; i < values; i++) {
            descriptor |= uint32_t(ArgTypeDescriptor::kAny) << (28 - 4 * i);
            list += std::string(i ? ", " : "") + "uint64_t(" + atomAt(fn + 1 + int(i)) + ")";
        }
        const std::string callee = atomAt(fn);
        char word[16];
        std::snprintf(word, sizeof word, "0x%08Xu", descriptor);
        line("{");
        line("    const uint64_t values[] = {" + list + "};");
        sp_ = fn;
        slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
        line("    " + var(sp_) + " = aotCallValueAtom(env, " + callee + ", " + word + ", values);");
        line("}");
        return;
    }
    case OP_getscopeobject: {
        const int i = scopeBase_ + int(operand);
        const Slot s = slots_[size_t(i)];
        push(s.kind, s.type, var(i, s.kind));
        pendingScope_ = {sp_, i};
        return;
    }
    case OP_getouterscope:
        push(kindOf(type), type,
             convert("env->scope()->scopeAt(" + std::to_string(operand) + ")", Kind::Atom, kindOf(type),
                     nullptr, type, false));
        return;
    case OP_setglobalslot: {
        // The global object's slot, stored with the slot's coercion.
        const std::string value = atomAt(sp_--);
        pushGlobalScope();
        const std::string global = pop(Kind::Object);
        line(global + "->storeSlotCoerced(" + std::to_string(operand) + ", " + value + ");");
        return;
    }
    case OP_getglobalslot:
        // A slot of the global object, read as getslot reads it.
        pushGlobalScope();
        [[fallthrough]];
    case OP_getslot: {
        const Slot o = slots_[size_t(sp_)];
        const auto scope = scopeAt_.find(sp_);
        const int objectScope = pendingScope_.first == sp_ ? pendingScope_.second
                                : scope != scopeAt_.end()  ? scope->second
                                                           : -1;
        pendingRead_.reset();
        if (objectScope != -1)
            pendingRead_ = {sp_, SlotRead{objectScope, operand, runEpoch_, runScriptMark_}};
        std::string obj = convert(var(sp_, o.kind), o.kind, Kind::Object, o.type, nullptr, false);
        sp_--;
        const Kind k = kindOf(type);
        Kind stored;
        if (!slotStorage(o.type, operand, stored)) {
            push(k, type,
                 convert(obj + "->readSlotAtom(" + std::to_string(operand) + ")", Kind::Atom, k, nullptr,
                         type, false));
            return;
        }
        // Inline, at the slot's offset in the object's own type (a subtype
        // keeps the slot numbers of its base).
        line("{");
        line("    ScriptObject* const object = " + obj + ";");
        line("    const char* const p = reinterpret_cast<const char*>(object) + " +
             slotOffset("object", operand, o.type) + ";");
        sp_++;
        slots_[size_t(sp_)] = Slot{stored, type};
        if (stored == Kind::Number)
            line("    std::memcpy(&" + var(sp_) + ", p, sizeof(double));");
        else
            line("    " + var(sp_) + " = *reinterpret_cast<" + cType(stored) + " const*>(p);");
        line("}");
        if (stored != k) {
            line(var(sp_, k) + " = " + convert(var(sp_, stored), stored, k, type, type, false) + ";");
            slots_[size_t(sp_)] = Slot{k, type};
        }
        if (context_ && o.type)
            if (auto it = context_->slotFunctions.find({o.type, operand});
                it != context_->slotFunctions.end() && it->second.known())
                guessFunction(sp_, it->second);
        return;
    }
    default:
        break;
    }
    unsupported(std::string("unsupported instruction ") + opcodeName(op));
}

void MethodTranslator::constructSuper(uint32_t argc, Traits* base) {
    // The base class's constructor on the receiver: its compiled code
    // directly, any other through its argument-vector invoker. A base
    // without a constructor environment (Object) has nothing to run.
    const int recv = sp_ - int(argc);
    MethodInfo* init = base ? base->init.get() : nullptr;
    const Kind rk = kindOf(base);
    std::string fn = std::string("Atom (*)(") + cType(rk);
    std::string args = convert(var(recv), slots_[size_t(recv)].kind, rk, nullptr, nullptr, false);
    std::string atoms = atomAt(recv);
    for (uint32_t i = 1; i <= argc; i++) {
        Traits* pt = init ? init->paramType(i - 1, toplevel_) : nullptr;
        const Kind pk = kindOf(pt);
        const Slot& s = slots_[size_t(recv) + i];
        fn += std::string(", ") + cType(pk);
        args += ", " + convert(var(recv + int(i), s.kind), s.kind, pk, s.type, pt, false);
        atoms += ", " + atomAt(recv + int(i));
    }
    fn += ", MethodEnv*)";
    // Object's constructor does nothing: a class based on it skips the call.
    if (argc == 0 && base && base->builtinType == BUILTIN_object && base->pool() && base->pool()->isBuiltin) {
        sp_ = recv - 1;
        return;
    }
    const bool direct = init && argc == init->paramCount() && !init->has(MethodInfo::kNeedRest) &&
                        !init->has(MethodInfo::kNeedArguments);
    line("if (VTable* base = env->vtable()->base(); base && base->init()) {");
    line("    MethodEnv* callee = base->init();");
    if (direct) {
        line("    if (callee->method()->has(MethodInfo::kHasCompiledCode)) {");
        line("        reinterpret_cast<" + fn + ">(const_cast<void*>(callee->method()->entry()))(" + args +
             ", callee);");
        line("    } else {");
        line("        Atom argv[] = {" + atoms + "};");
        line("        env->toplevel()->invokeEnv(callee, " + std::to_string(argc) + ", argv);");
        line("    }");
    } else {
        line("    Atom argv[] = {" + atoms + "};");
        line("    env->toplevel()->invokeEnv(callee, " + std::to_string(argc) + ", argv);");
    }
    line("}");
    sp_ = recv - 1;
}

MethodInfo* MethodTranslator::accessorOf(int receiver, uint32_t nameIndex, bool setter, uint32_t& id) {
    // The receiver's class (not an interface: its bindings name no entries
    // of the receiver's table) binds the name to the accessor; the setter's
    // id follows the getter's.
    const Slot rs = slots_[size_t(receiver)];
    if (rs.kind != Kind::Object || !rs.type || rs.type->isInterface()) return nullptr;
    TraitsBindings* const tb = rs.type->getBindings();
    if (!tb || !tb->typesValid) return nullptr;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    if (!mn.getName()) return nullptr;
    const uint32_t b = mn.isNsset() ? tb->lookupNsSetThroughBases(mn.getName(), mn.getNsset())
                                    : tb->lookupThroughBases(mn.getName(), mn.singleNamespace());
    if (b == binding::kAmbiguous || !(setter ? binding::hasSetter(b) : binding::hasGetter(b))) return nullptr;
    id = binding::idOf(b) + (setter ? 1 : 0);
    return id < tb->methods.size() ? tb->methods[id] : nullptr;
}

bool MethodTranslator::vectorLengthRead(uint32_t nameIndex, Traits* type) {
    // The length of a typed vector: read from its list (the classes are
    // final, so the name is their own getter's); of an Array: its own
    // length when it is exactly an Array. Anything else the receiver turns
    // out to be (null included) takes the late-bound read.
    const Traits* const rt = slots_[size_t(sp_)].type;
    const bool array = rt && rt->builtinType == BUILTIN_array;
    const std::string family = vectorElementType(rt, false);
    if (slots_[size_t(sp_)].kind != Kind::Object || kindOf(type) != Kind::Uint || (family.empty() && !array))
        return false;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    if (!mn.getName() || !mn.getName()->matchesLatin1("length", 6)) return false;
    const std::string object = var(sp_--);
    const std::string cache = bindingCache();
    sp_++;
    slots_[size_t(sp_)] = Slot{Kind::Uint, type};
    line("{");
    line("    ScriptObject* const object = " + object + ";");
    if (array) {
        line("    if (aotArrayLength(object, " + var(sp_) + ")) {");
    } else {
        line("    if (auto* const vector = aotVectorOf<" + family + ">(object)) {");
        line("        " + var(sp_) + " = vector->list().length();");
    }
    line("    } else {");
    line("        Multiname mn;");
    line("        " + multinameConst(nameIndex));
    line("        " + var(sp_) + " = uint32_t(aotAtomToInt(env, aotGetPropertyCached(env, " +
         "aotObjectToAtom(env, object), mn, " + cache + ")));");
    line("    }");
    line("}");
    return true;
}

std::string MethodTranslator::slotFunctionRead(int receiver, uint32_t nameIndex) {
    // The receiver's class (not an interface) binds the name to a var or
    // const slot holding an object or any value; slots are not overridden,
    // so every object of the class or a subclass has it at the same place.
    const Slot rs = slots_[size_t(receiver)];
    if (rs.kind != Kind::Object || !rs.type || rs.type->isInterface()) return {};
    TraitsBindings* const tb = rs.type->getBindings();
    if (!tb || !tb->typesValid) return {};
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    if (!mn.getName() || mn.isRuntimeName() || mn.isRuntimeNamespace()) return {};
    const uint32_t b = mn.isNsset() ? tb->lookupNsSetThroughBases(mn.getName(), mn.getNsset())
                                    : tb->lookupThroughBases(mn.getName(), mn.singleNamespace());
    if (b == binding::kAmbiguous) return {};
    const uint32_t k = binding::kindOf(b);
    if (k != binding::kVarSlot && k != binding::kConstSlot) return {};
    const uint32_t slot = binding::idOf(b);
    Kind kind;
    if (!slotStorage(rs.type, slot, kind) || (kind != Kind::Object && kind != Kind::Atom)) return {};
    const std::string object = var(receiver, Kind::Object);
    const std::string at =
        "reinterpret_cast<const char*>(" + object + ") + " + slotOffset(object, slot, rs.type);
    return kind == Kind::Object ? "*reinterpret_cast<ScriptObject* const*>(" + at + ")"
                                : "QvmCore::atomToScriptObject(*reinterpret_cast<const Atom*>(" + at + "))";
}

uint32_t MethodTranslator::classBindingOf(int receiver, uint32_t nameIndex, TraitsBindings*& tb) {
    // A fixed name's binding on a receiver of a known class (an
    // interface's ids name no entries of the receiver's table).
    const Slot rs = slots_[size_t(receiver)];
    if (rs.kind != Kind::Object || !rs.type || rs.type->isInterface()) return binding::kAmbiguous;
    tb = rs.type->getBindings();
    if (!tb || !tb->typesValid) return binding::kAmbiguous;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    if (!mn.getName() || mn.isRuntimeName() || mn.isRuntimeNamespace()) return binding::kAmbiguous;
    return mn.isNsset() ? tb->lookupNsSetThroughBases(mn.getName(), mn.getNsset())
                        : tb->lookupThroughBases(mn.getName(), mn.singleNamespace());
}

bool MethodTranslator::functionSlotOf(int receiver, uint32_t nameIndex, const Traits*& type, uint32_t& slot) {
    // The binding slotFunctionRead reads, when it reads one.
    TraitsBindings* tb = nullptr;
    const uint32_t b = classBindingOf(receiver, nameIndex, tb);
    if (b == binding::kAmbiguous) return false;
    const uint32_t k = binding::kindOf(b);
    if (k != binding::kVarSlot && k != binding::kConstSlot) return false;
    type = slots_[size_t(receiver)].type;
    slot = binding::idOf(b);
    return true;
}

MethodInfo* MethodTranslator::methodValueOf(int receiver, uint32_t nameIndex) {
    // A class's method binding (not an interface's, whose ids name no
    // entries of the receiver's table): the method at its id, which a
    // subclass may override (the call site checks the method it meets).
    TraitsBindings* tb = nullptr;
    const uint32_t b = classBindingOf(receiver, nameIndex, tb);
    if (b == binding::kAmbiguous || binding::kindOf(b) != binding::kMethod) return nullptr;
    const uint32_t id = binding::idOf(b);
    return id < tb->methods.size() ? tb->methods[id] : nullptr;
}

std::string MethodTranslator::directFunctionCall(const FunctionGuess& guess, int recv, uint32_t argc,
                                                 const std::string& fn, const std::string& object,
                                                 const std::string& result) {
    // Only a method of this block, compiled here, taking exactly these
    // arguments (no optional ones left out, no rest values, no
    // `arguments`), with the receiver form its kind of closure passes: a
    // function's any value, a method's object of its class.
    MethodInfo* const callee = guess.method;
    if (!callee || callee->pool() != pool_ || !callee->bodyPosition() || callee->has(MethodInfo::kNative) ||
        callee->has(MethodInfo::kNeedRest) || callee->has(MethodInfo::kNeedArguments) ||
        callee->paramCount() != argc || argc > 8)
        return {};
    Traits* const owner = callee->declaringTraits();
    const Kind ck = kindOf(owner);
    if (guess.bound ? ck != Kind::Object || !owner || owner->positionKind() != Traits::kInstance
                    : owner != nullptr)
        return {};
    Traits* const rt = callee->returnType(toplevel_);
    const Kind rk = kindOf(rt);
    std::string fnType = std::string(cType(rk)) + " (*)(" + cType(ck);
    std::string text = "    if (MethodEnv* const callee = " + fn + " ? " +
                       (guess.bound ? "aotDirectClosureEnv(" : "aotDirectFunctionEnv(") + fn +
                       ", pool->methods[" + std::to_string(callee->index()) + "]) : nullptr) [[likely]] {\n";
    if (guess.bound)
        text += "        ScriptObject* const self = aotDirectClosureReceiver(" + fn + ");\n";
    else
        text += "        const Atom self = aotDirectFunctionReceiver(callee, " + object + ");\n";
    // The arguments in order, each coerced to its parameter's type as the
    // function's own call does before it enters the method.
    std::string args = "self";
    for (uint32_t i = 1; i <= argc; i++) {
        Traits* const pt = callee->paramType(i - 1, toplevel_);
        const Kind pk = kindOf(pt);
        const Slot& sl = slots_[size_t(recv) + i];
        const std::string a = "a" + std::to_string(i);
        text += std::string("        ") + cType(pk) + " const " + a + " = " +
                convert(var(recv + int(i), sl.kind), sl.kind, pk, sl.type, pt, true) + ";\n";
        fnType += std::string(", ") + cType(pk);
        args += ", " + a;
    }
    fnType += ", MethodEnv*)";
    text += "        auto code = reinterpret_cast<" + fnType + ">(const_cast<void*>(" +
            (guess.bound ? "aotMethodEntry(callee, self)" : "aotMethodEntryForAtom(callee, self)") + "));\n";
    const std::string value = "aotDirectCall(callee, [&] { return code(" + args + ", callee); })";
    text += result.empty() ? "        (void)" + value + ";\n"
                           : "        " + result + " = " + box(value, rk) + ";\n";
    text += "    } else {\n";
    return text;
}

std::string MethodTranslator::directPrototypeCall(const FunctionGuess& guess, int recv, uint32_t argc,
                                                  uint32_t site, const std::string& result) {
    // A plain function's call through the builtin prototype's call, which
    // hands the values after the first (the receiver) to the function's own
    // call.
    if (!context_ || argc < 1) return {};
    std::vector<PassedValue> values;
    for (uint32_t i = 1; i < argc; i++)
        values.push_back({var(recv + 1 + int(i)), slots_[size_t(recv) + 1 + i]});
    return directPrototypeCall(guess, recv, values, context_->prototypeCallMethod, site, result);
}

std::string MethodTranslator::directPrototypeCall(const FunctionGuess& guess, int recv,
                                                  const std::vector<PassedValue>& values,
                                                  int64_t prototypeMethod, uint32_t site,
                                                  const std::string& result) {
    // The builtin prototype's function (call or apply) handing values to
    // the function's own call: the method's direct call inside that
    // function's frames.
    const uint32_t count = uint32_t(values.size());
    if (!context_ || prototypeMethod < 0 || guess.bound) return {};
    MethodInfo* const callee = guess.method;
    if (!callee || callee->pool() != pool_ || !callee->bodyPosition() || callee->has(MethodInfo::kNative) ||
        callee->has(MethodInfo::kNeedRest) || callee->has(MethodInfo::kNeedArguments) ||
        callee->paramCount() != count || count > 8 || callee->declaringTraits())
        return {};
    const Kind rk = kindOf(callee->returnType(toplevel_));
    std::string fnType = std::string(cType(rk)) + " (*)(Atom";
    std::string text = "    ScriptObject* const function = QvmCore::atomToScriptObject(object);\n";
    text += "    MethodEnv* callEnv = nullptr;\n";
    text += "    if (MethodEnv* const callee = function ? aotDirectFunctionEnv(function, pool->methods[" +
            std::to_string(callee->index()) + "]) : nullptr;\n";
    text += "        callee && (callEnv = aotPrototypeCallEnv(pool, " + std::to_string(site) +
            "u, function, " + std::to_string(prototypeMethod) + "u)) != nullptr) [[likely]] {\n";
    std::string body =
        "            const Atom self = aotDirectFunctionReceiver(callee, " + atomAt(recv + 1) + ");\n";
    std::string args = "self";
    for (uint32_t i = 1; i <= count; i++) {
        Traits* const pt = callee->paramType(i - 1, toplevel_);
        const Kind pk = kindOf(pt);
        const PassedValue& v = values[i - 1];
        const std::string a = "a" + std::to_string(i);
        body += std::string("            ") + cType(pk) + " const " + a + " = " +
                convert(v.name, v.slot.kind, pk, v.slot.type, pt, true) + ";\n";
        fnType += std::string(", ") + cType(pk);
        args += ", " + a;
    }
    fnType += ", MethodEnv*)";
    body += "            auto code = reinterpret_cast<" + fnType +
            ">(const_cast<void*>(aotMethodEntryForAtom(callee, self)));\n";
    body += "            return aotDirectCall(callee, [&] { return code(" + args + ", callee); });\n";
    const std::string value = "aotDirectPrototypeCall(callEnv, function, " +
                              std::to_string(context_->nativeApplyId) + "u, [&] {\n" + body + "        })";
    text += result.empty() ? "        (void)" + value + ";\n"
                           : "        " + result + " = " + box(value, rk) + ";\n";
    text += "    } else {\n";
    return text;
}

bool MethodTranslator::callsPrototypeCall(uint32_t nameIndex) {
    // The name "call", as a script writes f.call(...); what the name finds
    // is the site record's (aotPrototypeCallEnv), which its general call
    // made from the lookup.
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    return mn.getName() && !mn.isRuntimeName() && !mn.isRuntimeNamespace() && !mn.isAttribute() &&
           mn.getName()->matchesLatin1("call", 4);
}

int64_t MethodTranslator::arrayMethodCalled(int recv, uint32_t nameIndex, uint32_t argc) {
    // A receiver that may be a plain Array (typed Array, Object or any),
    // the plain name push with one argument or pop with none.
    const Traits* const t = slots_[size_t(recv)].type;
    if (t && t->builtinType != BUILTIN_array && t->builtinType != BUILTIN_object &&
        t->builtinType != BUILTIN_any)
        return -1;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    if (!mn.getName() || mn.isRuntimeName() || mn.isRuntimeNamespace() || mn.isAttribute()) return -1;
    if (argc == 1 && mn.getName()->matchesLatin1("push", 4)) return context_->arrayPushMethod;
    if (argc == 0 && mn.getName()->matchesLatin1("pop", 3)) return context_->arrayPopMethod;
    return -1;
}

bool MethodTranslator::callsPrototypeApply(uint32_t nameIndex) {
    // The name "apply", as f.apply(...) writes it, its record as call's.
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    return mn.getName() && !mn.isRuntimeName() && !mn.isRuntimeNamespace() && !mn.isAttribute() &&
           mn.getName()->matchesLatin1("apply", 5);
}

bool MethodTranslator::getterCall(uint32_t nameIndex, Traits* resultType) {
    // The getter by its dispatch id, through the site's record, as a call
    // of it would go.
    uint32_t id = 0;
    MethodInfo* const getter = accessorOf(sp_, nameIndex, false, id);
    if (!getter || getter->paramCount() != getter->optionalCount()) return false;
    callKnown(getter, id, 0, resultType, false);
    return true;
}

bool MethodTranslator::setterCall(uint32_t nameIndex) {
    // As getterCall, for a store: the receiver below the value; the
    // setter's result is dropped.
    uint32_t id = 0;
    MethodInfo* const setter = accessorOf(sp_ - 1, nameIndex, true, id);
    if (!setter || setter->paramCount() != 1 ||
        setter->has(MethodInfo::kNeedRest | MethodInfo::kNeedArguments))
        return false;
    callKnown(setter, id, 1, setter->returnType(toplevel_), false);
    sp_--;
    return true;
}

std::string MethodTranslator::optionalArgument(MethodInfo* m, uint32_t k, Kind pk, Traits* pt) {
    // A default the block states as a constant (a Boolean, a small int, a
    // Number held in the word, null or undefined) is written here in the
    // parameter's form; any other is read from the callee's signature, by
    // the local callee, at the call.
    m->ensureResolved(toplevel_);
    const MethodSignature* sig = m->getMethodSignature();
    const Atom v = sig && k < sig->optionalCount() ? sig->optionalValue(k) : Atom(kUnusedAtomTag);
    char text[64];
    if (pk == Kind::Boolean && atomIsBoolean(v)) return atomGetBoolean(v) ? "int32_t(1)" : "int32_t(0)";
    if ((pk == Kind::Int || pk == Kind::Uint || pk == Kind::Number) && atomIsIntptr(v)) {
        const int32_t n = atomGetInt(v);
        if (pk == Kind::Number) return "double(" + std::to_string(n) + ")";
        if (pk == Kind::Int) return "int32_t(" + std::to_string(n) + ")";
        if (n >= 0) return "uint32_t(" + std::to_string(n) + "u)";
    }
    if (pk == Kind::Number && atomIsInlineDouble(v)) {
        std::snprintf(text, sizeof text, "(%a)", atomGetDouble(v));
        return text;
    }
    if ((isPointer(pk) && v != undefinedAtom && atomIsNull(v) && v != Atom(kUnusedAtomTag)) ||
        (pk == Kind::Atom && v == undefinedAtom)) {
        if (pk == Kind::Atom) return "undefinedAtom";
        return "nullptr";
    }
    return convert("callee->method()->getMethodSignature()->optionalValue(" + std::to_string(k) + ")",
                   Kind::Atom, pk, nullptr, pt, false);
}

bool MethodTranslator::constructKnown(uint32_t nameIndex, uint32_t argc, Traits* classType) {
    // A class the verifier knows, whose initializer takes the arguments as
    // given (no rest, no arguments object, the count in range), read from
    // a slot of a receiver of known type (a class definition's slot of its
    // script's global): the site's record, made by the generic path, holds
    // the class's table and its initializer's entry.
    Traits* const itraits = classType ? classType->itraits.get() : nullptr;
    MethodInfo* const init = itraits ? itraits->init.get() : nullptr;
    if (!context_ || !init || kindOf(itraits) != Kind::Object) return false;
    if (init->has(MethodInfo::kNeedRest) || init->has(MethodInfo::kNeedArguments)) return false;
    const uint32_t paramCount = init->paramCount();
    const uint32_t required = paramCount - init->optionalCount();
    if (argc < required || argc > paramCount) return false;
    const int recv = sp_ - int(argc);
    const Slot rs = slots_[size_t(recv)];
    if (rs.kind != Kind::Object || !rs.type) return false;
    TraitsBindings* const tb = rs.type->getBindings();
    if (!tb) return false;
    Multiname mn;
    pool_->decodeMultiname(pool_->multinameOffsets[nameIndex], mn);
    const uint32_t b = mn.isNsset() ? tb->lookupNsSetThroughBases(mn.getName(), mn.getNsset())
                                    : tb->lookupThroughBases(mn.getName(), mn.singleNamespace());
    if (b == binding::kAmbiguous ||
        (binding::kindOf(b) != binding::kVarSlot && binding::kindOf(b) != binding::kConstSlot))
        return false;
    const uint32_t slot = binding::idOf(b);
    Kind stored;
    if (!slotStorage(rs.type, slot, stored) || stored != Kind::Object) return false;
    std::string expected;
    try {
        expected = typeRef(itraits);
    } catch (const Unsupported&) {
        return false;
    }
    // The initializer's compiled form: receiver, parameters, env.
    std::string fn = "Atom (*)(ScriptObject*";
    std::string args = "made";
    for (uint32_t i = 1; i <= paramCount; i++) {
        Traits* pt = init->paramType(i - 1, toplevel_);
        const Kind pk = kindOf(pt);
        fn += std::string(", ") + cType(pk);
        if (i <= argc) {
            const Slot& s = slots_[size_t(recv) + i];
            args += ", " + convert(var(recv + int(i), s.kind), s.kind, pk, s.type, pt, false);
        } else {
            args += ", " + optionalArgument(init, i - 1 - required, pk, pt);
        }
    }
    fn += ", MethodEnv*)";
    const std::string site = std::to_string(context_->callSites++) + "u";
    const std::string result = var(recv, Kind::Object);
    line("{");
    line("    ScriptObject* const holder = " + var(recv, Kind::Object) + ";");
    line("    ScriptObject* const cls = holder ? *reinterpret_cast<ScriptObject* "
         "const*>(reinterpret_cast<const "
         "char*>(holder) + " +
         slotOffset("holder", slot, rs.type) + ") : nullptr;");
    line("    CallSiteRecord* const site = aotCallSite(pool, " + site + ");");
    line("    if (cls && site && cls->vtable() == site->vtable.get()) [[likely]] {");
    line("        MethodEnv* const callee = site->callee;");
    line("        ScriptObject* const made = aotCreateInstance(cls);");
    // When the initializer is compiled in this block too, a site whose
    // record holds its entry calls it by name, which lets the C++ compiler
    // inline it; the block resolves the marked part once every method is
    // translated (resolveInitializerCalls) and drops it when the
    // initializer is not among them or its form differs.
    const std::string initIndex = std::to_string(init->index());
    // Under the debugger the initializer gets the call-stack entry its
    // typed entry would give it.
    if (init->pool() != pool_)
        line("        aotDirectCall(callee, [&] { reinterpret_cast<" + fn +
             ">(const_cast<void*>(site->code))(" + args + ", callee); });");
    else
        line("        aotDirectCall(callee, [&] { " + std::string(kInitCallOpen) + initIndex + ":" + fn +
             "@@|if (site->code == " + "reinterpret_cast<const void*>(&m" + initIndex + ")) [[likely]] m" +
             initIndex + "(" + args + ", callee); else " + kInitCallClose + "reinterpret_cast<" + fn +
             ">(const_cast<void*>(site->code))(" + args + ", callee); });");
    line("        " + result + " = made;");
    line("    } else {");
    line("        Multiname mn;");
    line("        " + multinameConst(nameIndex));
    bool typed;
    const std::string list = valueList(recv, int(argc) + 1, typed);
    line("        " + result + " = aotConstructRecording(env, pool, " + site + ", &mn, " + list + ", cls, " +
         expected + ");");
    line("    }");
    line("}");
    sp_ = recv;
    slots_[size_t(sp_)] = Slot{Kind::Object, itraits};
    return true;
}

void MethodTranslator::handleOpWithTwoOperands(FrameState*, const uint8_t* pc, uint8_t op, uint32_t operand1,
                                               uint32_t operand2, Traits* type) {
    layoutRunGate(op);
    switch (op) {
    case OP_constructsuper:
        constructSuper(operand2, type);
        return;
    case OP_callstatic:
        // A method of this block by its index, reached through the block
        // environment's method slot.
        if (operand1 >= pool_->methods.size() || !pool_->methods[operand1]) break;
        callKnown(pool_->methods[operand1], 0, operand2, type, false, int64_t(operand1));
        return;
    case OP_setslot: {
        const int objIndex = int(operand2);
        const Slot o = slots_[size_t(objIndex)];
        if (context_ && o.type) {
            const FunctionGuess* g = guessedFunction(sp_);
            FunctionGuess none;
            none.mixed = true;
            context_->slotFunctions[{o.type, operand1}].meet(g ? *g : none);
        }
        const std::string obj = convert(var(objIndex, o.kind), o.kind, Kind::Object, o.type, nullptr, false);
        Kind stored;
        const Slot v = slots_[size_t(sp_)];
        if (!slotStorage(o.type, operand1, stored) || (stored != v.kind && stored != Kind::Atom)) {
            line(obj + "->storeSlotCoerced(" + std::to_string(operand1) + ", " + atomAt(sp_) + ");");
            sp_ = objIndex - 1;
            return;
        }
        // Inline (the value is of the slot's type already), through the
        // collector's barrier for atoms and counted pointers: no script runs.
        runSiteOwed_ = false;
        const std::string value = stored == Kind::Atom ? atomAt(sp_) : var(sp_);
        if (auto site = initStoreSites_.find(offsetOf(pc));
            site != initStoreSites_.end() && stored == Kind::Number)
            site->second = int64_t(operand1);
        line("{");
        line("    ScriptObject* const object = " + obj + ";");
        line("    char* const p = reinterpret_cast<char*>(object) + " +
             slotOffset("object", operand1, o.type) + ";");
        switch (stored) {
        case Kind::Atom:
            // A script's global object counts nothing in its untyped slots.
            if (o.type && o.type->positionKind() == Traits::kScript)
                line("    aotStoreGlobalAtomSlot(object, p, " + value + ");");
            else
                line("    aotStoreAtomSlot(object, p, " + value + ");");
            break;
        case Kind::String:
        case Kind::Namespace:
        case Kind::Object:
            line("    aotStoreCounted(object, p, " + value + ");");
            break;
        case Kind::Number:
            line("    std::memcpy(p, &" + value + ", sizeof(double));");
            break;
        default:
            line("    *reinterpret_cast<" + std::string(cType(stored)) + "*>(p) = " + value + ";");
            break;
        }
        line("}");
        sp_ = objIndex - 1;
        return;
    }
    case OP_getproperty:
    case OP_setproperty:
    case OP_initproperty: {
        if (op == OP_getproperty && restViewPc_ == pc && restViewAccess(operand1, type)) return;
        // A method read as a value (a closure bound to the receiver), for
        // the call sites of a slot it is stored into.
        if (op == OP_getproperty && operand2 == 1 && context_)
            if (MethodInfo* const m = methodValueOf(sp_, operand1))
                guessFunction(sp_, FunctionGuess{m, true});
        // Late bound: a name known here, or a runtime name from the stack.
        const bool set = op == OP_setproperty || op == OP_initproperty;
        bool rtNs, rtName;
        if (runtimeParts(operand1, rtNs, rtName) != int(operand2) - (set ? 2 : 1)) break;
        // A typed vector's length is read in place before its getter would be
        // called (below).
        if (op == OP_getproperty && !rtNs && !rtName && vectorLengthRead(operand1, type)) return;
        if (op == OP_getproperty && !rtNs && !rtName && getterCall(operand1, type)) return;
        if (op == OP_setproperty && !rtNs && !rtName && setterCall(operand1)) return;
        if (op != OP_initproperty && indexAccess(set, operand1, type)) return;
        std::string value;
        if (set) value = atomAt(sp_--);
        if (rtName && !rtNs) {
            // A name value: an object goes through the by-value entry points
            // (a dictionary keys by the object itself); any other value is
            // bound as a name here.
            const std::string nullCheck = takeNullCheck(sp_ - 1);
            const std::string name = atomAt(sp_--);
            const std::string object = atomAt(sp_--);
            // A plain Object's own property of a name the site has seen
            // is read or written in place (aotNameCacheHit); the general
            // path keeps what it found for the next time, and checks the
            // receiver for null (a hit proves it an object).
            line("{");
            line("    const Atom object = " + object + ";");
            line("    const Atom name = " + name + ";");
            if (set) line("    const Atom value = " + value + ";");
            if (!set) {
                sp_++;
                slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            }
            line("    AotNameCache* const nameSite = " + nameCache() + ";");
            line("    uint32_t nameSlot;");
            line("    if (InlineHashtable* const table = aotNameCacheHit(object, name, nameSite, nameSlot)) "
                 "{");
            if (set)
                line("        aotStoreTableValue(table, nameSlot + 1, value);");
            else
                line("        " + var(sp_) + " = table->atoms()[nameSlot + 1];");
            line("    } else if (atomIsObject(name) && !atomIsNull(name)) {");
            if (!nullCheck.empty()) line("        " + nullCheck);
            line("        Multiname mn;");
            line("        " + multinameConst(operand1));
            if (set)
                line("        aotSetPropertyByAtomName(env, &mn, object, name, value);");
            else
                line("        " + var(sp_) + " = aotGetPropertyByAtomName(env, &mn, object, name);");
            line("    } else {");
            if (!nullCheck.empty()) line("        " + nullCheck);
            line("        Multiname mn;");
            line("        " + multinameConst(operand1));
            if (set)
                line("        aotSetPropertyByRuntimeName(env, object, name, mn, value, nameSite);");
            else
                line("        " + var(sp_) +
                     " = aotGetPropertyByRuntimeName(env, object, name, mn, nameSite);");
            line("    }");
            line("}");
            return;
        }
        const std::string bind = popRuntimeParts(rtNs, rtName);
        // A name fixed here: the receiver's null check is made only where
        // the plain table's hit (which proves it an object) fails.
        const std::string nullCheck = bind.empty() ? takeNullCheck(sp_) : std::string();
        const std::string object = atomAt(sp_--);
        const int receiverAt = sp_ + 1;
        if (bind.empty()) {
            // A name fixed here: the site keeps the binding of the type it
            // saw, and an own property of a plain Object found there is read
            // or written in place while objects of that type come by.
            line("{");
            line("    const Atom object = " + object + ";");
            if (set) line("    const Atom value = " + value + ";");
            if (!set) {
                sp_++;
                slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            }
            std::vector<std::string> site;
            site.push_back("    AotBindingCache* const siteCache = " + bindingCache() + ";");
            if (set) {
                site.push_back(
                    "    if (InlineHashtable* const table = aotPlainTableHit(object, siteCache)) {");
                site.push_back("        aotStoreTableValue(table, siteCache->tableSlot + 1, value);");
            } else {
                site.push_back(
                    "    if (const InlineHashtable* const table = aotPlainTableHit(object, siteCache)) {");
                site.push_back("        " + var(sp_) + " = table->atoms()[siteCache->tableSlot + 1];");
            }
            site.push_back("    } else {");
            if (!nullCheck.empty()) site.push_back("        " + nullCheck);
            site.push_back("        Multiname mn;");
            site.push_back("        " + multinameConst(operand1));
            if (set)
                site.push_back("        aotSetPropertyCached(env, object, mn, value, siteCache);");
            else
                site.push_back("        " + var(sp_) +
                               " = aotGetPropertyCached(env, object, mn, siteCache);");
            // Where the site's general path may run script (a run's proof is
            // forgotten there).
            site.push_back(kRunForget);
            site.push_back("    }");
            if (!layoutRunSite(set, set ? std::string() : var(sp_), site, receiverAt))
                for (const std::string& l : site)
                    if (l != kRunForget) line(l);
            line("}");
            return;
        }
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(operand1));
        line("    const Atom object = " + object + ";");
        lines(bind);
        const std::string cache;
        if (set) {
            if (!cache.empty())
                line("    aotSetPropertyCached(env, object, mn, " + value + ", " + cache + ");");
            else
                line("    env->toplevel()->setPropertyByMultiname(object, mn, " + value +
                     ", env->toplevel()->vtableOf(object));");
        } else {
            sp_++;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            if (!cache.empty())
                line("    " + var(sp_) + " = aotGetPropertyCached(env, object, mn, " + cache + ");");
            else
                line("    " + var(sp_) +
                     " = env->toplevel()->getPropertyByMultiname(object, mn, "
                     "env->toplevel()->vtableOf(object));");
        }
        line("}");
        return;
    }
    case OP_getsuper:
    case OP_setsuper: {
        // Late bound through the base class's table, on this receiver.
        const bool set = op == OP_setsuper;
        bool rtNs, rtName;
        if (runtimeParts(operand1, rtNs, rtName) != int(operand2) - (set ? 2 : 1)) break;
        std::string value;
        if (set) value = atomAt(sp_--);
        const std::string bind = popRuntimeParts(rtNs, rtName);
        const std::string object = atomAt(sp_--);
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(operand1));
        line("    const Atom object = " + object + ";");
        lines(bind);
        line("    VTable* const base = env->vtable()->base();");
        if (set) {
            line("    env->toplevel()->setPropertyByMultiname(object, mn, " + value + ", base);");
        } else {
            sp_++;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = env->toplevel()->getPropertyByMultiname(object, mn, base);");
        }
        line("}");
        return;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        // The binding of the base class's table, called on this receiver.
        const uint32_t argc = operand2;
        if (!nameFits(operand1, 0)) break;
        const int recv = sp_ - int(argc);
        std::string argv = atomAt(recv);
        for (uint32_t i = 1; i <= argc; i++) argv += ", " + atomAt(recv + int(i));
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(operand1));
        line("    Atom argv[] = {" + argv + "};");
        line("    VTable* const base = env->vtable()->base();");
        line("    Toplevel* toplevel = env->toplevel();");
        const std::string call =
            "toplevel->callPropertyByBinding(argv[0], mn, " + std::to_string(argc) +
            ", argv, base, toplevel->lookupBinding(base ? base->traits() : nullptr, mn))";
        sp_ = recv - 1;
        if (op == OP_callsupervoid) {
            line("    " + call + ";");
        } else {
            sp_++;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = " + call + ";");
        }
        line("}");
        return;
    }
    case OP_constructprop: {
        // The receiver first, then the arguments, all as atoms.
        if (!nameFits(operand1, 0)) break;
        if (constructKnown(operand1, operand2, type)) return;
        const int recv = sp_ - int(operand2);
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(operand1));
        bool typed;
        const std::string args = valueList(recv, int(operand2) + 1, typed);
        sp_ = recv;
        slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
        if (typed)
            line("    " + var(sp_) + " = aotObjectToAtom(env, aotConstructPropertyTyped(env, &mn, " + args +
                 "));");
        else
            line("    " + var(sp_) + " = aotConstructPropertyAtom(env, &mn, " + args + ");");
        line("}");
        return;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid: {
        // Late bound, with the name known here: the binding the receiver's
        // type has for it, found at run time.
        const uint32_t argc = operand2;
        bool rtNs, rtName;
        const int parts = runtimeParts(operand1, rtNs, rtName);
        if (parts < 0) break;
        // The receiver, the runtime parts, then the arguments.
        const int first = sp_ - int(argc) + 1;
        const int recv = first - 1 - parts;
        std::string argv = op == OP_callproplex ? "nullObjectAtom" : atomAt(recv);
        for (uint32_t i = 0; i < argc; i++) argv += ", " + atomAt(first + int(i));
        sp_ = first - 1;
        const std::string bind = popRuntimeParts(rtNs, rtName);
        line("{");
        line("    Multiname mn;");
        line("    " + multinameConst(operand1));
        line("    const Atom object = " + atomAt(recv) + ";");
        lines(bind);
        // A function value in a fixed slot of a receiver of known class
        // (a global `var step: Function`): read in place and called as the
        // slot's binding would call it, without the binding's lookup; when
        // the slot was seen to hold closures of one method of this block,
        // that method's compiled code directly while the value is one.
        const std::string read = bind.empty() ? slotFunctionRead(recv, operand1) : std::string();
        std::string direct;
        if (!read.empty() && context_) {
            const Traits* slotType = nullptr;
            uint32_t slot = 0;
            if (functionSlotOf(recv, operand1, slotType, slot))
                if (auto it = context_->slotFunctions.find({slotType, slot});
                    it != context_->slotFunctions.end() && it->second.known())
                    direct =
                        directFunctionCall(it->second, recv, argc, "function", "object",
                                           op == OP_callpropvoid ? std::string() : var(recv, Kind::Atom));
            if (!direct.empty()) {
                line("    ScriptObject* const function = object != nullObjectAtom ? " + read + " : nullptr;");
                for (size_t at = 0, next; at < direct.size(); at = next + 1) {
                    next = direct.find('\n', at);
                    line(direct.substr(at, next - at));
                }
            }
        }
        // f.call(receiver, ...) on a function value known here.
        if (direct.empty() && read.empty() && bind.empty() && context_ && argc >= 1 && op != OP_callproplex)
            if (const FunctionGuess* const g = guessedFunction(recv))
                if (callsPrototypeCall(operand1)) {
                    direct =
                        directPrototypeCall(*g, recv, argc, context_->functionSites,
                                            op == OP_callpropvoid ? std::string() : var(recv, Kind::Atom));
                    for (size_t at = 0, next; at < direct.size(); at = next + 1) {
                        next = direct.find('\n', at);
                        line(direct.substr(at, next - at));
                    }
                } else if (argc == 2 && arrayLiteralSlot_ == recv + 2 && callsPrototypeApply(operand1)) {
                    // f.apply(r, [a, b]): the literal's values passed as
                    // call passes its own; the array is made only on the
                    // general path, which takes the literal's lines.
                    direct =
                        directPrototypeCall(*g, recv, arrayLiteralValues_, context_->prototypeApplyMethod,
                                            context_->functionSites,
                                            op == OP_callpropvoid ? std::string() : var(recv, Kind::Atom));
                    if (!direct.empty()) {
                        for (size_t at = 0, next; at < direct.size(); at = next + 1) {
                            next = direct.find('\n', at);
                            line(direct.substr(at, next - at));
                        }
                        for (size_t k = arrayLiteralFrom_; k < arrayLiteralTo_; k++) {
                            line(lines_[k].substr(4));
                            lines_[k].clear();
                        }
                    }
                }
        line("    Atom argv[] = {" + argv + "};");
        std::string call;
        if (bind.empty() && context_) {
            // A name without run-time parts in a block: through the site's
            // record of where it last found the function and what that
            // called.
            // a.push(x) and a.pop() where a may be an Array: the Array's own
            // push or pop while the name finds the builtin prototype's.
            const int64_t arrayMethod =
                read.empty() && direct.empty() ? arrayMethodCalled(recv, operand1, argc) : -1;
            call = std::string(arrayMethod >= 0 ? "aotCallArrayMethodAt" : "aotCallPropertyAt") +
                   "(env, pool, " + std::to_string(context_->functionSites++) + "u, object, mn, " +
                   std::to_string(argc) + ", argv, " + bindingCache() +
                   (arrayMethod >= 0 ? ", " + std::to_string(arrayMethod) + "u" : std::string()) + ")";
        } else {
            const std::string binding =
                bind.empty()
                    ? "aotCachedBinding(toplevel, toplevel->traitsOfAtom(object), mn, " + bindingCache() + ")"
                    : std::string("toplevel->lookupBinding(toplevel->traitsOfAtom(object), mn)");
            call = "toplevel->callPropertyByBinding(object, mn, " + std::to_string(argc) +
                   ", argv, toplevel->vtableOf(object), " + binding + ")";
        }
        if (!read.empty())
            call = "(object != nullObjectAtom ? (argv[0] = object, " +
                   (context_
                        ? "aotCallFunctionAt(env, pool, " + std::to_string(context_->functionSites++) + "u, "
                        : std::string("aotCallSlotValue(env, ")) +
                   (direct.empty() ? read : std::string("function")) + ", " + std::to_string(argc) +
                   ", argv)) : " + call + ")";
        if (call.find("toplevel->") != std::string::npos) line("    Toplevel* toplevel = env->toplevel();");
        sp_ = recv - 1;
        if (op == OP_callpropvoid) {
            line("    " + call + ";");
        } else {
            sp_++;
            slots_[size_t(sp_)] = Slot{Kind::Atom, nullptr};
            line("    " + var(sp_) + " = " + call + ";");
        }
        if (!direct.empty()) line("    }");
        line("}");
        return;
    }
    default:
        break;
    }
    unsupported(std::string("unsupported instruction ") + opcodeName(op));
}

void MethodTranslator::handleOpCall(FrameState*, const uint8_t*, uint8_t op, MethodInfo* callee,
                                    uint32_t dispatchId, uint32_t argc, Traits* resultType) {
    layoutRunGate(op);
    callKnown(callee, dispatchId, argc, resultType, op != OP_callmethod);
    // A void call through an interface comes without a pop of its own: its
    // result is dropped here.
    if (op == OP_callpropvoid) sp_--;
    if (context_ && op != OP_callpropvoid)
        if (auto it = context_->returnedFunctions.find(callee);
            it != context_->returnedFunctions.end() && it->second.known())
            guessFunction(sp_, it->second);
}

void MethodTranslator::handleInstructionDone(FrameState* s, const uint8_t* pc, uint8_t op) {
    // A site of a run written another way (a getter, a slot, a call) ends
    // the run after its code.
    if (runSiteOwed_ && activeRun_ >= 0) endLayoutRun();
    runSiteOwed_ = false;
    // A + that did not come to the core's + forgets the proof after its code.
    if (addInRun_ >= 0 && activeRun_ >= 0) {
        const bool numeric = isNumeric(slots_[size_t(sp_)].kind);
        if (!numeric) endLayoutRun();
    }
    addInRun_ = -1;
    trackRunSlotReads(op);
    // What arithmetic gives is a Number or a String, never an object (an
    // object operand forgot the proof already); a constant pushed leaves
    // the values below it as they were.
    if (activeRun_ >= 0) {
        for (auto it = primitiveAt_.begin(); it != primitiveAt_.end();)
            it = *it >= sp_ ? primitiveAt_.erase(it) : std::next(it);
        if (convertedOperands(op) && !branchesTo(op))
            primitiveAt_.insert(sp_);
        else if (!pushesConstant(op))
            primitiveAt_.clear();
    } else {
        primitiveAt_.clear();
    }
    // A known function value lasts while it stays on the stack: made by
    // this instruction, kept by a coercion of it, or below what this one
    // took and pushed (swap exchanges the two below the top).
    const int made = guessMadeAt_;
    guessMadeAt_ = -1;
    for (auto it = guesses_.begin(); it != guesses_.end();) {
        const int at = it->first;
        const bool keep = at < sp_ ? !(op == OP_swap && at == sp_ - 1)
                                   : at == sp_ && (at == made || op == OP_coerce || op == OP_coerce_a);
        it = keep ? std::next(it) : guesses_.erase(it);
    }
    const OpcodeInfo& info = opcodeInfo(op);
    if (info.endsBlock() || op == OP_returnvalue || op == OP_returnvoid || op == OP_throw) {
        fallsThrough_ = false;
        return;
    }
    (void)pc;
    if (sp_ != s->sp()) unsupported(std::string("operand stack out of step after ") + opcodeName(op));
    // The verifier's types after the instruction are the ones the next reads
    // (but a fused sum: the conversion after it reads the Number as it is).
    if (fusedNumber_) slots_[size_t(sp_)] = Slot{kindOf(s->value(sp_).type), s->value(sp_).type};
    if (numberToMerge_) {
        numberToMerge_ = false;
        transition(slots_, s, s->stackDepth - 1, s->scopeDepth);
        const Slot top = slots_[size_t(sp_)];
        slots_ = kindsOf(s);
        slots_[size_t(sp_)] = top;
        fallsThrough_ = true;
        return;
    }
    transition(slots_, s, s->stackDepth, s->scopeDepth);
    slots_ = kindsOf(s);
    fallsThrough_ = true;
}

namespace {

// A line setting a local whose shared vector view is taken right after it
// (" vb0.take(r1_o);" appended): the frame-free entry declares no views and
// calls the whole method before any element access, which takes them again
// from the start, so there it is the assignment alone.
std::string withoutViewTakes(const std::string& l) {
    static const std::string take = ".take(";
    std::string out = l;
    for (size_t at = 0; (at = out.find(" vb", at)) != std::string::npos;) {
        size_t k = at + 3;
        while (k < out.size() && std::isdigit(static_cast<unsigned char>(out[k]))) k++;
        const size_t close = out.find(");", k);
        if (k == at + 3 || out.compare(k, take.size(), take) != 0 || close == std::string::npos) {
            at += 3;
            continue;
        }
        out.erase(at, close + 2 - at);
    }
    return out;
}

} // namespace

std::string MethodTranslator::frameFreeEntry(const std::string& tailCall) const {
    // A handler's frame is entered first; a method without instructions has nothing to run early.
    if (hasHandlers_ || segments_.empty()) return {};
    // The entry's own lines (parameters into registers, the receiver's
    // check), then each instruction's lines and each label.
    struct Piece {
        size_t from, to;
        bool local;
    };
    const auto nullCheck = nullCheckLine;
    static const std::string pop = "    aotPopCallFrame(core, &callFrame);";
    std::vector<Piece> pieces;
    for (size_t k = 0; k <= segments_.size(); k++) {
        const size_t from = k == 0 ? 0 : segments_[k - 1].first;
        const size_t to = k < segments_.size() ? segments_[k].first : lines_.size();
        bool local = true;
        for (size_t i = from; i < to && local; i++) {
            std::string value;
            const std::string l = withoutViewTakes(lines_[i]);
            local = l.find(pop) != std::string::npos || nullCheck(l, &value) || labelLine(l) ||
                    computesOnLocals(l) || slotAccessLine(l) != 0;
        }
        pieces.push_back({from, to, local});
    }
    // The walk from the start: a piece is reached by falling into it from
    // a reached local piece or as a jump target of one; it ends at a piece
    // that needs the frame, where the whole method is called.
    // Slot accesses use offsets the entry reads from their site records
    // first (the whole method runs while one is not recorded yet). Once a
    // path has stored into an object, running the whole method again would
    // store twice, so after a store no jump, label, null check or call of
    // the whole method may follow; a method where one does gets no entry.
    bool returns = false;
    bool repeatsStore = false;
    std::map<std::string, std::string> offsetSites;
    auto walk = [&](const std::set<std::string>& targets, std::set<std::string>& found, std::string* out) {
        bool reached = true;
        bool stored = false;
        for (const Piece& p : pieces) {
            bool tail = reached && !p.local;
            if (tail && stored) repeatsStore = true;
            if (tail && out) *out += "    " + tailCall + "\n";
            for (size_t i = p.from; i < p.to; i++) {
                const std::string l = withoutViewTakes(lines_[i]);
                std::string name;
                if (labelLine(l, &name)) {
                    if (!targets.count(name)) continue;
                    reached = true;
                    if (stored) repeatsStore = true;
                    if (out) *out += l + "\n";
                    if (!p.local && out) *out += "    " + tailCall + "\n";
                    continue;
                }
                if (!reached || !p.local || l.find(pop) != std::string::npos) continue;
                std::string value, offsetLocal, site;
                std::string text = nullCheck(l, &value) ? "    if (!" + value + ") " + tailCall : l;
                if (stored && (text != l || text.find("goto ") != std::string::npos)) repeatsStore = true;
                switch (slotAccessLine(l, &offsetLocal, &site)) {
                case kSlotOffset:
                    offsetSites[offsetLocal] = site;
                    text = l.substr(0, l.find(" + (")) + " + " + offsetLocal + ";";
                    break;
                case kSlotStore:
                    stored = true;
                    break;
                default:
                    break;
                }
                gotoTargets(text, found);
                if (text.find("return result;") != std::string::npos) returns = true;
                if (out) *out += text + "\n";
            }
            if (!p.local) reached = false;
        }
    };
    std::set<std::string> targets;
    for (;;) {
        std::set<std::string> found;
        walk(targets, found, nullptr);
        if (found == targets) break;
        targets = std::move(found);
    }
    if (!returns || repeatsStore) return {};
    std::string body;
    std::set<std::string> found;
    walk(targets, found, &body);
    if (repeatsStore) return {};
    // While the core counts invocations and takes samples at every entry,
    // the whole method runs, whose entry check does both (once: a path of
    // this entry may still call the whole method).
    std::string out = "    if (aotEntryHooked(env)) [[unlikely]] " + tailCall + "\n";
    if (!offsetSites.empty()) {
        std::map<std::string, uint32_t> known;
        for (const auto& [key, local] : slotOffsetLocals_)
            if (const uint32_t offset =
                    context_ && context_->scriptOnly ? knownSlotOffset(key.first, key.second) : 0)
                known[local] = offset;
        out += "    CallSiteCache* const offsetSites = env->method()->pool()->callSites();\n";
        out += "    if (!offsetSites) " + tailCall + "\n";
        for (const auto& [local, site] : offsetSites) {
            const std::string record = "offsetSites->records()[" + site + "u].slotOffset";
            // An offset known here is a constant, so the accesses need not
            // wait for the record's loads: the record only confirms it (the
            // whole method runs until the record is made, and whenever it
            // differs).
            if (const auto at = known.find(local); at != known.end()) {
                const std::string value = std::to_string(at->second) + "u";
                out += "    if (" + record + " != " + value + ") " + tailCall + "\n";
                out += "    constexpr uint32_t " + local + " = " + value + ";\n";
                continue;
            }
            out += "    const uint32_t " + local + " = " + record + ";\n";
            out += "    if (!" + local + ") " + tailCall + "\n";
        }
    }
    return out + body;
}

namespace {

// Where a line assigns the local v: the offset of the '=' past v, or npos.
// Only whole names count ("r2_o" is not "r12_o"), comparisons do not.
size_t assignmentOf(const std::string& l, const std::string& v, size_t from = 0) {
    for (size_t at = l.find(v, from); at != std::string::npos; at = l.find(v, at + 1)) {
        const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        if (at > 0 && word(l[at - 1])) continue;
        size_t e = at + v.size();
        if (e < l.size() && word(l[e])) continue;
        while (e < l.size() && l[e] == ' ') e++;
        if (e + 1 < l.size() && l[e] == '=' && l[e + 1] != '=') return e;
    }
    return std::string::npos;
}

// A line "    a = b;" copying one local into another: b, else empty.
std::string copiedLocal(const std::string& l, const std::string& a) {
    const std::string head = "    " + a + " = ";
    if (l.compare(0, head.size(), head) != 0 || l.back() != ';') return {};
    const std::string b = l.substr(head.size(), l.size() - head.size() - 1);
    return localName(b) ? b : std::string();
}

} // namespace

std::string MethodTranslator::finishViews() {
    if (viewTypes_.empty()) return {};
    // Views are kept only where nothing but the method's own accesses of
    // them can change a vector: no handler, and every other line computes on
    // locals, checks a local for null, accesses a recorded slot, unlinks
    // the frame or polls (its service refreshes the views).
    bool keep = !hasHandlers_;
    for (size_t i = 0; i < lines_.size() && keep; i++) {
        const std::string& l = lines_[i];
        if (viewSites_.count(i)) {
            // The access's own lines, up to its block's end.
            while (i + 1 < lines_.size() && lines_[i + 1] != "    }") i++;
            i++;
            continue;
        }
        std::string value;
        keep = pollLine(l) || l == kViewReset ||
               l.find("aotPopCallFrame(core, &callFrame);") != std::string::npos ||
               nullCheckLine(l, &value) || labelLine(l) || computesOnLocals(l) || slotAccessLine(l) != 0;
    }
    if (!keep) {
        for (std::string& l : lines_) {
            if (l == kViewReset) l.clear();
            for (size_t at; (at = l.find(kViewMarker)) != std::string::npos;)
                l.erase(at, l.find("@@", at + 4) + 2 - at);
        }
        return {};
    }
    // A site whose object is, within its block, a copy of a local that the
    // method sets only before its first label (a parameter, or a local set
    // before any loop) shares one view of that local with the other sites
    // of its element type: the view is taken where the local is set and
    // after every slow path, so such a site tests only the index (an object
    // that is not the local's value after all takes the plain access).
    // Other sites keep a view of their own, taken again when the object
    // differs.
    size_t firstLabel = lines_.size();
    for (size_t i = 0; i < lines_.size() && firstLabel == lines_.size(); i++)
        if (labelLine(lines_[i])) firstLabel = i;
    // Per local, the lines setting it when each is a plain assignment
    // before the first label (run once, in order); empty when it is set
    // anywhere else or in any other way.
    std::map<std::string, std::vector<size_t>> setLines;
    const auto setBeforeLoops = [&](const std::string& v) -> const std::vector<size_t>& {
        if (const auto at = setLines.find(v); at != setLines.end()) return at->second;
        std::vector<size_t> where;
        bool plain = true;
        for (size_t i = 0; i < lines_.size() && plain; i++) {
            const std::string& l = lines_[i];
            // A local whose address is taken may be set through it.
            if (l.find("&" + v) != std::string::npos) {
                plain = false;
                break;
            }
            if (assignmentOf(l, v) == std::string::npos) continue;
            plain = i < firstLabel && l.compare(0, v.size() + 7, "    " + v + " = ") == 0 &&
                    l.find(';') == l.size() - 1 && l.find('{') == std::string::npos &&
                    assignmentOf(l, v, v.size() + 5) == std::string::npos;
            where.push_back(i);
        }
        if (!plain) where.clear();
        return setLines[v] = std::move(where);
    };
    struct Site {
        std::string view;   // the view's name
        std::string source; // the local of a shared view, else empty
    };
    std::vector<Site> sites(viewTypes_.size());
    std::vector<std::pair<std::string, std::string>> shared; // local, element type
    std::string declarations;
    const std::string objectHead = "        ScriptObject* const object = ";
    for (size_t i = 0; i < lines_.size(); i++) {
        const size_t at = lines_[i].find(kViewMarker);
        if (at == std::string::npos) continue;
        const size_t end = lines_[i].find("@@", at + 4);
        const size_t k = std::stoul(lines_[i].substr(at + 4, end - at - 4));
        // The object line and the block's opening line before it.
        size_t objectLine = i;
        while (objectLine > 0 && i - objectLine < 4 &&
               lines_[objectLine].compare(0, objectHead.size(), objectHead) != 0)
            objectLine--;
        const bool named = lines_[objectLine].compare(0, objectHead.size(), objectHead) == 0;
        const std::string object = named ? lines_[objectLine].substr(objectHead.size()) : std::string();
        std::string source;
        if (named && objectLine > 0) {
            std::string v = object.substr(0, object.size() - 1);
            // Back along the copies to the block's start: the furthest
            // local set only before the loops stands for them all.
            for (size_t j = objectLine - 1; localName(v); j--) {
                if (v[0] == 'r' && v.back() == 'o' && !setBeforeLoops(v).empty()) source = v;
                if (j == 0 || labelLine(lines_[j - 1])) break;
                if (assignmentOf(lines_[j - 1], v) != std::string::npos) v = copiedLocal(lines_[j - 1], v);
            }
        }
        Site& site = sites[k];
        if (source.empty()) {
            site.view = "vv" + std::to_string(k);
            declarations += "    AotVectorView<" + viewTypes_[k] + "> " + site.view + ";\n";
        } else {
            const std::pair<std::string, std::string> key{source, viewTypes_[k]};
            size_t g = std::find(shared.begin(), shared.end(), key) - shared.begin();
            if (g == shared.size()) {
                shared.push_back(key);
                declarations += "    AotVectorView<" + key.second + "> vb" + std::to_string(g) + ";\n";
            }
            site.view = "vb" + std::to_string(g);
            site.source = source;
        }
        lines_[i].replace(at, end + 2 - at, site.view + ", " + (source.empty() ? "" : source + ", "));
        // A view of null holds no index, so the site's null check waits
        // for its slow path.
        std::string checked;
        if (named && objectLine >= 2 && int64_t(objectLine) - 2 != receiverCheckLine_ &&
            nullCheckLine(lines_[objectLine - 2], &checked) && checked + ";" == object &&
            lines_[objectLine - 1] == "    {" && i + 1 < lines_.size()) {
            lines_[objectLine - 2].clear();
            lines_[i + 1].insert(lines_[i + 1].find_first_not_of(' '), "aotCheckNotNull(env, object); ");
        }
    }
    // After a slow path or a serviced interrupt: the shared views taken
    // again, the others forgotten.
    std::string refresh;
    for (size_t g = 0; g < shared.size(); g++)
        refresh += " vb" + std::to_string(g) + ".take(" + shared[g].first + ");";
    for (const Site& site : sites)
        if (!site.view.empty() && site.source.empty()) refresh += " " + site.view + ".forget();";
    for (size_t g = 0; g < shared.size(); g++)
        for (const size_t i : setBeforeLoops(shared[g].first))
            lines_[i] += " vb" + std::to_string(g) + ".take(" + shared[g].first + ");";
    for (std::string& l : lines_) {
        if (l == kViewReset)
            l = "       " + refresh;
        else if (pollLine(l))
            l = l.substr(0, l.find('a')) + "if (aotPollInterruptServiced(env, core)) {" + refresh + " }";
    }
    return declarations;
}

uint32_t MethodTranslator::knownSlotOffset(Traits* t, uint32_t k) const {
    // A class of another block, or one whose instances have native data
    // (whose size only the runtime knows), may be laid out otherwise at run
    // time; Object's instances are plain script objects. Only blocks of
    // script alone are laid out here (the caller tests), so no class of
    // this block has natives.
    for (Traits* c = t; c; c = c->base()) {
        if (c->pool() != pool_) {
            if (c->base() || c->builtinType != BUILTIN_object ||
                c->nativeSize() != QvmCore::kScriptObjectSize)
                return 0;
            break;
        }
        // A script's global object is laid out as an instance is; a script
        // has no subtypes.
        if (c->positionKind() != Traits::kInstance && !(c == t && c->positionKind() == Traits::kScript))
            return 0;
    }
    if (!t || !t->isResolved()) return 0;
    TraitsBindings* const b = t->getBindings();
    if (!b || !b->typesValid || k >= b->slots.size() || b->slots[k].word < 16) return 0;
    const uint32_t offset = t->slotOffset(k);
    return offset >= QvmCore::kScriptObjectSize ? offset : 0;
}

void MethodTranslator::handleEndMethod(FrameState*) {
    finishLayoutRuns();
    const std::string viewDeclarations = finishViews();
    std::string out;
    out += "// " + methodName() + " (method " + std::to_string(method_->index()) + ")";
    if (!sourceFile_.empty() || sourceLine_ >= 0) {
        out += ", " + (sourceFile_.empty() ? std::string("line ") : sourceFile_);
        if (sourceLine_ >= 0) out += (sourceFile_.empty() ? "" : ":") + std::to_string(sourceLine_);
    }
    // With direct calls of itself and definition locals, the body is a
    // function of its own that takes those locals as parameters (null from
    // other callers); the method's entry calls it.
    const bool selfBody = selfCalls_ && !definitionLocals_.empty();
    std::string selfDefinitions, selfNulls, selfParams;
    for (const std::string& v : definitionLocals_) {
        selfDefinitions += ", " + v;
        selfNulls += ", nullptr";
        selfParams += ", ScriptObject* " + v;
    }
    const std::string selfName = selfBody ? name_ + "Self" : name_;
    const std::string selfHead =
        "static " + std::string(cType(returnKind_)) + " " + selfName + "(" + params_ + selfParams + ")";
    // The body's first stores give the instance every declared default
    // before anything reads it.
    // The run ends at the first store not translated to fill a Number slot
    // in place (a setter or a late-bound store may run code).
    if (initSlotsLine_ >= 0) {
        std::set<uint32_t> filled;
        for (const auto& [offset, slot] : initStoreSites_) {
            if (slot < 0) break;
            filled.insert(uint32_t(slot));
        }
        if (std::includes(filled.begin(), filled.end(), initSlots_.begin(), initSlots_.end()))
            lines_[size_t(initSlotsLine_)] = kDefaultsByStores;
    }
    // Paths from the start that need no call frame run in an entry of their
    // own, the whole method a function beside it.
    const std::string framedName = selfName + "Framed";
    const std::string framedHead = "static " + std::string(cType(returnKind_)) + " " + framedName + "(" +
                                   params_ + (selfBody ? selfParams : std::string()) + ")";
    const std::string args = forwardArgs_ + (selfBody ? selfDefinitions : std::string());
    auto tailCall = [&](const std::string& framed) { return "return " + framed + "(" + args + ");"; };
    const std::string early = frameFreeEntry(tailCall(framedName));
    // The frame-free entry: head, then the paths that need no frame, each
    // ending in a call of framed, the whole method (the paths found once,
    // their calls of the whole method renamed for each copy).
    auto entryText = [&](const std::string& head, const std::string& framed) {
        std::string e = head + " {\n";
        for (size_t at = 0; at < args.size();) {
            const size_t end = std::min(args.find(", ", at), args.size());
            e += "    (void)" + args.substr(at, end - at) + ";\n";
            at = end + 2;
        }
        for (const std::string& v : used_) e += "    " + localDeclaration(v);
        for (uint32_t k = 0; k < intProductLocals_; k++)
            e += "    [[maybe_unused]] int64_t ip" + std::to_string(k) + " = 0;\n";
        std::string paths = early;
        if (framed != framedName) replaceAll(paths, tailCall(framedName), tailCall(framed));
        e += paths;
        return e + "    __builtin_unreachable();\n}\n";
    };
    // The whole method's body after its head, its direct calls of itself
    // calling selfCallee.
    // A looping method's receiver slots at offsets known here: the body
    // takes them as constants (a stored field is then read back without
    // reloading its offset), once their site records confirm them at entry;
    // while one does not (none recorded yet, or another layout), a copy of
    // the body with the offsets read at run time runs instead.
    KnownSlotOffsets knownOffsets;
    if (loops_ && receiverType_ && receiverCheckLine_ >= 0 && context_ && context_->scriptOnly && !selfBody &&
        !(selfCalls_ && !early.empty() && lines_.size() <= kUnrolledRecursionLines)) {
        for (const auto& [key, local] : slotOffsetLocals_) {
            if (key.first != receiverType_) continue;
            const auto site = slotOffsetSites_.find(local);
            if (site == slotOffsetSites_.end()) continue;
            if (const uint32_t offset = knownSlotOffset(key.first, key.second))
                knownOffsets[local] = {site->second, key.second, offset};
        }
    }
    const std::string runTimeOffsetsName = name_ + "Offsets";
    auto bodyText = [&](const std::string& selfCallee, bool known = false) {
        std::string b;
        b += "    QvmCore* const core = aotCoreOf(env);\n";
        // Without loops the pool is read where used, mostly on slow paths, which
        // spares every call two loads and a register kept across its calls.
        b += loops_ ? "    PoolObject* const pool = env->method()->pool();\n"
                    : "    const AotPoolOf pool(env);\n";
        b += "    (void)core;\n    (void)pool;\n";
        if (known) {
            std::string test = "!receiver";
            for (const auto& [local, at] : knownOffsets)
                test += " || aotSiteSlotOffset(pool, " + std::to_string(at.site) + "u, receiver, " +
                        std::to_string(at.slot) + "u) != " + std::to_string(at.offset) + "u";
            b += "    if (" + test + ") [[unlikely]]\n        " + tailCall(runTimeOffsetsName) + "\n";
        }
        b += interruptChecks() ? "    aotCheckEntry(env, core);\n" : "    aotCheckStack(env, core);\n";
        for (const std::string& v : used_) b += "    " + localDeclaration(v);
        for (uint32_t k : staticNameLocals_)
            b += "    const Multiname* sm" + std::to_string(k) + " = nullptr;\n";
        for (size_t k = 0; k < layoutRuns_.size(); k++)
            for (size_t p = 0; p < layoutRuns_[k].proofs.size(); p++) {
                const std::string o = runLocal(int(k), p, "o"), t = runLocal(int(k), p, "t"),
                                  v = runLocal(int(k), p, "v");
                b += "    Atom " + o + " = 0;\n    InlineHashtable* " + t + " = nullptr;\n";
                b += "    (void)" + o + ";\n    (void)" + t + ";\n";
                b += "    Atom* " + v + "[" + std::to_string(layoutRuns_[k].proofs[p].used.size()) +
                     "] = {};\n";
                b += "    (void)" + v + ";\n";
            }
        for (uint32_t k = 0; k < bindingCaches_; k++)
            b += "    AotBindingCache bc" + std::to_string(k) + ";\n";
        for (uint32_t k = 0; k < nameCaches_; k++) b += "    AotNameCache nc" + std::to_string(k) + ";\n";
        for (size_t k = 0; k < slotOffsetLocals_.size(); k++) {
            const std::string local = "so" + std::to_string(k);
            const auto at = known ? knownOffsets.find(local) : knownOffsets.end();
            b += at != knownOffsets.end()
                     ? "    constexpr uint32_t " + local + " = " + std::to_string(at->second.offset) + "u;\n"
                     : "    uint32_t " + local + " = 0;\n";
        }
        for (uint32_t k = 0; k < intProductLocals_; k++)
            b += "    int64_t ip" + std::to_string(k) + " = 0;\n";
        b += viewDeclarations;
        if (!selfBody)
            for (const std::string& v : definitionLocals_) b += "    ScriptObject* " + v + " = nullptr;\n";
        // Declared next to its link, so that no call comes between its
        // initialisation and the stores that link it.
        b += "    AotCallFrame callFrameRecord;\n    ScriptCallFrame& callFrame = callFrameRecord.frame;\n";
        b += "    aotPushCallFrame(core, env, &callFrame);\n";
        std::string indent;
        if (hasHandlers_) {
            if (returns_)
                b += std::string("    ") + cType(returnKind_) + " result = " +
                     (returnKind_ == Kind::Atom     ? "undefinedAtom"
                      : returnKind_ == Kind::Number ? "0.0"
                      : isPointer(returnKind_)      ? "nullptr"
                                                    : "0") +
                     ";\n";
            b += "    int32_t pcNow = -1;\n    int32_t resume = -1;\n    {\n    AotTry tryFrame(env);\n";
            b += "    for (;;) {\n        try {\n";
            b += "            switch (resume) {\n";
            ExceptionHandlerTable* table = method_->exceptions();
            for (int32_t k = 0; k < table->count(); k++)
                if (usedLabels_.count(table->handler(k).target))
                    b += "            case " + std::to_string(k) + ": goto L" +
                         std::to_string(table->handler(k).target) + ";\n";
            b += "            default: break;\n            }\n";
            indent = "        ";
        }
        for (size_t i = 0; i < lines_.size(); i++) {
            std::string l = lines_[i];
            if (l.size() > 1 && l[0] == 'L') {
                const int32_t off = std::stoi(l.substr(1));
                if (!usedLabels_.count(off)) continue;
                b += indent + l + "\n";
                continue;
            }
            if (selfCalls_) {
                replaceAll(l, kSelfCallee, selfCallee);
                replaceAll(l, kSelfDefinitions, selfBody ? selfDefinitions : std::string());
            }
            if (receiverCheckLine_ >= 0 && int64_t(i) > receiverCheckLine_)
                readReceiverSlotOffsets(l);
            else if (known)
                readReceiverSlotOffsets(l, &knownOffsets);
            b += indent + l + "\n";
            if (int64_t(i) == receiverCheckLine_)
                b += receiverSlotOffsets(indent, known ? &knownOffsets : nullptr);
        }
        if (hasHandlers_) {
            b += "        } catch (const ScriptThrow&) {\n";
            b += "            tryFrame.resumeAfterThrow();\n";
            b += "            if (tryFrame.notCatchable()) tryFrame.passOn();\n";
            b += "            const Atom thrown = tryFrame.caughtException();\n";
            b += "            (void)thrown;\n";
            b += "            resume = -1;\n";
            b += "            switch (pcNow) {\n";
            for (const std::string& text : catchOrder_) {
                for (int32_t off : catchCases_[text]) b += "            case " + std::to_string(off) + ":\n";
                std::string body = text;
                size_t pos = 0;
                while ((pos = body.find("\n", pos)) != std::string::npos && pos + 1 < body.size()) {
                    body.insert(pos + 1, "    ");
                    pos += 5;
                }
                b += "    " + body + "                break;\n";
            }
            b += "            default: break;\n            }\n";
            b += "            if (resume < 0) tryFrame.passOn();\n";
            b += "            tryFrame.reenter();\n";
            b += "        }\n    }\n    }\n";
            // Every way out of a method with try blocks that does not throw.
            if (returns_) b += "done:\n    aotPopCallFrame(core, &callFrame);\n    return result;\n";
        } else {
            b += "    __builtin_unreachable();\n";
        }
        b += "}\n";
        return b;
    };
    // A recursion whose leaves need no frame (fib's n < 2) is unrolled: the
    // whole method calls a second copy of its entry and body, inline in it,
    // which calls a third, which calls the first again; each inner copy
    // links its own call frame and makes its own entry check, so every level
    // of the recursion is seen as before, but two levels in three are
    // entered without a call, its saved registers or its stack frame.
    const uint32_t copies =
        selfCalls_ && !early.empty() && lines_.size() <= kUnrolledRecursionLines ? kUnrolledCopies : 1;
    auto innerName = [&](uint32_t k) {
        return selfName + "Inner" + (k > 1 ? std::to_string(k) : std::string());
    };
    const std::string innerSignature =
        std::string(cType(returnKind_)) + " %(" + params_ + (selfBody ? selfParams : std::string()) + ")";
    auto innerHead = [&](const std::string& name) {
        std::string h = innerSignature;
        return "[[gnu::always_inline]] inline static " + h.replace(h.find('%'), 1, name);
    };
    // The copy with the offsets read at run time comes first.
    const bool twoBodies = !knownOffsets.empty();
    if (twoBodies)
        out += "\n[[gnu::noinline]] static " + std::string(cType(returnKind_)) + " " + runTimeOffsetsName +
               "(" + params_ + ") {\n" + bodyText(selfName);
    if (!early.empty()) {
        out += "\n" + framedHead + ";";
        for (uint32_t k = 1; k < copies; k++)
            out += "\n" + innerHead(innerName(k)) + ";\n" + innerHead(innerName(k) + "Framed") + ";";
        out += "\n" + entryText(selfBody ? selfHead : declaration_, framedName);
        for (uint32_t k = 1; k < copies; k++) {
            out += entryText(innerHead(innerName(k)), innerName(k) + "Framed");
            out += innerHead(innerName(k) + "Framed") + " {\n" +
                   bodyText(k + 1 < copies ? innerName(k + 1) : selfName);
        }
        out += "[[gnu::noinline]] [[maybe_unused]] " + framedHead + " {\n" +
               bodyText(copies > 1 ? innerName(1) : selfName, twoBodies);
    } else {
        out += "\n" + (selfBody ? selfHead : declaration_) + " {\n" + bodyText(selfName, twoBodies);
    }
    if (selfBody)
        out += declaration_ + " {\n    return " + selfName + "(" + forwardArgs_ + selfNulls + ");\n}\n";
    definition_ = std::move(out);
}

} // namespace qvmplus::qaot
