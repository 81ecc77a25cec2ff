#include "tools/qasm/Assembler.h"

#include "bytes/AsciiCase.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qbcfile/ByteOutput.h"
#include "tools/qbcfile/CodeFlow.h"
#include "tools/qbcfile/PoolBuilder.h"
#include "vm/qbcformat/Opcodes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace qasm {

using namespace qbc;
using qvmplus::OperandForm;
using qvmplus::OperandKind;

namespace {

// ---- Lines and tokens

enum class T { Ident, Number, String, Ref, Raw, Punct };

struct Token {
    T type;
    std::string text; // identifier, string bytes, reference name, punctuation
    double number = 0;
    int64_t integer = 0;
    bool isInteger = false;
};

struct Line {
    int number = 0;
    std::vector<Token> tokens;
};

bool identStart(char c) {
    return std::isalpha(uint8_t(c)) || c == '_' || c == '$' || c == '.';
}
bool identChar(char c) {
    return std::isalnum(uint8_t(c)) || c == '_' || c == '$' || c == '.';
}

class Lexer {
public:
    Lexer(const std::string& file) : file_(file) {}

    std::vector<Line> lines(std::string_view text) {
        std::vector<Line> out;
        int number = 0;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            number++;
            Line l;
            l.number = number;
            lex(text.substr(start, end - start), l);
            if (!l.tokens.empty()) out.push_back(std::move(l));
            start = end + 1;
        }
        return out;
    }

private:
    std::string file_;

    [[noreturn]] void fail(int line, const std::string& m) { throw AssemblyError(file_, line, m); }

    static bool number(std::string_view s, size_t& i, Token& t) {
        size_t j = i;
        bool negative = false;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) {
            negative = s[j] == '-';
            j++;
        }
        if (j >= s.size() || !std::isdigit(uint8_t(s[j]))) return false;
        if (s[j] == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
            size_t k = j + 2;
            uint64_t v = 0;
            while (k < s.size() && std::isxdigit(uint8_t(s[k]))) {
                v = v * 16 +
                    uint64_t(std::isdigit(uint8_t(s[k])) ? s[k] - '0' : (bytes::asciiLower(s[k]) - 'a' + 10));
                k++;
            }
            if (k == j + 2 || k - j - 2 > 16) return false;
            t.type = T::Number;
            t.isInteger = true;
            t.integer = negative ? -int64_t(v) : int64_t(v);
            t.number = double(t.integer);
            t.text = std::string(s.substr(i, k - i));
            i = k;
            return true;
        }
        size_t k = j;
        while (k < s.size() && std::isdigit(uint8_t(s[k]))) k++;
        bool isFloat = false;
        if (k < s.size() && s[k] == '.') {
            isFloat = true;
            k++;
            while (k < s.size() && std::isdigit(uint8_t(s[k]))) k++;
        }
        if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
            size_t e = k + 1;
            if (e < s.size() && (s[e] == '-' || s[e] == '+')) e++;
            if (e < s.size() && std::isdigit(uint8_t(s[e]))) {
                isFloat = true;
                k = e;
                while (k < s.size() && std::isdigit(uint8_t(s[k]))) k++;
            }
        }
        t.type = T::Number;
        t.text = std::string(s.substr(i, k - i));
        t.number = std::strtod(t.text.c_str(), nullptr);
        t.isInteger = !isFloat && t.text.size() < 19;
        if (t.isInteger) t.integer = std::strtoll(t.text.c_str(), nullptr, 10);
        i = k;
        return true;
    }

    void lex(std::string_view s, Line& l) {
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == ';') break;
            if (std::isspace(uint8_t(c))) {
                i++;
                continue;
            }
            Token t;
            if (c == '"') {
                t.type = T::String;
                i++;
                for (;;) {
                    if (i >= s.size()) fail(l.number, "unterminated string");
                    char d = s[i++];
                    if (d == '"') break;
                    if (d != '\\') {
                        t.text += d;
                        continue;
                    }
                    if (i >= s.size()) fail(l.number, "unterminated string");
                    char e = s[i++];
                    switch (e) {
                    case 'n':
                        t.text += '\n';
                        break;
                    case 't':
                        t.text += '\t';
                        break;
                    case 'r':
                        t.text += '\r';
                        break;
                    case '0':
                        t.text += '\0';
                        break;
                    case '\\':
                        t.text += '\\';
                        break;
                    case '"':
                        t.text += '"';
                        break;
                    case 'x': {
                        if (i + 2 > s.size() || !std::isxdigit(uint8_t(s[i])) ||
                            !std::isxdigit(uint8_t(s[i + 1])))
                            fail(l.number, "\\x needs two hex digits");
                        t.text += char(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
                        i += 2;
                        break;
                    }
                    case 'u': { // \u{hex}: the UTF-8 bytes of a code point
                        size_t close = s.find('}', i);
                        if (i >= s.size() || s[i] != '{' || close == std::string_view::npos ||
                            close == i + 1 || close - i - 1 > 6)
                            fail(l.number, "\\u needs {hex}");
                        uint32_t cp = 0;
                        for (size_t k = i + 1; k < close; k++) {
                            if (!std::isxdigit(uint8_t(s[k]))) fail(l.number, "\\u needs {hex}");
                            cp = cp * 16 + uint32_t(std::isdigit(uint8_t(s[k]))
                                                        ? s[k] - '0'
                                                        : bytes::asciiLower(s[k]) - 'a' + 10);
                        }
                        if (cp > 0x10FFFF) fail(l.number, "\\u{...} beyond U+10FFFF");
                        i = close + 1;
                        if (cp < 0x80) {
                            t.text += char(cp);
                        } else if (cp < 0x800) {
                            t.text += char(0xC0 | (cp >> 6));
                            t.text += char(0x80 | (cp & 0x3F));
                        } else if (cp < 0x10000) {
                            t.text += char(0xE0 | (cp >> 12));
                            t.text += char(0x80 | ((cp >> 6) & 0x3F));
                            t.text += char(0x80 | (cp & 0x3F));
                        } else {
                            t.text += char(0xF0 | (cp >> 18));
                            t.text += char(0x80 | ((cp >> 12) & 0x3F));
                            t.text += char(0x80 | ((cp >> 6) & 0x3F));
                            t.text += char(0x80 | (cp & 0x3F));
                        }
                        break;
                    }
                    default:
                        fail(l.number, std::string("unknown escape \\") + e);
                    }
                }
            } else if (c == '@') {
                t.type = T::Ref;
                size_t j = ++i;
                while (i < s.size() && identChar(s[i])) i++;
                if (i == j) fail(l.number, "@ needs a name");
                t.text = std::string(s.substr(j, i - j));
            } else if (c == '#') {
                i++;
                if (!number(s, i, t) || !t.isInteger) fail(l.number, "# needs an integer");
                t.type = T::Raw;
            } else if (s.substr(i, 9) == "-Infinity") {
                t.type = T::Ident;
                t.text = "-Infinity";
                i += 9;
            } else if (number(s, i, t)) {
            } else if (identStart(c)) {
                t.type = T::Ident;
                size_t j = i;
                while (i < s.size() && identChar(s[i])) i++;
                t.text = std::string(s.substr(j, i - j));
            } else if (std::strchr("()[],=:*", c)) {
                t.type = T::Punct;
                t.text = std::string(1, c);
                i++;
            } else {
                fail(l.number, std::string("unexpected character '") + c + "'");
            }
            l.tokens.push_back(std::move(t));
        }
    }
};

// A cursor over one line's tokens.
class Cursor {
public:
    Cursor(const Line& line, const std::string& file, size_t start = 0)
        : line_(line), file_(file), i_(start) {}

    bool atEnd() const { return i_ >= line_.tokens.size(); }
    const Token* peek(size_t ahead = 0) const {
        return i_ + ahead < line_.tokens.size() ? &line_.tokens[i_ + ahead] : nullptr;
    }
    const Token& next() {
        if (atEnd()) fail("unexpected end of line");
        return line_.tokens[i_++];
    }
    bool isIdent(const char* word, size_t ahead = 0) const {
        const Token* t = peek(ahead);
        return t && t->type == T::Ident && t->text == word;
    }
    bool isPunct(char c) const {
        const Token* t = peek();
        return t && t->type == T::Punct && t->text[0] == c;
    }
    bool acceptIdent(const char* word) {
        if (!isIdent(word)) return false;
        i_++;
        return true;
    }
    bool acceptPunct(char c) {
        if (!isPunct(c)) return false;
        i_++;
        return true;
    }
    void expectPunct(char c) {
        if (!acceptPunct(c)) fail(std::string("expected '") + c + "'");
    }
    std::string ident() {
        const Token& t = next();
        if (t.type != T::Ident) fail("expected a word, found '" + t.text + "'");
        return t.text;
    }
    int64_t integer(int64_t lo = std::numeric_limits<int32_t>::min(), int64_t hi = 0xFFFFFFFFll) {
        const Token& t = next();
        if ((t.type != T::Number && t.type != T::Raw) || !t.isInteger) fail("expected an integer");
        if (t.integer < lo || t.integer > hi) fail("integer " + t.text + " out of range");
        return t.integer;
    }
    uint32_t u32() { return uint32_t(integer(0, 0xFFFFFFFFll)); }
    void end() {
        if (!atEnd()) fail("unexpected '" + peek()->text + "'");
    }
    [[noreturn]] void fail(const std::string& m) const { throw AssemblyError(file_, line_.number, m); }

private:
    const Line& line_;
    const std::string& file_;
    size_t i_;
};

// A directive with the lines up to its `.end`, or a single line.
struct Group {
    const Line* head;
    std::vector<const Line*> lines;
};

bool isBlockDirective(const std::string& d) {
    return d == ".method" || d == ".body" || d == ".class" || d == ".script" || d == ".raw";
}

const std::map<std::string, uint8_t> kNamespaceKinds = {
#define NAMESPACE_KIND(Name, byte, text, listing) {text, byte},
#include "vm/qbcformat/ConstantKinds.def"
};

const std::map<std::string, uint8_t> kMethodFlags = {
#define METHOD_FLAG(Name, bit, text) {text, bit},
#include "vm/qbcformat/Flags.def"
};

const std::map<std::string, uint8_t> kInstanceFlags = {
#define INSTANCE_FLAG(Name, bit, text) {text, bit},
#include "vm/qbcformat/Flags.def"
};

const std::map<std::string, TraitKind> kTraitKinds = {
#define TRAIT_KIND(Name, value, text) {text, TraitKind::Name},
#include "vm/qbcformat/TraitKinds.def"
#undef TRAIT_KIND
};

// Opcode names that spell instructions of the bytecode.
const std::map<std::string, uint8_t>& opcodesByName() {
    static const std::map<std::string, uint8_t> map = [] {
        std::map<std::string, uint8_t> m;
        for (int c = 0; c < 256; c++)
            if (qvmplus::opcodeInfo(uint8_t(c)).isInstruction())
                m.emplace(qvmplus::opcodeName(uint8_t(c)), uint8_t(c));
        return m;
    }();
    return map;
}

// A body being assembled, with what still needs the whole file.
struct PendingBody {
    size_t index; // into block.bodies
    bool maxStack = false, localCount = false, maxScope = false;
};

class Assembly {
public:
    explicit Assembly(const std::string& file) : file_(file), pool_(block_) {}

    void run(std::string_view text);
    std::vector<uint8_t> bytes();
    Block& block() { return block_; }
    bool hasRaw() const { return raw_.has_value(); }

private:
    std::string file_;
    Block block_;
    PoolBuilder pool_;
    std::vector<Line> lines_;
    std::map<std::string, uint32_t> methodLabels_, classLabels_, metadataLabels_;
    size_t declaredMethods_ = 0;
    std::vector<PendingBody> pending_;
    std::optional<std::vector<uint8_t>> raw_;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> patches_;
    std::optional<size_t> truncate_;

    [[noreturn]] void fail(const Line& l, const std::string& m) { throw AssemblyError(file_, l.number, m); }

    std::vector<Group> groups();
    void declare(const std::vector<Group>& gs);
    void topLevel(const Group& g);
    void method(const Group& g, uint32_t index);
    void classDef(const Group& g, uint32_t index);
    void script(const Group& g);
    void rawSection(const Group& g);
    void body(uint32_t method, const std::vector<const Line*>& lines, size_t from);
    uint32_t autoMethod();
    void finishBodies();

    // Operands of the text form.
    uint32_t stringRef(Cursor& c);
    uint32_t nsRef(Cursor& c);
    uint32_t nsSetRef(Cursor& c);
    uint32_t mnRef(Cursor& c);
    Multiname mnValue(Cursor& c);
    uint32_t labelRef(Cursor& c, const std::map<std::string, uint32_t>& labels, const char* what,
                      const char* expected);
    uint32_t methodRef(Cursor& c);
    uint32_t classRef(Cursor& c);
    uint32_t metadataRef(Cursor& c);
    OptionalValue value(Cursor& c);
    double doubleValue(Cursor& c);
    Trait trait(Cursor& c);
};

std::vector<Group> Assembly::groups() {
    std::vector<Group> out;
    for (size_t i = 0; i < lines_.size(); i++) {
        const Line& l = lines_[i];
        const Token& t = l.tokens[0];
        if (t.type != T::Ident || t.text[0] != '.') fail(l, "expected a directive, found '" + t.text + "'");
        Group g{&l, {}};
        if (isBlockDirective(t.text)) {
            size_t j = i + 1;
            for (; j < lines_.size(); j++) {
                const Token& u = lines_[j].tokens[0];
                if (u.type == T::Ident && u.text == ".end") break;
                if (u.type == T::Ident && isBlockDirective(u.text) && u.text != ".body")
                    fail(lines_[j], t.text + " of line " + std::to_string(l.number) + " has no .end");
                g.lines.push_back(&lines_[j]);
            }
            if (j == lines_.size()) fail(l, t.text + " has no .end");
            if (lines_[j].tokens.size() != 1) fail(lines_[j], ".end takes nothing");
            i = j;
        } else if (t.text == ".end") {
            fail(l, ".end without a directive");
        }
        out.push_back(std::move(g));
    }
    return out;
}

// Labels of methods, classes and metadata, numbered in the order of their
// directives, so that they can be used before they are defined.
void Assembly::declare(const std::vector<Group>& gs) {
    auto label = [&](const Group& g, std::map<std::string, uint32_t>& map, uint32_t index) {
        if (g.head->tokens.size() > 1 && g.head->tokens[1].type == T::Ref)
            if (!map.emplace(g.head->tokens[1].text, index).second)
                fail(*g.head, "label @" + g.head->tokens[1].text + " defined twice");
    };
    uint32_t methods = 0, classes = 0, metadata = 0;
    for (const Group& g : gs) {
        const std::string& d = g.head->tokens[0].text;
        if (d == ".method") label(g, methodLabels_, methods++);
        if (d == ".class") label(g, classLabels_, classes++);
        if (d == ".metadata") label(g, metadataLabels_, metadata++);
    }
    declaredMethods_ = methods;
    block_.methods.resize(methods);
    block_.instances.resize(classes);
    block_.classes.resize(classes);
    block_.metadata.resize(metadata);
}

void Assembly::run(std::string_view text) {
    lines_ = Lexer(file_).lines(text);
    std::vector<Group> gs = groups();
    declare(gs);
    uint32_t methods = 0, classes = 0, metadata = 0;
    for (const Group& g : gs) {
        const std::string& d = g.head->tokens[0].text;
        if (d == ".method") {
            method(g, methods++);
        } else if (d == ".class") {
            classDef(g, classes++);
        } else if (d == ".metadata") {
            Cursor c(*g.head, file_, 1);
            if (c.peek() && c.peek()->type == T::Ref) c.next();
            Metadata& md = block_.metadata[metadata++];
            md.name = stringRef(c);
            while (!c.atEnd()) {
                MetadataItem it;
                uint32_t first = stringRef(c);
                if (c.acceptPunct('=')) {
                    it.key = first;
                    it.value = stringRef(c);
                } else {
                    it.value = first;
                }
                md.items.push_back(it);
            }
        } else if (d == ".body") {
            Cursor c(*g.head, file_, 1);
            uint32_t m = methodRef(c);
            c.end();
            body(m, g.lines, 0);
        } else if (d == ".script") {
            script(g);
        } else if (d == ".raw") {
            rawSection(g);
        } else {
            topLevel(g);
        }
    }
    finishBodies();
    if (raw_ && (!block_.methods.empty() || !block_.scripts.empty() || !block_.strings.empty() ||
                 !block_.multinames.empty() || !block_.bodies.empty()))
        throw AssemblyError(file_, 0, "a .raw section cannot be combined with structured directives");
}

void Assembly::topLevel(const Group& g) {
    const Line& l = *g.head;
    Cursor c(l, file_, 1);
    const std::string& d = l.tokens[0].text;
    if (d == ".version") {
        int64_t a = c.integer(0, 0xFFFFFFFFll);
        if (!c.atEnd()) {
            int64_t minor = c.integer(0, 0xFFFF);
            if (a > 0xFFFF) c.fail("major version out of range");
            block_.version = uint32_t(a) << 16 | uint32_t(minor);
        } else {
            block_.version = uint32_t(a);
        }
    } else if (d == ".int") {
        while (!c.atEnd()) pool_.appendInt(int32_t(c.integer(INT32_MIN, 0xFFFFFFFFll)));
    } else if (d == ".uint") {
        while (!c.atEnd()) pool_.appendUint(c.u32());
    } else if (d == ".double") {
        while (!c.atEnd()) pool_.appendDouble(doubleValue(c));
    } else if (d == ".string") {
        while (!c.atEnd()) {
            const Token& t = c.next();
            if (t.type != T::String) c.fail("expected a string");
            pool_.appendString(t.text);
        }
    } else if (d == ".namespace") {
        const Token& k = c.next();
        uint8_t kind;
        if (k.type == T::Ident && kNamespaceKinds.count(k.text)) {
            kind = kNamespaceKinds.at(k.text);
        } else if (k.type == T::Number && k.isInteger && k.integer >= 0 && k.integer < 256) {
            kind = uint8_t(k.integer);
        } else {
            c.fail("expected a namespace kind");
        }
        pool_.appendNamespace(kind, stringRef(c));
    } else if (d == ".nsset") {
        std::vector<uint32_t> members;
        c.expectPunct('[');
        if (!c.acceptPunct(']')) {
            do members.push_back(nsRef(c));
            while (c.acceptPunct(','));
            c.expectPunct(']');
        }
        pool_.appendNsSet(members);
    } else if (d == ".multiname") {
        pool_.appendMultiname(mnValue(c));
    } else if (d == ".count") {
        std::string what = c.ident();
        uint32_t n = c.u32();
        CountOverrides& o = block_.overrides;
        std::map<std::string, std::optional<uint32_t>*> fields = {
            {"ints", &o.ints},
            {"uints", &o.uints},
            {"doubles", &o.doubles},
            {"strings", &o.strings},
            {"namespaces", &o.namespaces},
            {"nssets", &o.namespaceSets},
            {"multinames", &o.multinames},
            {"methods", &o.methods},
            {"metadata", &o.metadata},
            {"classes", &o.classes},
            {"scripts", &o.scripts},
            {"bodies", &o.bodies},
        };
        auto it = fields.find(what);
        if (it == fields.end()) c.fail("unknown count '" + what + "'");
        *it->second = n;
    } else if (d == ".trailing") {
        while (!c.atEnd()) block_.trailing.push_back(uint8_t(c.integer(-128, 255)));
    } else if (d == ".patch") {
        size_t at = c.u32();
        std::vector<uint8_t> bytes;
        while (!c.atEnd()) bytes.push_back(uint8_t(c.integer(-128, 255)));
        patches_.emplace_back(at, std::move(bytes));
    } else if (d == ".truncate") {
        truncate_ = c.u32();
    } else {
        c.fail("unknown directive " + d);
    }
    c.end();
}

void Assembly::rawSection(const Group& g) {
    if (raw_) fail(*g.head, "only one .raw section");
    Cursor h(*g.head, file_, 1);
    h.end();
    ByteOutput out;
    for (const Line* l : g.lines) {
        Cursor c(*l, file_);
        std::string what = c.ident();
        do {
            if (what == "u8")
                out.u8(uint8_t(c.integer(-128, 255)));
            else if (what == "u16")
                out.u16(uint16_t(c.integer(0, 0xFFFF)));
            else if (what == "u32le")
                out.u32le(c.u32());
            else if (what == "u30" || what == "u32")
                out.u32(c.u32());
            else if (what == "s32")
                out.s32(int32_t(c.integer(INT32_MIN, INT32_MAX)));
            else if (what == "s24")
                out.s24(int32_t(c.integer(-0x800000, 0xFFFFFF)));
            else if (what == "d64")
                out.d64(doubleValue(c));
            else if (what == "utf8" || what == "bytes") {
                const Token& t = c.next();
                if (t.type != T::String) c.fail("expected a string");
                if (what == "utf8") out.u30(uint32_t(t.text.size()));
                out.raw(t.text);
            } else
                c.fail("unknown raw item '" + what + "'");
        } while (!c.atEnd());
    }
    raw_ = std::move(out.bytes());
}

// ---- Operands

uint32_t Assembly::stringRef(Cursor& c) {
    const Token& t = c.next();
    if (t.type == T::String) return pool_.string(t.text);
    if (t.type == T::Raw) return uint32_t(t.integer);
    if (t.type == T::Punct && t.text == "*") return 0;
    c.fail("expected a string");
}

uint32_t Assembly::nsRef(Cursor& c) {
    const Token& k = c.next();
    if (k.type == T::Raw) return uint32_t(k.integer);
    uint8_t kind;
    if (k.type == T::Ident && kNamespaceKinds.count(k.text)) {
        kind = kNamespaceKinds.at(k.text);
    } else if (k.type == T::Number && k.isInteger && k.integer >= 0 && k.integer < 256) {
        kind = uint8_t(k.integer);
    } else {
        c.fail("expected a namespace");
    }
    return pool_.ns(kind, stringRef(c));
}

uint32_t Assembly::nsSetRef(Cursor& c) {
    if (const Token* t = c.peek(); t && t->type == T::Raw) return uint32_t(c.next().integer);
    std::vector<uint32_t> members;
    c.expectPunct('[');
    if (!c.acceptPunct(']')) {
        do members.push_back(nsRef(c));
        while (c.acceptPunct(','));
        c.expectPunct(']');
    }
    return pool_.nsSet(members);
}

Multiname Assembly::mnValue(Cursor& c) {
    Multiname m;
    std::string kind = c.ident();
    static const std::map<std::string, uint8_t> kinds = {
#define MULTINAME_KIND(Name, byte, text, listing) {text, byte},
#include "vm/qbcformat/ConstantKinds.def"
    };
    auto it = kinds.find(kind);
    if (it == kinds.end()) c.fail("unknown multiname kind '" + kind + "'");
    m.kind = it->second;
    switch (m.kind) {
    case mnkind::QName:
    case mnkind::QNameA:
        c.expectPunct('(');
        m.ns = c.isPunct('*') ? (c.next(), 0) : nsRef(c);
        c.expectPunct(',');
        m.name = stringRef(c);
        c.expectPunct(')');
        break;
    case mnkind::RTQName:
    case mnkind::RTQNameA:
        c.expectPunct('(');
        m.name = stringRef(c);
        c.expectPunct(')');
        break;
    case mnkind::Multiname:
    case mnkind::MultinameA:
        c.expectPunct('(');
        m.name = stringRef(c);
        c.expectPunct(',');
        m.nsSet = nsSetRef(c);
        c.expectPunct(')');
        break;
    case mnkind::MultinameL:
    case mnkind::MultinameLA:
        c.expectPunct('(');
        m.nsSet = nsSetRef(c);
        c.expectPunct(')');
        break;
    case mnkind::TypeName:
        c.expectPunct('(');
        m.base = mnRef(c);
        while (c.acceptPunct(',')) m.params.push_back(mnRef(c));
        c.expectPunct(')');
        break;
    default:
        break;
    }
    return m;
}

// A multiname: "name" (public qualified name), * (index 0), #n, or a form.
uint32_t Assembly::mnRef(Cursor& c) {
    const Token* t = c.peek();
    if (!t) c.fail("expected a multiname");
    if (t->type == T::Raw) return uint32_t(c.next().integer);
    if (t->type == T::Punct && t->text == "*") {
        c.next();
        return 0;
    }
    if (t->type == T::String) return pool_.qname("", c.next().text);
    return pool_.multiname(mnValue(c));
}

// A reference to a labelled record ("@name") or its index as a number.
uint32_t Assembly::labelRef(Cursor& c, const std::map<std::string, uint32_t>& labels, const char* what,
                            const char* expected) {
    const Token& t = c.next();
    if (t.type == T::Ref) {
        auto it = labels.find(t.text);
        if (it == labels.end()) c.fail(std::string("no ") + what + " @" + t.text);
        return it->second;
    }
    if ((t.type == T::Number || t.type == T::Raw) && t.isInteger && t.integer >= 0)
        return uint32_t(t.integer);
    c.fail(std::string("expected ") + expected);
}

uint32_t Assembly::methodRef(Cursor& c) {
    return labelRef(c, methodLabels_, "method", "a method");
}
uint32_t Assembly::classRef(Cursor& c) {
    return labelRef(c, classLabels_, "class", "a class");
}
uint32_t Assembly::metadataRef(Cursor& c) {
    return labelRef(c, metadataLabels_, "metadata", "a metadata record");
}

double Assembly::doubleValue(Cursor& c) {
    const Token& t = c.next();
    if (t.type == T::Number) return t.number;
    if (t.type == T::Ident) {
        if (t.text == "bits") { // bits 0x7FF8000000000001: an exact bit pattern
            const Token& b = c.next();
            if (b.type != T::Number || !b.isInteger) c.fail("bits needs a hex number");
            uint64_t u = uint64_t(b.integer);
            double d;
            std::memcpy(&d, &u, 8);
            return d;
        }
        if (t.text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (t.text == "Infinity") return std::numeric_limits<double>::infinity();
    }
    if (t.type == T::Ident && t.text == "-Infinity") return -std::numeric_limits<double>::infinity();
    c.fail("expected a number");
}

OptionalValue Assembly::value(Cursor& c) {
    OptionalValue v;
    if (c.atEnd()) c.fail("expected a value");
    if (c.peek()->type == T::String) {
        v.kind = valuekind::Utf8;
        v.index = pool_.string(c.next().text);
        return v;
    }
    std::string word = c.ident();
    if (word == "int") {
        v.kind = valuekind::Int;
        v.index = c.peek() && c.peek()->type == T::Raw
                      ? uint32_t(c.next().integer)
                      : pool_.intIndex(int32_t(c.integer(INT32_MIN, INT32_MAX)));
    } else if (word == "uint") {
        v.kind = valuekind::UInt;
        v.index =
            c.peek() && c.peek()->type == T::Raw ? uint32_t(c.next().integer) : pool_.uintIndex(c.u32());
    } else if (word == "double") {
        v.kind = valuekind::Double;
        v.index = c.peek() && c.peek()->type == T::Raw ? uint32_t(c.next().integer)
                                                       : pool_.doubleIndex(doubleValue(c));
    } else if (word == "utf8") {
        v.kind = valuekind::Utf8;
        v.index = stringRef(c);
    } else if (word == "true" || word == "false" || word == "null") {
        v.kind = word == "true" ? valuekind::True : word == "false" ? valuekind::False : valuekind::Null;
        v.index = v.kind; // any non-zero index; the kind alone gives the value
    } else if (kNamespaceKinds.count(word)) {
        v.kind = kNamespaceKinds.at(word);
        v.index = pool_.ns(v.kind, stringRef(c));
    } else if (word == "value") {
        v.kind = uint8_t(c.integer(0, 255));
        v.index = c.u32();
    } else {
        c.fail("expected a value, found '" + word + "'");
    }
    return v;
}

// KIND NAME options...
Trait Assembly::trait(Cursor& c) {
    Trait t;
    std::string kind = c.ident();
    if (kind == "kind") {
        t.kind = TraitKind(c.integer(0, 15));
    } else {
        auto it = kTraitKinds.find(kind);
        if (it == kTraitKinds.end()) c.fail("unknown trait kind '" + kind + "'");
        t.kind = it->second;
    }
    t.name = mnRef(c);
    bool isSlot = t.kind == TraitKind::Slot || t.kind == TraitKind::Const;
    while (!c.atEnd()) {
        if (c.acceptPunct(':')) {
            t.typeName = mnRef(c);
        } else if (c.acceptPunct('=')) {
            OptionalValue v = value(c);
            t.valueIndex = v.index;
            t.valueKind = v.kind;
        } else if (c.acceptIdent("id") || c.acceptIdent("disp")) {
            t.slotId = c.u32();
        } else if (c.acceptIdent("final")) {
            t.attributes |= traitattr::Final;
        } else if (c.acceptIdent("override")) {
            t.attributes |= traitattr::Override;
        } else if (c.acceptIdent("attr")) {
            t.attributes |= uint8_t(c.integer(0, 15));
        } else if (c.acceptIdent("metadata")) {
            if (c.atEnd()) t.attributes |= traitattr::Metadata; // flag with an empty list
            while (!c.atEnd()) t.metadata.push_back(metadataRef(c));
        } else if (c.peek()->type == T::Ref || c.isIdent("method") || c.isIdent("class")) {
            if (isSlot) c.fail("a slot trait takes no method or class");
            if (c.acceptIdent("method") || c.acceptIdent("class")) {
            }
            t.index = t.kind == TraitKind::Class ? classRef(c) : methodRef(c);
        } else {
            c.fail("unexpected '" + c.peek()->text + "' in a trait");
        }
    }
    return t;
}

// ---- Methods, classes, scripts

void Assembly::method(const Group& g, uint32_t index) {
    Cursor h(*g.head, file_, 1);
    if (h.peek() && h.peek()->type == T::Ref) h.next();
    h.end();
    MethodInfo& m = block_.methods[index];
    bool anyName = false;
    std::vector<std::optional<uint32_t>> names;
    for (size_t i = 0; i < g.lines.size(); i++) {
        const Line& l = *g.lines[i];
        Cursor c(l, file_);
        if (c.isIdent(".body")) {
            c.next();
            c.end();
            body(index, g.lines, i + 1);
            break;
        }
        std::string word = c.ident();
        if (word == "name") {
            m.name = stringRef(c);
        } else if (word == "returns") {
            m.returnType = mnRef(c);
        } else if (word == "param") {
            m.paramTypes.push_back(mnRef(c));
            std::optional<uint32_t> name;
            if (const Token* t = c.peek(); t && (t->type == T::String || t->type == T::Raw)) {
                name = stringRef(c);
                anyName = true;
            }
            names.push_back(name);
            if (c.acceptPunct('=')) m.options.push_back(value(c));
        } else if (word == "option") {
            m.options.push_back(value(c));
        } else if (word == "flags") {
            while (!c.atEnd()) {
                const Token& t = c.next();
                if (t.type == T::Number && t.isInteger && t.integer >= 0 && t.integer < 256) {
                    m.flags |= uint8_t(t.integer);
                } else if (t.type == T::Ident && kMethodFlags.count(t.text)) {
                    m.flags |= kMethodFlags.at(t.text);
                } else {
                    c.fail("unknown method flag '" + t.text + "'");
                }
            }
        } else {
            c.fail("unknown method line '" + word + "'");
        }
        c.end();
    }
    if (anyName)
        for (auto& n : names) m.paramNames.push_back(n.value_or(0));
}

// A method with a body that only returns, for initializers left out.
uint32_t Assembly::autoMethod() {
    block_.methods.push_back(MethodInfo{});
    MethodBody b;
    b.method = uint32_t(block_.methods.size() - 1);
    b.localCount = 1;
    b.code = {qvmplus::OP_returnvoid};
    block_.bodies.push_back(b);
    return b.method;
}

void Assembly::classDef(const Group& g, uint32_t index) {
    Cursor h(*g.head, file_, 1);
    if (h.peek() && h.peek()->type == T::Ref) h.next();
    Instance& in = block_.instances[index];
    in.name = mnRef(h);
    h.end();
    std::optional<uint32_t> iinit, cinit;
    Class& cls = block_.classes[index];
    for (const Line* l : g.lines) {
        Cursor c(*l, file_);
        if (c.acceptIdent("extends")) {
            in.superName = mnRef(c);
        } else if (c.acceptIdent("implements")) {
            do in.interfaces.push_back(mnRef(c));
            while (c.acceptPunct(','));
        } else if (c.acceptIdent("flags")) {
            while (!c.atEnd()) {
                const Token& t = c.next();
                if (t.type == T::Number && t.isInteger && t.integer >= 0 && t.integer < 256) {
                    in.flags |= uint8_t(t.integer);
                } else if (t.type == T::Ident && kInstanceFlags.count(t.text)) {
                    in.flags |= kInstanceFlags.at(t.text);
                } else {
                    c.fail("unknown class flag '" + t.text + "'");
                }
            }
        } else if (c.acceptIdent("protected")) {
            in.protectedNs = nsRef(c);
        } else if (c.acceptIdent("iinit")) {
            iinit = methodRef(c);
        } else if (c.acceptIdent("cinit")) {
            cinit = methodRef(c);
        } else if (c.acceptIdent("static")) {
            cls.traits.push_back(trait(c));
        } else {
            in.traits.push_back(trait(c));
        }
        c.end();
    }
    in.iinit = iinit ? *iinit : autoMethod();
    cls.cinit = cinit ? *cinit : autoMethod();
}

void Assembly::script(const Group& g) {
    Cursor h(*g.head, file_, 1);
    h.end();
    Script s;
    std::optional<uint32_t> init;
    for (const Line* l : g.lines) {
        Cursor c(*l, file_);
        if (c.acceptIdent("init"))
            init = methodRef(c);
        else
            s.traits.push_back(trait(c));
        c.end();
    }
    s.init = init ? *init : autoMethod();
    block_.scripts.push_back(std::move(s));
}

// The lines of a body from `from` on: dot-directives set its fields, every
// other line is a label and/or an instruction.
void Assembly::body(uint32_t method, const std::vector<const Line*>& lines, size_t from) {
    MethodBody b;
    b.method = method;
    PendingBody pending{block_.bodies.size()};
    ByteOutput code;
    std::map<std::string, size_t> labels;
    struct Fixup {
        size_t at, base;
        std::string label;
        const Line* line;
    };
    std::vector<Fixup> fixups;
    struct HandlerRefs {
        const Line* line;
        std::string from, to, target; // empty: a number was given
    };
    std::vector<HandlerRefs> handlerRefs;

    auto branch = [&](Cursor& c, size_t base, const Line* l) {
        const Token& t = c.next();
        if (t.type == T::Raw) {
            code.s24(int32_t(t.integer));
        } else if (t.type == T::Ident) {
            fixups.push_back({code.size(), base, t.text, l});
            code.s24(0);
        } else {
            c.fail("expected a label");
        }
    };
    auto position = [&](Cursor& c, std::string& label) -> uint32_t {
        const Token& t = c.next();
        if (t.type == T::Ident) {
            label = t.text;
            return 0;
        }
        if ((t.type == T::Number || t.type == T::Raw) && t.isInteger && t.integer >= 0)
            return uint32_t(t.integer);
        c.fail("expected a label or an offset");
    };

    for (size_t i = from; i < lines.size(); i++) {
        const Line& l = *lines[i];
        Cursor c(l, file_);
        if (const Token* t = c.peek(); t->type == T::Ident && t->text[0] == '.') {
            std::string d = c.ident();
            if (d == ".max_stack") {
                b.maxStack = c.u32();
                pending.maxStack = true;
            } else if (d == ".local_count") {
                b.localCount = c.u32();
                pending.localCount = true;
            } else if (d == ".init_scope_depth") {
                b.initScopeDepth = c.u32();
            } else if (d == ".max_scope_depth") {
                b.maxScopeDepth = c.u32();
                pending.maxScope = true;
            } else if (d == ".code_length") {
                b.codeLengthOverride = c.u32();
            } else if (d == ".handler") {
                ExceptionInfo e;
                HandlerRefs refs{&l, {}, {}, {}};
                e.from = position(c, refs.from);
                e.to = position(c, refs.to);
                e.target = position(c, refs.target);
                while (!c.atEnd()) {
                    if (c.acceptIdent("type"))
                        e.type = mnRef(c);
                    else if (c.acceptIdent("name"))
                        e.varName = mnRef(c);
                    else
                        c.fail("expected type or name");
                }
                b.exceptions.push_back(e);
                handlerRefs.push_back(refs);
            } else if (d == ".trait") {
                b.traits.push_back(trait(c));
            } else if (d == ".byte") {
                while (!c.atEnd()) code.u8(uint8_t(c.integer(-128, 255)));
            } else if (d == ".u30") {
                while (!c.atEnd()) code.u32(c.u32());
            } else if (d == ".s24") {
                while (!c.atEnd()) code.s24(int32_t(c.integer(-0x800000, 0xFFFFFF)));
            } else {
                c.fail("unknown body directive " + d);
            }
            c.end();
            continue;
        }
        // label:
        if (c.peek()->type == T::Ident && c.peek(1) && c.peek(1)->type == T::Punct &&
            c.peek(1)->text == ":") {
            std::string name = c.ident();
            c.next();
            if (!labels.emplace(name, code.size()).second) c.fail("label " + name + " defined twice");
            if (c.atEnd()) continue;
        }
        std::string name = c.ident();
        auto it = opcodesByName().find(name);
        if (it == opcodesByName().end()) c.fail("unknown instruction '" + name + "'");
        uint8_t op = it->second;
        const qvmplus::OpcodeInfo& info = qvmplus::opcodeInfo(op);
        size_t pc = code.size();
        code.u8(op);
        auto operand = [&](OperandKind kind) {
            switch (kind) {
            case OperandKind::STRING:
                code.u30(stringRef(c));
                break;
            case OperandKind::INT:
                if (c.peek() && c.peek()->type == T::Raw)
                    code.u30(uint32_t(c.next().integer));
                else
                    code.u30(pool_.intIndex(int32_t(c.integer(INT32_MIN, INT32_MAX))));
                break;
            case OperandKind::UINT:
                if (c.peek() && c.peek()->type == T::Raw)
                    code.u30(uint32_t(c.next().integer));
                else
                    code.u30(pool_.uintIndex(c.u32()));
                break;
            case OperandKind::DOUBLE:
                if (c.peek() && c.peek()->type == T::Raw)
                    code.u30(uint32_t(c.next().integer));
                else
                    code.u30(pool_.doubleIndex(doubleValue(c)));
                break;
            case OperandKind::NAMESPACE:
                code.u30(nsRef(c));
                break;
            case OperandKind::MULTINAME:
                code.u30(mnRef(c));
                break;
            case OperandKind::METHOD:
                code.u30(methodRef(c));
                break;
            case OperandKind::CLASS:
                code.u30(classRef(c));
                break;
            default:
                code.u32(uint32_t(c.integer(INT32_MIN, 0xFFFFFFFFll)));
                break;
            }
        };
        switch (info.form) {
        case OperandForm::NONE:
            break;
        case OperandForm::U8:
            code.u8(uint8_t(c.integer(-128, 255)));
            break;
        case OperandForm::U30:
            operand(info.kind1);
            break;
        case OperandForm::U30_U30:
            operand(info.kind1);
            operand(info.kind2);
            break;
        case OperandForm::S24:
            branch(c, pc + 4, &l);
            break;
        case OperandForm::SWITCH: {
            branch(c, pc, &l);
            size_t n = 0;
            std::vector<std::pair<const Token*, size_t>> caseTokens;
            while (!c.atEnd()) {
                caseTokens.push_back({&c.next(), n++});
            }
            if (n == 0) c.fail("lookupswitch needs at least one case");
            code.u30(uint32_t(n - 1));
            for (auto& [t, k] : caseTokens) {
                if (t->type == T::Raw) {
                    code.s24(int32_t(t->integer));
                } else if (t->type == T::Ident) {
                    fixups.push_back({code.size(), pc, t->text, &l});
                    code.s24(0);
                } else {
                    c.fail("expected a label");
                }
            }
            break;
        }
        case OperandForm::DEBUG:
            code.u8(uint8_t(c.integer(0, 255)));
            code.u30(stringRef(c));
            code.u8(uint8_t(c.integer(0, 255)));
            code.u30(c.u32());
            break;
        }
        c.end();
    }
    for (const Fixup& f : fixups) {
        auto it = labels.find(f.label);
        if (it == labels.end()) fail(*f.line, "no label " + f.label);
        int64_t off = int64_t(it->second) - int64_t(f.base);
        if (off < -0x800000 || off > 0x7FFFFF) fail(*f.line, "branch to " + f.label + " is too far");
        code.patchS24(f.at, int32_t(off));
    }
    for (size_t k = 0; k < handlerRefs.size(); k++) {
        const HandlerRefs& r = handlerRefs[k];
        auto resolve = [&](const std::string& label, uint32_t& field) {
            if (label.empty()) return;
            auto it = labels.find(label);
            if (it == labels.end()) fail(*r.line, "no label " + label);
            field = uint32_t(it->second);
        };
        resolve(r.from, b.exceptions[k].from);
        resolve(r.to, b.exceptions[k].to);
        resolve(r.target, b.exceptions[k].target);
    }
    b.code = std::move(code.bytes());
    block_.bodies.push_back(std::move(b));
    pending_.push_back(pending);
}

// Counts left out are worked out once the whole file is read: the stack and
// scope depths from the code's flow, the local count from the signature and
// the registers the code names.
void Assembly::finishBodies() {
    for (const PendingBody& p : pending_) {
        MethodBody& b = block_.bodies[p.index];
        CodeShape shape = CodeFlow::analyze(block_, b);
        if (!p.maxStack) b.maxStack = shape.maxStack;
        if (!p.maxScope) b.maxScopeDepth = b.initScopeDepth + shape.maxScope;
        if (!p.localCount) {
            uint32_t locals = 1;
            if (b.method < block_.methods.size()) {
                const MethodInfo& m = block_.methods[b.method];
                locals += uint32_t(m.paramTypes.size());
                if (m.flags & (methodflag::NeedRest | methodflag::NeedArguments)) locals++;
            }
            b.localCount = std::max(locals, shape.registers);
        }
    }
}

std::vector<uint8_t> Assembly::bytes() {
    std::vector<uint8_t> out = raw_ ? *raw_ : BlockWriter::write(block_);
    for (const auto& [at, bytes] : patches_) {
        if (at + bytes.size() > out.size())
            throw AssemblyError(file_, 0,
                                ".patch at " + std::to_string(at) + " lies beyond the " +
                                    std::to_string(out.size()) + " bytes of the block");
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
    }
    if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
    return out;
}

} // namespace

std::vector<uint8_t> Assembler::assemble(std::string_view text, const std::string& fileName) {
    Assembly a(fileName);
    a.run(text);
    return a.bytes();
}

Block Assembler::assembleBlock(std::string_view text, const std::string& fileName) {
    Assembly a(fileName);
    a.run(text);
    if (a.hasRaw()) throw AssemblyError(fileName, 0, "a .raw section has no block model");
    return std::move(a.block());
}

} // namespace qasm
