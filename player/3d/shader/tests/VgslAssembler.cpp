#include "player/3d/shader/tests/VgslAssembler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "bytes/ByteOrder.h"
#include "player/3d/shader/VgslFormat.h"

namespace player::vgsl::test {

namespace {

struct Parser {
    std::string text;
    size_t at = 0;
    std::string error;

    void skipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
    }
    bool accept(char c) {
        skipSpace();
        if (at < text.size() && text[at] == c) return ++at, true;
        return false;
    }
    bool fail(const std::string& why) {
        if (error.empty()) error = why + " at \"" + text.substr(at) + "\"";
        return false;
    }
    long number() {
        skipSpace();
        const char* start = text.c_str() + at;
        char* end = nullptr;
        const long v = std::strtol(start, &end, 0);
        if (end == start) fail("a number expected");
        at += size_t(end - start);
        return v;
    }
    std::string word() {
        skipSpace();
        size_t b = at;
        while (at < text.size() && (std::isalnum(uint8_t(text[at])) || text[at] == '_' || text[at] == '#'))
            at++;
        return text.substr(b, at - b);
    }
    bool registerType(uint8_t* type) {
        skipSpace();
        if (at >= text.size()) return fail("a register expected");
        static const char kLetters[] = "actovsKTLI";
        static const uint8_t kTypes[] = {
            kAttribute, kConstant,         kTemporary,         kOutput,          kVarying,
            kSampler,   kInternalConstant, kInternalTemporary, kInlineTemporary, kInternalIndex};
        for (int i = 0; kLetters[i]; i++)
            if (text[at] == kLetters[i]) {
                *type = kTypes[i];
                at++;
                return true;
            }
        return fail("unknown register");
    }
    static int lane(char c) {
        switch (c) {
        case 'x':
            return 0;
        case 'y':
            return 1;
        case 'z':
            return 2;
        case 'w':
            return 3;
        default:
            return -1;
        }
    }
    std::string letters() {
        std::string s;
        if (at < text.size() && text[at] == '.') {
            at++;
            while (at < text.size() && lane(text[at]) >= 0) s += text[at++];
        }
        return s;
    }
    bool destination(Destination* d) {
        if (!registerType(&d->type)) return false;
        d->number = uint16_t(number());
        const std::string m = letters();
        d->mask = m.empty() ? 15 : 0;
        for (char c : m) d->mask |= uint8_t(1 << lane(c));
        return error.empty();
    }
    uint8_t swizzle() {
        const std::string s = letters();
        if (s.empty()) return kIdentitySwizzle;
        uint8_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= uint8_t(lane(s[size_t(i) < s.size() ? size_t(i) : s.size() - 1]) << (2 * i));
        return v;
    }
    bool sampler(Source* s) {
        s->type = kSampler;
        s->number = uint16_t(number());
        uint32_t dimension = 0, wrap = 0, filter = 0, mip = 0, format = 0, special = 0;
        if (accept('<')) {
            while (!accept('>')) {
                const std::string w = word();
                if (w.empty()) return fail("a sampler field expected");
                long value = 0;
                if (accept('=')) value = number();
                if (w == "2d")
                    dimension = 0;
                else if (w == "cube")
                    dimension = 1;
                else if (w == "dim")
                    dimension = uint32_t(value);
                else if (w == "clamp")
                    wrap = 0;
                else if (w == "repeat")
                    wrap = 1;
                else if (w == "wrap")
                    wrap = uint32_t(value);
                else if (w == "nearest")
                    filter = 0;
                else if (w == "linear")
                    filter = 1;
                else if (w == "filter")
                    filter = uint32_t(value);
                else if (w == "mip")
                    mip = uint32_t(value);
                else if (w == "bias")
                    s->offset = uint8_t(int8_t(value));
                else if (w == "format")
                    format = uint32_t(value);
                else if (w == "flags")
                    special = uint32_t(value);
                else
                    return fail("unknown sampler field " + w);
            }
        }
        s->indexType = uint8_t((format & 15) | (dimension & 15) << 4);
        s->indexComponent = uint8_t((special & 15) | (wrap & 15) << 4);
        s->indirect = uint8_t((mip & 15) | (filter & 15) << 4);
        return error.empty();
    }
    bool source(Source* s) {
        uint8_t type = 0;
        if (!registerType(&type)) return false;
        if (type == kSampler) return sampler(s);
        s->type = type;
        if (accept('[')) {
            if (!registerType(&s->indexType)) return false;
            s->number = uint16_t(number());
            const std::string c = letters();
            if (c.size() != 1) return fail("one index lane expected");
            s->indexComponent = uint8_t(lane(c[0]));
            if (accept('+')) s->offset = uint8_t(number());
            if (!accept(']')) return fail("] expected");
            s->indirect = 0x80;
        } else {
            s->number = uint16_t(number());
        }
        s->swizzle = swizzle();
        return error.empty();
    }
};

} // namespace

std::vector<uint8_t> assemble(const std::string& text, std::string* error) {
    std::vector<std::string> lines;
    {
        std::string line;
        for (char c : text) {
            if (c == '\n' || c == ';') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        lines.push_back(line);
    }
    auto failWith = [&](const std::string& why) {
        if (error) *error = why;
        return std::vector<uint8_t>();
    };
    std::vector<uint8_t> out;
    size_t first = 0;
    while (first < lines.size() && lines[first].find_first_not_of(" \t") == std::string::npos) first++;
    if (first == lines.size()) return failWith("no header line");
    {
        std::istringstream head(lines[first]);
        std::string kind, key;
        uint32_t version = 1;
        head >> kind;
        if (head >> key) {
            if (key != "version" || !(head >> version)) return failWith("bad header: " + lines[first]);
        }
        if (kind != "vertex" && kind != "fragment") return failWith("bad header: " + lines[first]);
        out = {
            kMagic, 0, 0, 0, 0, kProgramMarker, uint8_t(kind == "vertex" ? kVertexShader : kFragmentShader)};
        bytes::storeLe32(out.data() + 1, version);
    }
    for (size_t i = first + 1; i < lines.size(); i++) {
        Parser p;
        p.text = lines[i];
        p.skipSpace();
        if (p.at == p.text.size()) continue;
        const std::string name = p.word();
        Token t;
        if (!name.empty() && name[0] == '#') {
            t.opcode = uint32_t(std::strtoul(name.c_str() + 1, nullptr, 0));
        } else {
            const int32_t op = opcodeByName(name.c_str());
            if (op < 0) return failWith("unknown opcode " + name + " in: " + lines[i]);
            t.opcode = uint32_t(op);
        }
        const bool known = t.opcode < kOpcodeCount;
        const OpcodeInfo* info = known ? &opcodeInfo(t.opcode) : nullptr;
        bool ok = true;
        int operand = 0;
        if (known && !(info->flags & kNoDestination) && !isOperandless(t.opcode))
            ok = p.destination(&t.destination), operand = 1;
        Source* sources[2] = {&t.source1, &t.source2};
        for (int k = 0; ok && k < 2; k++) {
            if (operand > 0 || k > 0) {
                if (!p.accept(',')) break;
            } else {
                p.skipSpace();
                if (p.at == p.text.size()) break;
            }
            ok = p.source(sources[k]);
        }
        p.skipSpace();
        if (ok && p.at != p.text.size()) p.fail("unexpected text");
        if (!p.error.empty()) return failWith(p.error + " in: " + lines[i]);
        const size_t at = out.size();
        out.resize(at + kTokenSize);
        writeToken(out.data() + at, t);
    }
    return out;
}

std::vector<uint8_t> assembleOrFail(const std::string& text) {
    std::string error;
    std::vector<uint8_t> bytes = assemble(text, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

} // namespace player::vgsl::test
