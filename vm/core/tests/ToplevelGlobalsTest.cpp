// The natives of the package-level functions as script code reaches them:
// through the calling global object, under the running code's
// compatibility record, raising through its toplevel with the function or
// parameter named.
#include <cmath>
#include <string>

#include "vm/bytecode/Traits.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/GlobalFunctions.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {
namespace {

class ToplevelGlobalsTest : public QvmCoreTest {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        core->debuggerAttached = true; // error messages with their text
        global = fake(undefinedAtom, str("[object global]"));
    }

    // The error class and message the work raised, or "" when it did not.
    template <class Work>
    std::string raised(Work&& work) {
        TryFrame frame(core);
        frame.setKind(TryFrame::kCatchAll);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            ScriptException* e = core->currentException;
            return std::to_string(e->errorClass()) + " " + text(e->message());
        }
        return "";
    }
    static std::string ofClass(ErrorClass c, const std::string& message) {
        return std::to_string(int32_t(c)) + " " + message;
    }

    // Runs work under a code context whose compatibility record has bits.
    template <class Work>
    void underSwitches(uint32_t bits, Work&& work) {
        CompatibilityFlags flags;
        flags.bits = bits;
        CodeContext context(nullptr, &flags);
        ScriptCallFrame frame;
        frame.previous = core->callFrames;
        frame.word = reinterpret_cast<uintptr_t>(&context) | ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame;
        work();
        core->callFrames = frame.previous;
    }

    // A class object of a new sealed type.
    ClassClosure* makeClass(const char* name) {
        Traits* itraits = types->type(name, sizeof(ScriptObject), false);
        Traits* ctraits = types->type(name, sizeof(ClassClosure), false);
        ctraits->itraits = itraits;
        VTable* ivtable = types->vtable(itraits);
        VTable* cvtable = types->vtable(ctraits);
        cvtable->setIvtable(ivtable);
        return ClassClosure::make<ClassClosure>(cvtable, &ClassClosure::createPlainInstance);
    }

    FakeObject* global = nullptr;
};

TEST_F(ToplevelGlobalsTest, UriCodingsNameTheFunctionThatFailed) {
    using Native = String* (*)(ScriptObject*, String*);
    struct Case {
        Native native;
        const char* name;
        const char* bad;
    } cases[] = {
        {Toplevel::decodeURI, "decodeURI", "%C3%2"},
        {Toplevel::decodeURIComponent, "decodeURIComponent", "%"},
        {Toplevel::encodeURI, "encodeURI", nullptr},
        {Toplevel::encodeURIComponent, "encodeURIComponent", nullptr},
    };
    const char16_t loneLow = 0xDC00;
    for (const Case& c : cases) {
        String* bad = c.bad ? str(c.bad) : core->stringFromUTF16(&loneLow, 1);
        EXPECT_EQ(raised([&] { c.native(global, bad); }),
                  ofClass(ErrorClass::kURIError,
                          std::string("Error #1052: Invalid URI passed to ") + c.name + " function."));
        // A null argument is the text "null".
        EXPECT_EQ(text(c.native(global, nullptr)), "null");
    }
    EXPECT_EQ(text(Toplevel::decodeURI(global, str("%2F%41"))), "%2FA");
    EXPECT_EQ(text(Toplevel::decodeURIComponent(global, str("%2F"))), "/");
    EXPECT_EQ(text(Toplevel::encodeURI(global, str("a b;"))), "a%20b;");
}

TEST_F(ToplevelGlobalsTest, TheRunningCodesSwitchesDecide) {
    constexpr uint32_t kUriSwitch = 1u << GlobalFunctions::kUriCodingSwitch;
    String* emoji = str("%F0%9F%98%80");
    underSwitches(CompatibilityFlags::kAllBits & ~kUriSwitch, [&] {
        EXPECT_EQ(raised([&] { Toplevel::decodeURI(global, emoji); }),
                  ofClass(ErrorClass::kURIError, "Error #1052: Invalid URI passed to decodeURI function."));
        EXPECT_EQ(Toplevel::decodeUriText(core, emoji, false), nullptr);
        EXPECT_TRUE(Toplevel::compatibilityFix(global, 661330)); // switch 17
    });
    underSwitches(kUriSwitch | (1u << 3), [&] {
        EXPECT_EQ(Toplevel::decodeURI(global, emoji)->length(), 2); // a surrogate pair
        EXPECT_TRUE(Toplevel::compatibilityFix(global, 504525));    // switch 3
        EXPECT_FALSE(Toplevel::compatibilityFix(global, 574600));   // switch 12 clear
        EXPECT_FALSE(Toplevel::compatibilityFix(global, 0));
    });
}

TEST_F(ToplevelGlobalsTest, TextAndNumberNatives) {
    EXPECT_EQ(text(Toplevel::escape(global, str("a b+"))), "a%20b+");
    EXPECT_EQ(text(Toplevel::unescape(global, str("%41%u0042%zz"))), "AB%zz");
    EXPECT_EQ(text(Toplevel::escapeBytes(types->toplevel(), str("a/ "))), "a/%20");
    EXPECT_EQ(Toplevel::parseInt(global, str(" 0x1A"), 0), 26.0);
    EXPECT_TRUE(std::isnan(Toplevel::parseInt(global, str("12"), 1)));
    EXPECT_EQ(Toplevel::parseFloat(global, str("3.5e1x")), 35.0);
    EXPECT_TRUE(Toplevel::isNaN(global, std::nan("")));
    EXPECT_FALSE(Toplevel::isFinite(global, INFINITY));
    EXPECT_TRUE(Toplevel::isXMLName(global, strAtom("_a-1.b")));
    EXPECT_FALSE(Toplevel::isXMLName(global, undefinedAtom));
}

TEST_F(ToplevelGlobalsTest, ClassAliasesCheckTheirArgumentsAndRoundTrip) {
    ClassClosure* point = makeClass("Point");
    const std::string nonNull = "Error #2007: Parameter %s must be non-null.";
    auto named = [](std::string message, const char* name) {
        return message.replace(message.find("%s"), 2, name);
    };
    EXPECT_EQ(raised([&] { Toplevel::registerClassAlias(global, nullptr, nullptr); }),
              ofClass(ErrorClass::kTypeError, named(nonNull, "classObject")));
    EXPECT_EQ(raised([&] { Toplevel::registerClassAlias(global, nullptr, point); }),
              ofClass(ErrorClass::kTypeError, named(nonNull, "aliasName")));
    EXPECT_EQ(
        raised([&] { Toplevel::registerClassAlias(global, str(""), point); }),
        ofClass(ErrorClass::kArgumentError, "Error #2085: Parameter aliasName must be non-empty string."));
    EXPECT_EQ(raised([&] { Toplevel::getClassByAlias(global, nullptr); }),
              ofClass(ErrorClass::kTypeError, named(nonNull, "aliasName")));
    EXPECT_EQ(
        raised([&] { Toplevel::getClassByAlias(global, str("")); }),
        ofClass(ErrorClass::kArgumentError, "Error #2085: Parameter aliasName must be non-empty string."));
    EXPECT_EQ(raised([&] { Toplevel::getClassByAlias(global, str("geom.Point")); }),
              ofClass(ErrorClass::kReferenceError, "Error #1014: Class geom.Point could not be found."));

    Toplevel::registerClassAlias(global, str("geom.Point"), point);
    EXPECT_EQ(Toplevel::getClassByAlias(global, str("geom.Point")), point);
    EXPECT_EQ(text(types->toplevel()->getAliasName(point->itraits())), "geom.Point");
}

} // namespace
} // namespace qvmplus
