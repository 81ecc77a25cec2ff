// Vector and Date from QL3 over the real builtin block: an application runs
// its table of cases and leaves "family:case=result" lines in a global,
// which these tests hold against the expected results.
#include <map>
#include <sstream>
#include <string>

#include "builtin_vector_cases.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/core/CompatibilityFlags.h"

namespace qvmplus {
namespace {

class VectorDateTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::builtin_vector_cases::blockInfo);
    }

    // Runs the application and reads back its lines by "family:case".
    std::map<std::string, std::string> run(const uint8_t* reference) {
        Domain* domain = Domain::create(core, core->builtinDomain);
        const int32_t id =
            errorOf([&] { BuiltinCore::loadAndRun(core, toplevel(), reference, AotBlockReference::kSize, domain); });
        EXPECT_EQ(id, 0) << message();
        std::map<std::string, std::string> lines;
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        const Multiname m = name("out");
        ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
        EXPECT_NE(script, nullptr);
        if (!script) return lines;
        std::string last;
        std::istringstream in(text(read(script->global()->atom(), m)));
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
            last = line;
        }
        EXPECT_EQ(id, 0) << "after " << last;
        return lines;
    }
    std::map<std::string, std::string> runVectors() { return run(aot::builtin_vector_cases::blockReference); }
};

// The results every family gives alike (the values are small integers, so
// int, uint, Number and untyped elements print the same).
const std::pair<const char*, const char*> kCommonCases[] = {
    {"join", "1-2-3-4-5"},
    {"toString", "1,2,3,4,5"},
    {"sliceAll", "1,2,3,4,5"},
    {"sliceTail", "4,5"},
    {"sliceEmpty", "0"},
    {"protoSlice", "1,2"},
    {"splice", "2,3|1,9,4"},
    {"spliceNegCount", "4|5"},
    {"spliceNaN", "0|1,2,3"},
    {"spliceFixed", "1|2"},
    {"lengthFixed", "E1126"},
    {"push", "4|2,3,7,8"},
    {"spliceTooFew", "E1063"},
    {"concat", "1,2,3,4"},
    {"protoConcat", "1,2,3,4"},
    {"concatArray", "E1034"},
    {"concatNull", "E1009"},
    {"concatFixed", "false"},
    {"sortSelf", "true|1,3,4,5"},
    {"sortDesc", "5,4,3,1"},
    {"reverse", "true|1,3,4,5"},
    {"sortNone", "E1063"},
    {"indexOf", "1,3,-1,-1"},
    {"lastIndexOf", "2,1,0,-1"},
    {"indexOfEmpty", "-1,-1"},
    {"map", "2,4,6"},
    {"filter", "1,3"},
    {"every", "true"},
    {"some", "true"},
    {"someNotFunction", "E1034"},
    {"popShift", "3,1|2"},
    {"unshift", "3|0,1,2"},
    {"foreign", "E1034"},
    {"arrayReceiver", "E1034"},
    {"enumerable", "false"},
};

TEST_F(VectorDateTest, TheFourFamiliesAgreeOnOneTable) {
    const auto lines = runVectors();
    for (const char* family : {"object", "int", "uint", "double"}) {
        for (const auto& [name, expected] : kCommonCases) {
            const std::string key = std::string(family) + ":" + name;
            auto it = lines.find(key);
            ASSERT_NE(it, lines.end()) << key;
            EXPECT_EQ(it->second, expected) << key;
        }
        // The prototype push on a fixed vector raises (RangeError 1126, by
        // number through Error.throwError, whose message formatting needs the
        // String methods) before it writes anything.
        const std::string pushFixed = lines.at(std::string(family) + ":pushFixed");
        EXPECT_TRUE(pushFixed.size() > 4 && (pushFixed[0] == 'E' || pushFixed[0] == 'X') &&
                    pushFixed.substr(pushFixed.size() - 4) == "|2,3")
            << family << ": " << pushFixed;
        // Each family's slice is a vector of its own class.
        EXPECT_EQ(lines.at(std::string(family) + ":sliceClass"),
                  std::string(family) == "object" ? "object" : "own");
    }
}

TEST_F(VectorDateTest, WhatOnlyOneFamilyShows) {
    const auto lines = runVectors();
    const std::pair<const char*, const char*> cases[] = {
        {"double:indexOfNaN", "-1,-1"},
        {"double:indexOfNegZero", "0"},
        {"object:joinNulls", "1,null,undefined"},
        {"object:localeNulls", "1,,"},
        {"object:joinNullSeparator", "1nullnullnullundefined|1,null,undefined"},
        {"object:indexOfUndefined", "1,1"},
        {"int:coerced", "1,-2,7"},
        {"int:typedLength", "3"},
        {"int:rangeRead", "E1125"},
        {"date:sameClass", "true"},
        {"date:badElement", "E1034"},
        {"date:castByObjectFamily", "true"},
        {"apply:noArgument", "E1007"},
    };
    for (const auto& [key, expected] : cases) {
        auto it = lines.find(key);
        ASSERT_NE(it, lines.end()) << key;
        EXPECT_EQ(it->second, expected) << key;
    }
}

} // namespace
} // namespace qvmplus
