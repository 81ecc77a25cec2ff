// Parses and writes JSON texts named one a line on stdin and writes each
// result on one line; differential/json.mjs compares them with Node.js.
//
// Requests (texts are hex UTF-8 bytes, "~" the empty text):
//   parse TEXT                          the parsed value written compactly
//   stringify TEXT GAP MODE [LIST]      TEXT parsed, then written with the gap
//                                       and MODE: none, list (LIST is a JSON
//                                       array of names and indexes), scale
//                                       (the replacer doubles numbers and
//                                       drops the key "drop"), or mark (it
//                                       appends "!" to strings)
// Answers: the result as hex UTF-8 bytes ("~" when empty), "null" for a null
// result, or "error ID".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "vm/core/QvmCore.h"
// after the core, whose definition it needs
#include "vm/classes/tests/JsonWorld.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"

using namespace qvmplus;
using namespace qvmplus::json_test;

namespace {

class OracleCore : public QvmCore {
public:
    explicit OracleCore(HXgc::GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

std::string fromHex(const std::string& f) {
    std::string s;
    if (f == "~") return s;
    for (size_t i = 0; i + 2 <= f.size(); i += 2) s += char(std::stoul(f.substr(i, 2), nullptr, 16));
    return s;
}

std::string toHex(const std::string& s) {
    if (s.empty()) return "~";
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

class Oracle : public JsonWorld {
public:
    explicit Oracle(QvmCore* core) : vm_(core) {}

    std::string answer(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        f.resize(5, "~");
        std::string out;
        TryFrame frame(vm_);
        try {
            if (f[0] == "parse") {
                out = toHex(stringify(parse(fromHex(f[1]))));
            } else {
                Atom v = parse(fromHex(f[1]));
                held.scratch[0] = QvmCore::atomToScriptObject(v);
                ArrayObject* list = nullptr;
                ScriptObject* replacer = nullptr;
                if (f[3] == "list") {
                    list = QvmCore::atomToScriptObject(parse(fromHex(f[4])))->asArrayObject();
                } else if (f[3] == "scale" || f[3] == "mark") {
                    const bool scale = f[3] == "scale";
                    give(method(kPlain), [this, scale](int32_t, Atom* argv) -> Atom {
                        Atom value = argv[2];
                        if (scale) {
                            if (atomIsString(argv[1]) && text(argv[1]) == "drop") return undefinedAtom;
                            if (atomIsNumber(value)) return vm_->doubleToAtom(vm_->atomToNumber(value) * 2);
                        } else if (atomIsString(value) && value != nullStringAtom) {
                            return String::concatenate(static_cast<String*>(atomPtr(value)),
                                                       vm_->internStaticLatin1("!"))
                                ->atom();
                        }
                        return value;
                    });
                    replacer = plainFunction(kPlain);
                }
                const std::string s = stringify(v, fromHex(f[2]).c_str(), list, replacer);
                out = s == "<null>" ? "null" : toHex(s);
                held.scratch[0] = nullptr;
            }
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            out = "error " + std::to_string(vm_->currentException->errorId());
        }
        return out;
    }

private:
    std::string text(Atom a) {
        UTF8StringCopy copy(vm_->atomToString(a));
        return std::string(copy.c_str(), size_t(copy.length));
    }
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
            core->setStackBoundFromPlatform(256 * 1024);
            {
                auto oracle = std::make_unique<Oracle>(core);
                if (!oracle->build(core)) {
                    std::fprintf(stderr, "the class library was refused\n");
                    return 1;
                }
                for (std::string line; std::getline(std::cin, line);)
                    std::cout << oracle->answer(line) << '\n';
                oracle->release();
            }
            delete core;
        }
        delete gc;
    }
    HXgc::GCHeap::destroy();
    return 0;
}
