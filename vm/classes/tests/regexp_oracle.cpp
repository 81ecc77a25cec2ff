// Runs RegExp operations and String natives named one a line on stdin and
// writes each result as one JSON line; differential/regexp.mjs compares them
// with the engine's own.
//
// Request fields are separated by spaces; texts are hex UTF-16 units ("~" the
// empty text), numbers are decimal texts ("NaN" allowed), "-" is an absent
// argument (the class library's default):
//   exec|match|search|split PATTERN FLAGS SUBJECT [lastIndex|limit]
//   replace PATTERN FLAGS SUBJECT REPLACEMENT
//   replacefn PATTERN FLAGS SUBJECT   (the function returns <arg|arg|...>)
//   ssplit SUBJECT DELIMITER LIMIT     (a text delimiter)
//   sreplace SUBJECT PATTERN REPLACEMENT
//   str NAME SUBJECT A B             (substr, substring, slice, charAt,
//                                      charCodeAt, indexOf, lastIndexOf,
//                                      toLowerCase, toUpperCase)
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "vm/classes/RegExpObject.h"
#include "vm/classes/StringClass.h"
#include "vm/core/QvmCore.h"
// after the core, whose definition it needs
#include "vm/classes/tests/ClassesWorld.h"
#include "vm/core/String.h"

using namespace qvmplus;
using namespace qvmplus::classes_test;

namespace {

class OracleCore : public QvmCore {
public:
    explicit OracleCore(HXgc::GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

std::u16string fromHex(const std::string& f) {
    std::u16string s;
    if (f == "~") return s;
    for (size_t i = 0; i + 4 <= f.size(); i += 4) s += char16_t(std::stoul(f.substr(i, 4), nullptr, 16));
    return s;
}

std::string json(const String* s) {
    std::string out = "\"";
    char buf[8];
    for (int32_t i = 0; i < s->length(); ++i) {
        const char16_t u = s->codeUnitAt(i);
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
            out += char(u);
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(u));
            out += buf;
        }
    }
    return out + "\"";
}

std::string json(Atom a) {
    if (atomIsString(a)) return json(static_cast<String*>(atomPtr(a)));
    if (atomIsIntptr(a)) return std::to_string(atomGetInt(a));
    if (a == nullObjectAtom) return "null";
    if (a == undefinedAtom) return "null";
    auto* o = static_cast<ScriptObject*>(atomPtr(a));
    std::string out = "[";
    for (uint32_t i = 0; i < o->getLength(); ++i) out += (i ? "," : "") + json(o->getPropertyByIndex(i));
    return out + "]";
}

std::string number(double d) {
    if (std::isnan(d)) return "\"NaN\"";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

double numberArg(const std::string& f, double absent) {
    return f == "-" ? absent : f == "NaN" ? NAN : std::strtod(f.c_str(), nullptr);
}

class Oracle : public ClassesWorld {
public:
    explicit Oracle(QvmCore* core) : vm_(core) {}

    String* str(const std::string& hex) {
        const std::u16string s = fromHex(hex);
        return vm_->stringFromUTF16(s.data(), int32_t(s.size()));
    }
    RegExpObject* re(const std::string& pattern, const std::string& flags) {
        return RegExpObject::create(cls(kStringClass)->ivtable(), nullptr, str(pattern), str(flags));
    }

    std::string answer(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        f.resize(6, "-");
        const std::string& op = f[0];
        Toplevel* t = toplevel();
        if (op == "exec" || op == "match") {
            RegExpObject* r = re(f[1], f[2]);
            if (f[4] != "-") r->setLastIndex(int32_t(numberArg(f[4], 0)));
            Atom v = op == "exec" ? r->exec(str(f[3])) : r->match(str(f[3]));
            std::string out = "{\"r\":";
            if (op == "exec" && v != nullObjectAtom) {
                auto* o = static_cast<ScriptObject*>(atomPtr(v));
                out += "[" + json(o->getPropertyByName(name("index"))) + "," + json(v).substr(1);
            } else {
                out += json(v);
            }
            return out + ",\"last\":" + std::to_string(r->lastIndex()) + "}";
        }
        if (op == "search") return std::to_string(re(f[1], f[2])->search(str(f[3])));
        if (op == "split") {
            const uint32_t limit = f[4] == "-" ? 0xFFFFFFFFu : uint32_t(numberArg(f[4], 0));
            return json(StringClass::split(t, str(f[3]), re(f[1], f[2])->atom(), limit)->atom());
        }
        if (op == "replace") return json(re(f[1], f[2])->replace(str(f[3]), str(f[4])));
        if (op == "replacefn") {
            give(method(kPlain), [this](int32_t argc, Atom* argv) {
                String* s = vm_->internStaticLatin1("<");
                for (int32_t i = 1; i <= argc; ++i) {
                    if (i > 1) s = String::concatenate(s, vm_->internStaticLatin1("|"));
                    s = String::concatenate(s, vm_->atomToString(argv[i]));
                }
                return String::concatenate(s, vm_->internStaticLatin1(">"))->atom();
            });
            return json(re(f[1], f[2])->replace(str(f[3]), plainFunction(kPlain)));
        }
        if (op == "ssplit") {
            const uint32_t limit = f[3] == "-" ? 0xFFFFFFFFu : uint32_t(numberArg(f[3], 0));
            return json(StringClass::split(t, str(f[1]), str(f[2])->atom(), limit)->atom());
        }
        if (op == "sreplace")
            return json(StringClass::replace(t, str(f[1]), str(f[2])->atom(), str(f[3])->atom()));
        if (op == "str") return stringNative(f[1], str(f[2]), f[3], f[4]);
        return "\"unknown request\"";
    }

    std::string stringNative(const std::string& name, String* s, const std::string& a, const std::string& b) {
        constexpr double kEnd = 2147483647.0;
        if (name == "substr") return json(StringClass::substr(s, numberArg(a, 0), numberArg(b, kEnd)));
        if (name == "substring") return json(StringClass::substring(s, numberArg(a, 0), numberArg(b, kEnd)));
        if (name == "slice") return json(StringClass::slice(s, numberArg(a, 0), numberArg(b, kEnd)));
        if (name == "charAt") return json(StringClass::charAt(s, numberArg(a, 0)));
        if (name == "charCodeAt") return number(StringClass::charCodeAt(s, numberArg(a, 0)));
        String* search = a == "-" ? vm_->internStaticLatin1("undefined") : str(a);
        if (name == "indexOf") return std::to_string(StringClass::indexOf(s, search, numberArg(b, 0)));
        if (name == "lastIndexOf")
            return std::to_string(StringClass::lastIndexOf(s, search, numberArg(b, kEnd)));
        if (name == "toLowerCase") return json(StringClass::toLowerCaseNative(s));
        if (name == "toUpperCase") return json(StringClass::toUpperCaseNative(s));
        return "\"unknown native\"";
    }

private:
    QvmCore* vm_;
};

} // namespace

int main() {
    HXgc::GCHeap::init(HXgc::GCHeapConfig());
    {
        HXgc::HeapEnterFrame frame;
        auto* gc = new HXgc::GC(HXgc::GCHeap::instance());
        {
            HXgc::GCAutoEnter enter(gc);
            auto* core = new OracleCore(gc);
            {
                auto oracle = std::make_unique<Oracle>(core);
                if (!oracle->build(core)) {
                    std::fprintf(stderr, "the class library was refused\n");
                    return 1;
                }
                std::string out;
                for (std::string line; std::getline(std::cin, line);)
                    if (!line.empty()) out += oracle->answer(line) + "\n";
                std::fwrite(out.data(), 1, out.size(), stdout);
                oracle->release();
            }
            delete core;
        }
        delete gc;
    }
    HXgc::GCHeap::destroy();
    return 0;
}
