// A construction site's direct call of its initializer stays only where the
// block translated that initializer with the form the site calls.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/qaot/BlockEmitter.h"
#include "tools/qaot/MethodTranslator.h"

namespace qvmplus::qaot {
namespace {

const std::string kType = "Atom (*)(ScriptObject*, double, MethodEnv*)";

std::string site(uint32_t index, const std::string& type) {
    return std::string("a; ") + kInitCallOpen + std::to_string(index) + ":" + type + "@@|direct(" +
           std::to_string(index) + "); else " + kInitCallClose + "indirect(); b;";
}

TEST(InitializerCallsTest, DirectCallsStayOnlyForTranslatedInitializersOfTheSameForm) {
    const auto translated = [](uint32_t index) {
        return index == 7
                   ? BlockEmitter::pointerTypeOf("Atom m7(ScriptObject* receiver, double p1, MethodEnv* env)")
                   : std::string();
    };
    struct Case {
        std::string code;
        std::string expected;
    } cases[] = {
        {site(7, kType), "a; direct(7); else indirect(); b;"},
        {site(8, kType), "a; indirect(); b;"},
        {site(7, "Atom (*)(ScriptObject*, int32_t, MethodEnv*)"), "a; indirect(); b;"},
        {site(7, kType) + "\n" + site(8, kType), "a; direct(7); else indirect(); b;\na; indirect(); b;"},
        {"no sites here", "no sites here"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveInitializerCalls(c.code, translated), c.expected) << c.code;
}

TEST(InitializerCallsTest, AMalformedMarkerIsRefused) {
    const auto none = [](uint32_t) { return std::string(); };
    EXPECT_THROW(resolveInitializerCalls(std::string(kInitCallOpen) + "7:T@@|no end", none),
                 std::logic_error);
    EXPECT_THROW(resolveInitializerCalls(std::string(kInitCallOpen) + "7 no body |@@", none),
                 std::logic_error);
}

} // namespace
} // namespace qvmplus::qaot
