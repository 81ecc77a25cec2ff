#include "tools/qbcdump/BlockPrinter.h"

#include "tools/qbcfile/ByteOutput.h"
#include "tools/qbcfile/CodeDecoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace qbcdump {

using namespace qbc;
using qvmplus::OperandForm;
using qvmplus::OperandKind;

namespace {

std::string hex(uint32_t v, int digits = 2) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t c = uint8_t(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c >= 0x80) {
            // Keep well-formed UTF-8 sequences, escape stray bytes.
            size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            bool ok = len && i + len <= s.size();
            for (size_t k = 1; ok && k < len; k++) ok = (uint8_t(s[i + k]) >> 6) == 2;
            if (ok) {
                out.append(s, i, len);
                i += len - 1;
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            }
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The shortest decimal text that reads back as the same double.
std::string number(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[40];
    for (int precision = 1; precision <= 17; precision++) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string s = buf;
    // Integral values get a decimal point so that they read as doubles.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string flagWords(uint8_t flags, const std::vector<std::pair<uint8_t, const char*>>& names) {
    std::string s;
    for (auto [bit, name] : names)
        if (flags & bit) s += std::string(s.empty() ? "" : " ") + name;
    return s;
}

class Printer {
public:
    explicit Printer(const Block& b) : b_(b) {
        firsts(b.strings, firstString_);
        firsts(b.ints, firstInt_);
        firsts(b.uints, firstUint_);
        for (size_t i = 0; i < b.doubles.size(); i++) {
            uint64_t bits;
            std::memcpy(&bits, &b.doubles[i], 8);
            firstDouble_.emplace(bits, uint32_t(i + 1));
        }
        for (size_t i = 0; i < b.namespaces.size(); i++)
            firstNs_.emplace(std::make_pair(b.namespaces[i].kind, b.namespaces[i].name), uint32_t(i + 1));
        for (size_t i = 0; i < b.namespaceSets.size(); i++)
            firstSet_.emplace(b.namespaceSets[i].namespaces, uint32_t(i + 1));
        for (size_t i = 0; i < b.multinames.size(); i++) {
            const Multiname& m = b.multinames[i];
            firstMn_.emplace(std::make_tuple(m.kind, m.ns, m.name, m.nsSet, m.base, m.params),
                             uint32_t(i + 1));
        }
    }

    std::string run();

private:
    const Block& b_;
    std::string out_;
    std::map<std::string, uint32_t> firstString_;
    std::map<int32_t, uint32_t> firstInt_;
    std::map<uint32_t, uint32_t> firstUint_;
    std::map<uint64_t, uint32_t> firstDouble_;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> firstNs_;
    std::map<std::vector<uint32_t>, uint32_t> firstSet_;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, std::vector<uint32_t>>, uint32_t>
        firstMn_;

    template <class V, class M>
    static void firsts(const std::vector<V>& v, M& map) {
        for (size_t i = 0; i < v.size(); i++) map.emplace(v[i], uint32_t(i + 1));
    }

    void line(const std::string& s) { out_ += s + "\n"; }
    static std::string commented(std::string s, const std::string& comment) {
        if (s.size() < 40)
            s.resize(40, ' ');
        else
            s += ' ';
        return s + "; " + comment;
    }
    static std::string raw(uint32_t i) { return "#" + std::to_string(i); }

    // Each reference by value when the value finds this index again.
    std::string str(uint32_t i) const {
        if (i == 0) return "*";
        if (i > b_.strings.size() || firstString_.at(b_.string(i)) != i) return raw(i);
        return quote(b_.string(i));
    }
    std::string ns(uint32_t i) const {
        if (i == 0 || i > b_.namespaces.size()) return raw(i);
        const Namespace& n = b_.ns(i);
        const char* kind = namespaceKindName(n.kind);
        if (firstNs_.at({n.kind, n.name}) != i) return raw(i);
        return (kind ? std::string(kind) : hex(n.kind)) + " " + str(n.name);
    }
    std::string set(uint32_t i) const {
        if (i == 0 || i > b_.namespaceSets.size() || firstSet_.at(b_.nsSet(i).namespaces) != i) return raw(i);
        std::string s = "[";
        for (uint32_t n : b_.nsSet(i).namespaces) s += (s.size() > 1 ? ", " : "") + ns(n);
        return s + "]";
    }
    // `limit`: only entries below it may be written by value (inside the
    // multiname pool, an entry may refer by value only to earlier ones).
    std::string mn(uint32_t i, uint32_t limit = UINT32_MAX) const {
        if (i == 0) return "*";
        if (i > b_.multinames.size() || i >= limit) return raw(i);
        const Multiname& m = b_.multiname(i);
        if (firstMn_.at(std::make_tuple(m.kind, m.ns, m.name, m.nsSet, m.base, m.params)) != i) return raw(i);
        return form(m, i);
    }
    std::string form(const Multiname& m, uint32_t self) const {
        switch (m.kind) {
        case mnkind::QName:
            return "qname(" + (m.ns ? ns(m.ns) : "*") + ", " + str(m.name) + ")";
        case mnkind::QNameA:
            return "qnamea(" + (m.ns ? ns(m.ns) : "*") + ", " + str(m.name) + ")";
        case mnkind::RTQName:
            return "rtqname(" + str(m.name) + ")";
        case mnkind::RTQNameA:
            return "rtqnamea(" + str(m.name) + ")";
        case mnkind::RTQNameL:
            return "rtqnamel";
        case mnkind::RTQNameLA:
            return "rtqnamela";
        case mnkind::Multiname:
            return "multiname(" + str(m.name) + ", " + set(m.nsSet) + ")";
        case mnkind::MultinameA:
            return "multinamea(" + str(m.name) + ", " + set(m.nsSet) + ")";
        case mnkind::MultinameL:
            return "multinamel(" + set(m.nsSet) + ")";
        case mnkind::MultinameLA:
            return "multinamela(" + set(m.nsSet) + ")";
        case mnkind::TypeName: {
            std::string s = "typename(" + mn(m.base, self);
            for (uint32_t p : m.params) s += ", " + mn(p, self);
            return s + ")";
        }
        }
        return "?";
    }
    std::string method(uint32_t i) const {
        return i < b_.methods.size() ? "@m" + std::to_string(i) : std::to_string(i);
    }
    std::string methodComment(uint32_t i) const {
        if (i >= b_.methods.size()) return "no such method";
        uint32_t name = b_.methods[i].name;
        return name && name <= b_.strings.size()
                   ? "method " + std::to_string(i) + " " + quote(b_.string(name))
                   : "method " + std::to_string(i);
    }
    std::string cls(uint32_t i) const {
        return i < b_.instances.size() ? "@c" + std::to_string(i) : std::to_string(i);
    }
    std::string value(uint32_t index, uint8_t kind) const;
    std::string trait(const Trait& t) const;
    void traits(const std::vector<Trait>& ts, const std::string& prefix);
    void pools();
    void methods();
    void classes();
    void body(const MethodBody& body, size_t n);
    std::string instruction(const Instruction& in, const std::map<size_t, std::string>& labels) const;
};

std::string Printer::value(uint32_t index, uint8_t kind) const {
    std::string rawValue = "value " + hex(kind) + " " + std::to_string(index);
    switch (kind) {
    case valuekind::Int:
        if (index >= 1 && index <= b_.ints.size() && firstInt_.at(b_.ints[index - 1]) == index)
            return "int " + std::to_string(b_.ints[index - 1]);
        return "int " + raw(index);
    case valuekind::UInt:
        if (index >= 1 && index <= b_.uints.size() && firstUint_.at(b_.uints[index - 1]) == index)
            return "uint " + std::to_string(b_.uints[index - 1]);
        return "uint " + raw(index);
    case valuekind::Double:
        if (index >= 1 && index <= b_.doubles.size()) {
            double d = b_.doubles[index - 1];
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            bool canonicalNaN = !std::isnan(d) || bits == 0x7FF8000000000000ull;
            if (canonicalNaN && firstDouble_.at(bits) == index) return "double " + number(d);
        }
        return "double " + raw(index);
    case valuekind::Utf8: {
        std::string s = str(index);
        return s[0] == '"' ? s : "utf8 " + raw(index);
    }
    case valuekind::True:
        return index == kind ? "true" : rawValue;
    case valuekind::False:
        return index == kind ? "false" : rawValue;
    case valuekind::Null:
        return index == kind ? "null" : rawValue;
    default:
        if (namespaceKindName(kind) && index >= 1 && index <= b_.namespaces.size() &&
            b_.ns(index).kind == kind) {
            std::string s = ns(index);
            if (s[0] != '#') return s;
        }
        return rawValue;
    }
}

std::string Printer::trait(const Trait& t) const {
    const char* kind = traitKindName(t.kind);
    std::string s = (kind ? std::string(kind) : "kind " + std::to_string(int(t.kind))) + " " + mn(t.name);
    switch (t.kind) {
    case TraitKind::Slot:
    case TraitKind::Const:
        s += " id " + std::to_string(t.slotId);
        if (t.typeName) s += " : " + mn(t.typeName);
        if (t.valueIndex) s += " = " + value(t.valueIndex, t.valueKind);
        break;
    case TraitKind::Class:
        s += " id " + std::to_string(t.slotId) + " class " + cls(t.index);
        break;
    default:
        s += " disp " + std::to_string(t.slotId) + " method " + method(t.index);
        break;
    }
    if (t.attributes & traitattr::Final) s += " final";
    if (t.attributes & traitattr::Override) s += " override";
    if (uint8_t other = t.attributes & ~(traitattr::Final | traitattr::Override | traitattr::Metadata))
        s += " attr " + std::to_string(other);
    if (!t.metadata.empty() || (t.attributes & traitattr::Metadata)) {
        s += " metadata";
        for (uint32_t m : t.metadata)
            s += m < b_.metadata.size() ? " @md" + std::to_string(m) : " " + std::to_string(m);
    }
    return s;
}

void Printer::traits(const std::vector<Trait>& ts, const std::string& prefix) {
    for (const Trait& t : ts) line("  " + prefix + trait(t));
}

void Printer::pools() {
    for (size_t i = 0; i < b_.ints.size(); i++)
        line(commented(".int " + std::to_string(b_.ints[i]), raw(uint32_t(i + 1))));
    for (size_t i = 0; i < b_.uints.size(); i++)
        line(commented(".uint " + std::to_string(b_.uints[i]), raw(uint32_t(i + 1))));
    for (size_t i = 0; i < b_.doubles.size(); i++) {
        uint64_t bits;
        std::memcpy(&bits, &b_.doubles[i], 8);
        char text[32];
        std::snprintf(text, sizeof text, "bits 0x%016llX", static_cast<unsigned long long>(bits));
        bool plain = !std::isnan(b_.doubles[i]) || bits == 0x7FF8000000000000ull;
        line(commented(".double " + (plain ? number(b_.doubles[i]) : std::string(text)),
                       raw(uint32_t(i + 1))));
    }
    for (size_t i = 0; i < b_.strings.size(); i++)
        line(commented(".string " + quote(b_.strings[i]), raw(uint32_t(i + 1))));
    for (size_t i = 0; i < b_.namespaces.size(); i++) {
        const Namespace& n = b_.namespaces[i];
        const char* kind = namespaceKindName(n.kind);
        line(commented(".namespace " + (kind ? std::string(kind) : hex(n.kind)) + " " + str(n.name),
                       raw(uint32_t(i + 1))));
    }
    for (size_t i = 0; i < b_.namespaceSets.size(); i++) {
        std::string s = ".nsset [";
        for (uint32_t n : b_.namespaceSets[i].namespaces)
            s += std::string(s.back() == '[' ? "" : ", ") + ns(n);
        line(commented(s + "]", raw(uint32_t(i + 1))));
    }
    for (size_t i = 0; i < b_.multinames.size(); i++)
        line(commented(".multiname " + form(b_.multinames[i], uint32_t(i + 1)), raw(uint32_t(i + 1))));
}

void Printer::methods() {
    static const std::vector<std::pair<uint8_t, const char*>> names = {
#define METHOD_FLAG(Name, bit, text) {bit, text},
#include "vm/qbcformat/Flags.def"
    };
    for (size_t i = 0; i < b_.methods.size(); i++) {
        const MethodInfo& m = b_.methods[i];
        line("");
        line(commented(".method @m" + std::to_string(i), "method " + std::to_string(i)));
        if (m.name) line("  name " + str(m.name));
        if (m.returnType) line("  returns " + mn(m.returnType));
        size_t n = m.paramTypes.size(), k = m.options.size();
        bool names0x80 = (m.flags & methodflag::HasParamNames) || !m.paramNames.empty();
        for (size_t p = 0; p < n; p++) {
            std::string s = "  param " + mn(m.paramTypes[p]);
            if (names0x80 && p < m.paramNames.size()) {
                uint32_t nm = m.paramNames[p];
                s += " " + (nm == 0 ? raw(0) : str(nm));
            }
            if (k <= n && p >= n - k)
                s += " = " + value(m.options[p - (n - k)].index, m.options[p - (n - k)].kind);
            line(s);
        }
        if (k > n)
            for (const OptionalValue& v : m.options) line("  option " + value(v.index, v.kind));
        if (m.flags) line(commented("  flags " + hex(m.flags), flagWords(m.flags, names)));
        line(".end");
    }
}

void Printer::classes() {
    static const std::vector<std::pair<uint8_t, const char*>> names = {
#define INSTANCE_FLAG(Name, bit, text) {bit, text},
#include "vm/qbcformat/Flags.def"
    };
    for (size_t i = 0; i < b_.instances.size(); i++) {
        const Instance& in = b_.instances[i];
        line("");
        line(commented(".class @c" + std::to_string(i) + " " + mn(in.name), "class " + std::to_string(i)));
        if (in.superName) line("  extends " + mn(in.superName));
        if (!in.interfaces.empty()) {
            std::string s = "  implements ";
            for (size_t k = 0; k < in.interfaces.size(); k++) s += (k ? ", " : "") + mn(in.interfaces[k]);
            line(s);
        }
        if (in.flags) line(commented("  flags " + hex(in.flags), flagWords(in.flags, names)));
        if (in.protectedNs) line("  protected " + ns(in.protectedNs));
        line(commented("  iinit " + method(in.iinit), methodComment(in.iinit)));
        if (i < b_.classes.size())
            line(commented("  cinit " + method(b_.classes[i].cinit), methodComment(b_.classes[i].cinit)));
        traits(in.traits, "");
        if (i < b_.classes.size()) traits(b_.classes[i].traits, "static ");
        line(".end");
    }
}

std::string Printer::instruction(const Instruction& in, const std::map<size_t, std::string>& labels) const {
    const qvmplus::OpcodeInfo& info = in.info();
    std::string s = info.name;
    auto target = [&](int64_t t, int32_t rawOffset) {
        auto it = t >= 0 ? labels.find(size_t(t)) : labels.end();
        return it != labels.end() ? it->second : "#" + std::to_string(rawOffset);
    };
    auto operand = [&](OperandKind kind, uint32_t v) -> std::string {
        switch (kind) {
        case OperandKind::STRING:
            return str(v);
        case OperandKind::INT:
            return v >= 1 && v <= b_.ints.size() && firstInt_.at(b_.ints[v - 1]) == v
                       ? std::to_string(b_.ints[v - 1])
                       : raw(v);
        case OperandKind::UINT:
            return v >= 1 && v <= b_.uints.size() && firstUint_.at(b_.uints[v - 1]) == v
                       ? std::to_string(b_.uints[v - 1])
                       : raw(v);
        case OperandKind::DOUBLE: {
            std::string d = value(v, valuekind::Double);
            return d.substr(7); // after "double "
        }
        case OperandKind::NAMESPACE:
            return ns(v);
        case OperandKind::MULTINAME:
            return mn(v);
        case OperandKind::METHOD:
            return method(v);
        case OperandKind::CLASS:
            return cls(v);
        case OperandKind::IMM:
            return std::to_string(int32_t(v));
        default:
            return std::to_string(v);
        }
    };
    switch (info.form) {
    case OperandForm::NONE:
        break;
    case OperandForm::U8:
        s += " " + std::to_string(int8_t(in.op1));
        break;
    case OperandForm::U30:
        s += " " + operand(info.kind1, in.op1);
        break;
    case OperandForm::U30_U30:
        s += " " + operand(info.kind1, in.op1) + " " + operand(info.kind2, in.op2);
        break;
    case OperandForm::S24:
        s += " " + target(int64_t(in.pc + in.length) + in.offset, in.offset);
        break;
    case OperandForm::SWITCH:
        s += " " + target(int64_t(in.pc) + in.offset, in.offset);
        for (int32_t c : in.caseOffsets) s += " " + target(int64_t(in.pc) + c, c);
        break;
    case OperandForm::DEBUG:
        s += " " + std::to_string(in.byte) + " " + str(in.op1) + " " + std::to_string(in.debugRegister) +
             " " + std::to_string(in.op2);
        break;
    }
    return s;
}

// Re-encodes an instruction from its decoded fields, to tell whether its
// bytes are the plain encoding (else they are printed as raw bytes).
std::vector<uint8_t> encode(const Instruction& in) {
    ByteOutput out;
    out.u8(in.opcode);
    switch (in.info().form) {
    case OperandForm::NONE:
        break;
    case OperandForm::U8:
        out.u8(uint8_t(in.op1));
        break;
    case OperandForm::U30:
        out.u32(in.op1);
        break;
    case OperandForm::U30_U30:
        out.u32(in.op1);
        out.u32(in.op2);
        break;
    case OperandForm::S24:
        out.s24(in.offset);
        break;
    case OperandForm::SWITCH:
        out.s24(in.offset);
        out.u32(in.op2);
        for (int32_t c : in.caseOffsets) out.s24(c);
        break;
    case OperandForm::DEBUG:
        out.u8(in.byte);
        out.u32(in.op1);
        out.u8(in.debugRegister);
        out.u32(in.op2);
        break;
    }
    return std::move(out.bytes());
}

void Printer::body(const MethodBody& body, size_t n) {
    line("");
    line(commented(".body " + method(body.method),
                   "body " + std::to_string(n) + ", " + methodComment(body.method)));
    line("  .max_stack " + std::to_string(body.maxStack));
    line("  .local_count " + std::to_string(body.localCount));
    line("  .init_scope_depth " + std::to_string(body.initScopeDepth));
    line("  .max_scope_depth " + std::to_string(body.maxScopeDepth));
    if (body.codeLengthOverride) line("  .code_length " + std::to_string(*body.codeLengthOverride));
    for (const ExceptionInfo& e : body.exceptions) {
        std::string s = "  .handler " + std::to_string(e.from) + " " + std::to_string(e.to) + " " +
                        std::to_string(e.target);
        if (e.type) s += " type " + mn(e.type);
        if (e.varName) s += " name " + mn(e.varName);
        line(s);
    }
    for (const Trait& t : body.traits) line("  .trait " + trait(t));

    // Decode once for the instruction starts, then print with labels.
    struct Decoded {
        Instruction in;
        bool ok;
        bool decoded;
    };
    std::vector<Decoded> code;
    std::set<size_t> starts;
    for (size_t pc = 0; pc < body.code.size();) {
        Decoded d;
        d.ok = d.decoded = CodeDecoder::decode(body.code, pc, d.in).empty();
        if (d.ok && encode(d.in) !=
                        std::vector<uint8_t>(body.code.begin() + pc, body.code.begin() + pc + d.in.length))
            d.ok = false;
        starts.insert(pc);
        pc += d.in.length;
        code.push_back(std::move(d));
    }
    std::map<size_t, std::string> labels;
    for (const Decoded& d : code)
        if (d.ok)
            for (int64_t t : d.in.targets())
                if (t >= 0 && starts.count(size_t(t))) labels.emplace(size_t(t), "L" + std::to_string(t));
    for (const ExceptionInfo& e : body.exceptions)
        if (starts.count(e.target)) labels.emplace(e.target, "L" + std::to_string(e.target));
    for (const Decoded& d : code) {
        if (auto it = labels.find(d.in.pc); it != labels.end()) line(it->second + ":");
        std::string text;
        if (d.ok) {
            text = "    " + instruction(d.in, labels);
        } else {
            text = "    .byte";
            for (size_t k = 0; k < d.in.length; k++) text += " " + hex(body.code[d.in.pc + k]);
        }
        std::string comment = std::to_string(d.in.pc);
        if (d.ok && d.in.info().kind1 == OperandKind::METHOD) comment += ", " + methodComment(d.in.op1);
        if (d.ok && d.in.info().kind1 == OperandKind::CLASS && d.in.op1 < b_.instances.size())
            comment += ", class " + mn(b_.instances[d.in.op1].name);
        if (!d.ok)
            comment += !d.in.info().isInstruction() ? ", not an instruction"
                       : d.decoded                  ? ", operands not in their shortest encoding"
                                                    : ", runs past the end of the code";
        line(commented(text, comment));
    }
    line(".end");
}

std::string Printer::run() {
    line(".version " + std::to_string(b_.version >> 16) + " " + std::to_string(b_.version & 0xFFFF));
    pools();
    for (size_t i = 0; i < b_.metadata.size(); i++) {
        const Metadata& md = b_.metadata[i];
        std::string s = ".metadata @md" + std::to_string(i) + " " + (md.name ? str(md.name) : raw(0));
        for (const MetadataItem& it : md.items) {
            std::string v = it.value ? str(it.value) : raw(0);
            s += " " + (it.key ? str(it.key) + "=" + v : v);
        }
        line(s);
    }
    methods();
    classes();
    for (const Script& sc : b_.scripts) {
        line("");
        line(".script");
        line(commented("  init " + method(sc.init), methodComment(sc.init)));
        traits(sc.traits, "");
        line(".end");
    }
    for (size_t i = 0; i < b_.bodies.size(); i++) body(b_.bodies[i], i);
    if (!b_.trailing.empty()) {
        std::string s = ".trailing";
        for (uint8_t c : b_.trailing) s += " " + hex(c);
        line("");
        line(s);
    }
    return out_;
}

} // namespace

std::string BlockPrinter::print(const Block& block) {
    return Printer(block).run();
}

} // namespace qbcdump
