// The natives of the package-level functions that script cases cannot
// reach: the player clock under a fake media clock, the random bytes with a
// failing generator, the definition lookups other natives call and their
// errors, and the functions that only raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/system/VantelUtilScript.h"
#include "api/system/tests/SystemTestSupport.h"
#include "host/security/HostSecRandom.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/foundation/PlayerClock.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

uint64_t fakeMicros = 0;

class PackageFunctionsTest : public SystemApiTest {
protected:
    void TearDown() override {
        setMediaClockSource(nullptr);
        setClockBaseMicros(0);
        hostsec::setRandomBytesSource(nullptr);
        SystemApiTest::TearDown();
    }
    // A receiver of the toplevel, as the natives get their script's global.
    qvmplus::ScriptObject* receiverOf(PlayerToplevel* t) { return t->playerClassNamed("vantel.geom:Point"); }
    PlayerToplevel* toplevel() { return toplevelFor(file("http://one.example/a.qvf")); }
};

TEST_F(PackageFunctionsTest, TimerCountsThePlayersClockFromTheToplevelsCreationAndWrapsAt2To31) {
    // The process's clock runs on its own; the count follows the player's
    // (here the headless player's virtual clock), not it.
    fakeMicros = 5'000'000'000;
    setMediaClockSource([] { return fakeMicros; });
    setClockBaseMicros(1'000'000);
    makeCore();
    player()->advanceClock(12'345); // the player has run a while already
    inCore([&] {
        PlayerToplevel* t = toplevel();
        qvmplus::ScriptObject* global = receiverOf(t);
        EXPECT_EQ(VantelUtilScript::getTimer(global), 0);
        // Frames of 50 per second.
        for (int frame = 1; frame <= 5; frame++) {
            player()->advanceClock(20);
            fakeMicros += 3'000'000;
            EXPECT_EQ(VantelUtilScript::getTimer(global), 20 * frame);
        }
        // Another domain's toplevel starts its own count.
        PlayerToplevel* other = toplevelFor(file("http://two.example/b.qvf"));
        player()->advanceClock(1);
        EXPECT_EQ(VantelUtilScript::getTimer(receiverOf(other)), 1);
        EXPECT_EQ(VantelUtilScript::getTimer(global), 101);
        // About 24.8 days on, the count starts again from 0.
        player()->advanceClock((uint64_t(1) << 31) - 101 + 7);
        EXPECT_EQ(t->timerMs(), 7);
    });
}

TEST_F(PackageFunctionsTest, RandomBytesComeOnlyFromTheSecureGenerator) {
    makeCore();
    inCore([&] {
        qvmplus::ScriptObject* global = receiverOf(toplevel());
        EXPECT_EQ(VantelCryptoScript::generateRandomBytes(global, 0), nullptr);
        qvmplus::ByteArrayObject* a = VantelCryptoScript::generateRandomBytes(global, 1024);
        qvmplus::ByteArrayObject* b = VantelCryptoScript::generateRandomBytes(global, 1024);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->byteArray().length(), 1024u);
        EXPECT_EQ(a->byteArray().getPosition(), 0u);
        EXPECT_NE(0, std::memcmp(a->byteArray().bytes(), b->byteArray().bytes(), 1024));
        EXPECT_EQ(errorOf([&] { VantelCryptoScript::generateRandomBytes(global, 1025); }), 2004);

        // A failing generator is an error, never bytes of another source.
        hostsec::setRandomBytesSource([](size_t, uint8_t*) { return -1; });
        std::string text;
        EXPECT_EQ(errorOf([&] { VantelCryptoScript::generateRandomBytes(global, 16); }, &text), 3699);
        EXPECT_EQ(text, "Error: Error #3699");
    });
}

TEST_F(PackageFunctionsTest, DefinitionLookupsOfOtherNatives) {
    makeCore();
    inCore([&] {
        PlayerToplevel* t = toplevel();
        qvmplus::DomainEnv* domain = t->codeContext()->domainEnv;
        qvmplus::ClassClosure* point = t->playerClassNamed("vantel.geom:Point");
        EXPECT_EQ(t->getClassByNameInDomain(domain, str("vantel.geom::Point")), point);
        EXPECT_EQ(t->getClassByNameInDomain(domain, str("vantel.geom.Point")), point);

        // A function is a definition but not a class.
        const Atom timer = t->getDefinitionByNameInDomain(domain, str("vantel.utils.getTimer"));
        EXPECT_TRUE(core->atomToScriptObject(timer)) << utf8(core->atomToString(timer));
        EXPECT_EQ(errorOf([&] { t->getClassByNameInDomain(domain, str("vantel.utils.getTimer")); }), 1014);
        EXPECT_EQ(errorOf([&] { t->getClassByNameInDomain(domain, str("no.Such")); }), 1065);
        EXPECT_EQ(errorOf([&] { t->getDefinitionByNameInDomain(domain, nullptr); }), 1507);
        std::string text;
        EXPECT_EQ(errorOf([&] { t->getDefinitionByNameInDomain(nullptr, str("vantel.geom.Point")); }, &text),
                  2131);
        EXPECT_EQ(text, "ReferenceError: Error #2131");

        // Whether a name is there, never an error.
        struct Probe {
            const char* name;
            bool present;
        };
        const Probe probes[] = {
            {"vantel.geom.Point", true},
            {"vantel.errors::StackOverflowError", true},
            {"Vector.<vantel.geom.Point>", true},
            {"Vector.<Vector.<int>>", true},
            {"Object", true},
            {"no.Such", false},
            {"Vector.<no.Such>", false},
            {"no.Vector.<int>", false},
            {"vantel.geom.", false},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(t->hasDefinitionInDomain(domain, str(p.name)), p.present) << p.name;
        EXPECT_FALSE(t->hasDefinitionInDomain(domain, nullptr));
        EXPECT_FALSE(t->hasDefinitionInDomain(nullptr, str("Object")));

        // The names the library's own domain defines, not its base's.
        qvmplus::ScriptObject* names = t->getQualifiedDefinitionNames(domain);
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < names->getLength(); i++)
            listed.push_back(utf8(core->atomToString(names->getPropertyByIndex(i))));
        auto has = [&](const char* n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };
        EXPECT_TRUE(has("vantel.geom::Point"));
        EXPECT_TRUE(has("vantel.utils::getTimer"));
        EXPECT_TRUE(has("vantel.errors::InvalidQVFError"));
        EXPECT_TRUE(has("trace"));
        EXPECT_FALSE(has("Object")) << "the builtin domain's names are not the library's";

        // "::" wins over the last ".".
        qvmplus::Multiname m;
        t->parseQualifiedName(str("a.b::c.d"), m);
        EXPECT_EQ(utf8(m.getName()), "c.d");
        EXPECT_EQ(utf8(m.namespaceAt(0)->uri()), "a.b");
        t->parseQualifiedName(str("a::"), m);
        EXPECT_EQ(utf8(m.getName()), "");
        EXPECT_EQ(utf8(m.namespaceAt(0)->uri()), "a");
        t->parseQualifiedName(str("Plain"), m);
        EXPECT_EQ(utf8(m.namespaceAt(0)->uri()), "");

        // Without running content there is no domain to look in.
        EXPECT_EQ(t->getDefinitionByName(str("vantel.geom.Point")), qvmplus::nullObjectAtom);
        EXPECT_EQ(t->getClassByName(str("vantel.geom.Point")), nullptr);
        RunningContent running(core, t->codeContext());
        EXPECT_EQ(t->getClassByName(str("vantel.geom.Point")), point);
    });
}

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Python's escapes of random text, and of text in Shift_JIS and GBK, back
// and forth.
TEST(MultiByteEscapeTest, AgreesWithPythonsCodecs) {
    std::ifstream in(NIMBRA_ESCAPE_FIXTURE);
    ASSERT_TRUE(in) << NIMBRA_ESCAPE_FIXTURE;
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int codePage = 0;
        std::string hex, escaped;
        fields >> codePage >> hex >> escaped;
        const std::string text = hex == "-" ? "" : fromHex(hex);
        if (escaped == "-") escaped.clear();
        EXPECT_EQ(VantelUtilScript::escapeText(text, codePage), escaped) << line;
        EXPECT_EQ(VantelUtilScript::unescapeText(escaped, codePage, true), text) << line;
        if (codePage == 0) {
            EXPECT_EQ(VantelUtilScript::unescapeText(escaped, 0, false), text) << line;
        }
        cases++;
    }
    EXPECT_GT(cases, 200);
    // Read run by run, a character whose second byte is a letter (copied,
    // not escaped) splits its run; the whole-text reading gets it back.
    const std::string gbk = "%D6%D0%CE%C4%CE%C4%B1%BE"; // 中文文本
    EXPECT_EQ(VantelUtilScript::unescapeText(gbk, 936, false),
              "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC");
    const std::string katakana = "%83e%83L"; // テキ in Shift_JIS
    EXPECT_EQ(VantelUtilScript::unescapeText(katakana, 932, true), "\xE3\x83\x86\xE3\x82\xAD");
    EXPECT_NE(VantelUtilScript::unescapeText(katakana, 932, false), "\xE3\x83\x86\xE3\x82\xAD");
    // A code page that cannot hold the text escapes its UTF-8.
    EXPECT_EQ(VantelUtilScript::escapeText("\xC3\xA9\xE2\x98\x83", 932), "%C3%A9%E2%98%83");
}

TEST_F(PackageFunctionsTest, AliasesAndTheFunctionsThatOnlyRaiseOrAnswerFalse) {
    makeCore();
    inCore([&] {
        PlayerToplevel* t = toplevel();
        qvmplus::ScriptObject* global = receiverOf(t);
        EXPECT_EQ(errorOf([&] { VantelUtilScript::getAliasName(global, qvmplus::undefinedAtom); }), 1010);
        EXPECT_EQ(VantelUtilScript::getAliasName(global, qvmplus::nullObjectAtom), nullptr);
        EXPECT_EQ(VantelUtilScript::getAliasName(global, qvmplus::nullStringAtom), nullptr);
        EXPECT_EQ(VantelUtilScript::getAliasName(global, core->intToAtom(3)), nullptr);
        qvmplus::ClassClosure* point = t->playerClassNamed("vantel.geom:Point");
        t->registerClassAlias(str("pt"), point);
        EXPECT_EQ(utf8(VantelUtilScript::getAliasName(global, point->atom())), "pt");

        EXPECT_EQ(errorOf([&] { HalvexUtilScript::HXExecute(global, str("x")); }), 2013);
        EXPECT_EQ(errorOf([&] { HalvexUtilScript::HXEndCommand(global, true, nullptr); }), 2013);
        for (int32_t value : {0, 1, -1, 504525, 0x7fffffff})
            EXPECT_FALSE(VantelUtilScript::compatibilityCheck(global, value)) << value;
        // No debugger attached: nothing happens.
        VantelDebuggerScript::enterDebugger(global);
    });
}

TEST_F(PackageFunctionsTest, RedrawRegionsAreOutlinedInAnOpaqueColourUntilTurnedOff) {
    makeCore();
    inCore([&] {
        qvmplus::ScriptObject* global = receiverOf(toplevel());
        DisplayList* stage = player()->stageDisplayList();
        ASSERT_NE(stage, nullptr);
        auto colour = [&] {
            const uint8_t* c = stage->outlineColor; // blue, green, red, alpha
            return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
        };
        VantelProfilerScript::showRedrawRegions(global, true, 0xFF0000);
        EXPECT_EQ(colour(), 0xFFFF0000u);
        EXPECT_TRUE(player()->showRedrawRegions());
        // The alpha byte is always made opaque.
        VantelProfilerScript::showRedrawRegions(global, true, 0x1200FF00);
        EXPECT_EQ(colour(), 0xFF00FF00u);

        // Off after on repaints the whole stage, so the outlines go.
        stage->stageRecord->surfaceRect = SRECT{0, 400, 0, 300};
        stage->stageRecord->surfaceActive = 1;
        stage->stageRecord->clearDirty();
        const SRECT clean = stage->stageRecord->dirtyUnion;
        VantelProfilerScript::showRedrawRegions(global, false, 0xFF0000);
        EXPECT_FALSE(player()->showRedrawRegions());
        EXPECT_FALSE(stage->stageRecord->dirtyUnion == clean);
        // Off while off leaves the stage alone.
        stage->stageRecord->clearDirty();
        VantelProfilerScript::showRedrawRegions(global, false, 0xFF0000);
        EXPECT_TRUE(stage->stageRecord->dirtyUnion == clean);
    });
}

} // namespace
} // namespace player::testing
