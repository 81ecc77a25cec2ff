// Vector and Date from QL3 over the real builtin block: an application runs
// its table of cases and leaves "family:case=result" lines in a global,
// which these tests hold against the expected results.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_date_cases.h"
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
        core->aotBlocks.push_back(&aot::builtin_date_cases::blockInfo);
    }

    // Runs the application and reads back its lines by "family:case".
    std::map<std::string, std::string> run(const uint8_t* reference) {
        Domain* domain = domain_ = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf(
            [&] { BuiltinCore::loadAndRun(core, toplevel(), reference, AotBlockReference::kSize, domain); });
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
    Atom str(const char* s) { return core->internStaticLatin1(s)->atom(); }
    // The global object of the application script that defines local.
    ScriptObject* appGlobal(const char* local) {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain_);
        ScriptEnv* script = env ? DomainRegistry::scriptEnvByMultinameInDomainEnv(env, name(local)) : nullptr;
        return script ? script->global() : nullptr;
    }
    // The error id a call of the application's function raises (0: none).
    int32_t callApp(ScriptObject* global, const char* function, std::vector<Atom> args) {
        args.insert(args.begin(), global->atom());
        result_ = undefinedAtom;
        return errorOf([&] {
            ScriptObject* f = QvmCore::atomToScriptObject(read(global->atom(), name(function)));
            ASSERT_NE(f, nullptr) << function;
            result_ = f->call(int32_t(args.size() - 1), args.data());
        });
    }
    Domain* domain_ = nullptr;
    Atom result_ = undefinedAtom;
    std::map<std::string, std::string> runVectors() { return run(aot::builtin_vector_cases::blockReference); }
    std::map<std::string, std::string> runDates() { return run(aot::builtin_date_cases::blockReference); }
};

// The results every family gives alike (the values are small integers, so
// int, uint, Number and untyped elements print the same).
const std::pair<const char*, const char*> kCommonCases[] = {
    {"join", "1-2-3-4-5"},      {"toString", "1,2,3,4,5"},
    {"sliceAll", "1,2,3,4,5"},  {"sliceTail", "4,5"},
    {"sliceEmpty", "0"},        {"protoSlice", "1,2"},
    {"splice", "2,3|1,9,4"},    {"spliceNegCount", "4|5"},
    {"spliceNaN", "0|1,2,3"},   {"spliceFixed", "1|2"},
    {"push", "4|2,3,7,8"},      {"concat", "1,2,3,4"},
    {"protoConcat", "1,2,3,4"}, {"sortSelf", "true|1,3,4,5"},
    {"sortDesc", "5,4,3,1"},    {"reverse", "true|1,3,4,5"},
    {"indexOf", "1,3,-1,-1"},   {"lastIndexOf", "2,1,0,-1"},
    {"indexOfEmpty", "-1,-1"},  {"map", "2,4,6"},
    {"filter", "1,3"},          {"every", "true"},
    {"some", "true"},           {"popShift", "3,1|2"},
    {"unshift", "3|0,1,2"},     {"enumerable", "false"},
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
        // Each family's slice is a vector of its own class.
        EXPECT_EQ(lines.at(std::string(family) + ":sliceClass"),
                  std::string(family) == "object" ? "object" : "own");
    }
}

TEST_F(VectorDateTest, WhatOnlyOneFamilyShows) {
    const auto lines = runVectors();
    // The objects family stores elements as Object values: undefined is
    // stored as null.
    const std::pair<const char*, const char*> cases[] = {
        {"double:indexOfNaN", "-1,-1"},
        {"double:indexOfNegZero", "0"},
        {"object:joinNulls", "1,null,null"},
        {"object:localeNulls", "L,,"},
        {"object:joinNullSeparator", "1nullnullnullnull|1,null,null"},
        {"object:indexOfUndefined", "1,1"},
        {"int:coerced", "1,-2,7"},
        {"int:typedLength", "3"},
        {"date:sameClass", "true"},
    };
    for (const auto& [key, expected] : cases) {
        auto it = lines.find(key);
        ASSERT_NE(it, lines.end()) << key;
        EXPECT_EQ(it->second, expected) << key;
    }
}

// Code of older versions: concat inserts each item at the receiver's length
// (so later items come first) below version 2, and the typed map returns
// nothing below version 4; the prototype functions do not change.
TEST_F(VectorDateTest, CompatibilitySwitchesFollowTheCallersVersion) {
    CompatibilityFlags* flags = core->defaultCompatibilityFlags();
    ASSERT_NE(flags, nullptr);
    const uint32_t saved = flags->bits;
    const struct {
        int32_t version;
        const char* concat;
        const char* qlMap;
    } rows[] = {{1, "1,2,4,3", "undefined"}, {3, "1,2,3,4", "undefined"}, {4, "1,2,3,4", "2,4,6"}};
    for (const auto& row : rows) {
        flags->bits = CompatibilityFlags::bitsForVersion(row.version);
        const auto lines = runVectors();
        for (const char* family : {"object", "int", "uint", "double"}) {
            const std::string f(family);
            EXPECT_EQ(lines.at(f + ":concat"), row.concat) << row.version << " " << f;
            EXPECT_EQ(lines.at(f + ":protoConcat"), row.concat) << row.version << " " << f;
            EXPECT_EQ(lines.at(f + ":qlMap"), row.qlMap) << row.version << " " << f;
            EXPECT_EQ(lines.at(f + ":map"), "2,4,6") << row.version << " " << f;
        }
    }
    flags->bits = saved;
}

// The cases that raise, by the error each family gives.
TEST_F(VectorDateTest, TheFourFamiliesRaiseTheSameErrors) {
    runVectors();
    ScriptObject* app = appGlobal("fail");
    ASSERT_NE(app, nullptr);
    const std::pair<const char*, int32_t> cases[] = {
        {"lengthFixed", 1126},
        {"popFixed", 1126},
        {"spliceTooFew", 1063},
        {"concatArray", 1034},
        {"concatOtherFamily", 1034},
        {"concatNull", 1009},
        {"sortNone", 1063},
        {"protoSpliceTooFew", 1063},
        {"protoSortNone", 1063},
        {"someNotFunction", 1034},
        {"protoEveryNotFunction", 1034},
        {"foreign", 1034},
        {"arrayReceiver", 1034},
        {"rangeRead", 1125},
        {"rangeWrite", 1125},
    };
    for (int32_t kind = 0; kind < 4; kind++) {
        for (const auto& [caseName, expected] : cases) {
            EXPECT_EQ(callApp(app, "fail", {core->intToAtom(kind), str(caseName)}), expected)
                << "family " << kind << " " << caseName << ": " << message();
        }
        // The prototype push on a fixed vector raises before it writes. The
        // error is RangeError 1126 raised by number through Error.throwError.
        EXPECT_NE(callApp(app, "fail", {core->intToAtom(kind), str("pushFixed")}), 0) << kind;
        ASSERT_EQ(callApp(app, "lastJoin", {}), 0) << message();
        EXPECT_EQ(text(result_), "2,3") << kind;
    }
    EXPECT_EQ(callApp(app, "failOnce", {str("classElement")}), 1034);
    EXPECT_EQ(callApp(app, "failOnce", {str("constructVector")}), 1007);
}

// 2020-06-15 10:20:30.400 UTC, a Monday.
TEST_F(VectorDateTest, DateMethodsAccessorsAndPrototypeFunctions) {
    const auto lines = runDates();
    const std::pair<const char*, const char*> cases[] = {
        {"utcFields", "2020,5,15,10,20,30,400"},
        {"utcDay", "1,1"},
        {"time", "1592216430400,1592216430400,1592216430400"},
        // One argument changes that field only; an undefined one is passed on.
        {"setHoursOne", "5:20:30.400"},
        {"setHoursUndefined", "NaN"},
        {"setFullYearNone", "true"},
        {"setUTCMonthTwo", "1580466030400|0,31"},
        // The accessor setter changes its field as the one-argument call does.
        {"accessorHours", "7:20"},
        {"accessorsUTC", "2001-2-3 7:4:5.6"},
        {"accessorTime", "0,0"},
        {"setTimeNone", "NaN,NaN"},
        {"invalidText", "Invalid Date|Invalid Date"},
        {"invalidGetter", "NaN,NaN"},
        {"localHours", "5,5"},
        {"localAccessor", "6"},
        {"localVsUTC", "true"},
        {"protoToJSON", "true"},
        {"protoValueOf", "true"},
        {"protoSetUTCHours", "1592182950400|1:2:30"},
        {"protoSetTime", "86400000,2"},
        {"protoUTCString", "Fri Jan 2 00:00:00 1970 UTC"},
        {"enumerable", ""},
        {"length", "7"},
        {"utcStatic", "86400000,0"},
        {"subclass", "date"},
    };
    for (const auto& [key, expected] : cases) {
        auto it = lines.find(key);
        ASSERT_NE(it, lines.end()) << key;
        EXPECT_EQ(it->second, expected) << key;
    }
    ScriptObject* app = appGlobal("fail");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(callApp(app, "fail", {str("foreignReceiver")}), 1034);
    EXPECT_EQ(callApp(app, "fail", {str("arrayReceiver")}), 1034);
}

} // namespace
} // namespace qvmplus
