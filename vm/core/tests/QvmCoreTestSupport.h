// A VM core for tests: a collector entered for the test, a core subclass
// that supplies the embedder's four operations, a script object whose
// primitive values the test chooses, and helpers to read Strings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/tests/ObjectTestSupport.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class TestCore : public QvmCore {
public:
    TestCore(HXgc::GC* gc, int32_t series) : QvmCore(gc, series) {}
    // No toplevels exist below the object model.
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return version; }
    void interrupt(Toplevel*, int32_t code) override { interrupts.push_back(code); }
    void stackOverflow(Toplevel*) override { overflows += 1; }

    int32_t version = 0;
    std::vector<int32_t> interrupts;
    int32_t overflows = 0;
};

// A script object with chosen primitive values, of a type with a chosen
// builtin-type code.
class FakeObject : public ScriptObject {
public:
    FakeObject(VTable* vtable, Atom n, String* s)
        : ScriptObject(vtable, nullptr), numberHint(n), stringHint(s) {}
    Atom toPrimitiveNumberHint() override {
        calls += 1;
        return numberHint;
    }
    String* toPrimitiveStringHint() override { return stringHint; }
    const void* xmlNode() const override { return node; }
    PrintWriter& describe(PrintWriter& writer) const override { return writer.writeCString(description); }

    Atom numberHint;
    String* stringHint;
    const void* node = nullptr;
    const char* description = "[fake object]";
    int calls = 0;
};

class QvmCoreTest : public HXgc::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        core = new TestCore(gc, series());
    }
    void TearDown() override {
        types.reset();
        delete core;
        core = nullptr;
        CollectorTest::TearDown();
    }
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000; // collections only where a test asks
        return config;
    }
    virtual int32_t series() { return 0; }

    String* str(const char* latin1) { return core->stringFromLatin1(latin1, -1); }
    Atom strAtom(const char* latin1) { return str(latin1)->atom(); }
    static std::string text(const String* s) {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) {
            const char16_t u = s->codeUnitAt(i);
            if (u < 0x80) {
                out.push_back(char(u));
            } else {
                out += "\\u" + std::to_string(unsigned(u));
            }
        }
        return out;
    }
    // A full collection that does not scan the stack: only roots and
    // counted references keep objects alive.
    void collectWithoutStack() { gc->collect(false, true); }

    // A fake object of a type with the builtin-type code (a subtype of base).
    FakeObject* fake(Atom numberHint, String* stringHint, uint32_t code = BUILTIN_object,
                     Traits* base = nullptr) {
        if (!types) types = std::make_unique<TestTypes>(core);
        Traits* t = types->type("Fake", sizeof(FakeObject), false, uint8_t(code), base);
        VTable* vt = types->vtable(t);
        return new (ScriptObject::allocate(vt, sizeof(FakeObject))) FakeObject(vt, numberHint, stringHint);
    }

    TestCore* core = nullptr;
    std::unique_ptr<TestTypes> types;
};

} // namespace qvmplus
