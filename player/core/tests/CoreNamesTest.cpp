// The player's legacy names: interning by the root version's case rule, the
// integer-name cache, the weak table swept by the collector, the table's
// limits, and the conversions of values into names, numbers and integers.
#include <cmath>
#include <string>

#include "gc/GCRoot.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/TextToBoolean.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/legacy/ScriptObject.h"

namespace player::testing {
namespace {

class CoreNamesTest : public CorePlayerTest {
protected:
    // Makes the root movie a file of the given version (its header).
    void loadRootVersion(int version) {
        uint8_t header[8] = {'U', 'Q', 'V', uint8_t(version), 64, 0, 0, 0};
        inCollector(gc, [&] { player()->rootPlayer()->pushData(header, 8, 1); });
        ASSERT_EQ(player()->rootContentVersion(), version);
    }
    ScriptAtom name(const char* text) { return player()->legacy().nameToAtom(text); }
    std::string textOf(ScriptAtom atom) {
        StringRep16* s = atom.asString();
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) out.push_back(char(s->chars()[i]));
        return out;
    }
};

// Names are interned exactly (one atom per text); the case rule of the root
// version applies where names are compared, through their folded twins.
TEST_F(CoreNamesTest, OneAtomPerTextUnderTheRootsCaseRule) {
    for (int version : {5, 6, 7}) {
        SCOPED_TRACE(version);
        platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
        loadRootVersion(version);
        inCollector(gc, [&] {
            const ScriptAtom foo = name("Foo");
            EXPECT_EQ(name("Foo").word(), foo.word());
            EXPECT_NE(name("foo").word(), foo.word());
            EXPECT_TRUE(player()->legacy().namesEqual(name("foo"), foo, false));
            // Long texts go through a heap buffer; the same atom comes back.
            const std::string longText(400, 'x');
            EXPECT_EQ(name(longText.c_str()).word(), name(longText.c_str()).word());
            EXPECT_EQ(name("").word(), ScriptAtom::fromName(player()->legacy().emptyString()).word());
            // Clip events compare by the root's rule: case-sensitive from 7.
            EXPECT_EQ(player()->legacy().clipEventIndex(name("onLoadInit")), 25);
            EXPECT_EQ(player()->legacy().clipEventIndex(name("onload")), version < 7 ? 0 : -1);
            EXPECT_EQ(player()->legacy().clipEventIndex(name("onFoo")), -1);
        });
    }
}

TEST_F(CoreNamesTest, IntegerNamesAreCachedBelowTheCacheSize) {
    inCollector(gc, [&] {
        LegacyNameTable& table = player()->legacy().nameTable();
        EXPECT_EQ(table.integerCacheSize(), 100u);
        const ScriptAtom seven = player()->legacy().intToNameAtom(7);
        EXPECT_EQ(textOf(seven), "7");
        EXPECT_EQ(table.cachedIntegerName(7), seven.asString());
        EXPECT_EQ(player()->legacy().intToNameAtom(7).word(), seven.word());
        EXPECT_EQ(seven.asString()->nameIndex(), 7);

        struct Row {
            int32_t index;
            uint32_t cacheAfter;
            bool cached;
        } rows[] = {
            {126, 100, false}, // past a quarter more: an uncached name
            {124, 125, true},  // within a quarter more: the cache grows
            {-3, 125, false},  // negative indexes are formatted
            {1000000, 125, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.index);
            const ScriptAtom n = player()->legacy().intToNameAtom(row.index);
            EXPECT_EQ(textOf(n), std::to_string(row.index));
            EXPECT_EQ(table.integerCacheSize(), row.cacheAfter);
            EXPECT_EQ(table.cachedIntegerName(row.index) == n.asString(), row.cached);
            // Cached or not, one text is one name.
            EXPECT_EQ(player()->legacy().nameToAtom(std::to_string(row.index).c_str()).word(), n.word());
        }
    });
}

TEST_F(CoreNamesTest, NumbersBecomeIntegerAtomsWithin29Bits) {
    inCollector(gc, [&] {
        struct Row {
            double value;
            bool integer;
        } rows[] = {
            {268435455.0, true},   {268435456.0, false},  {536870912.0, false}, {-268435456.0, true},
            {-268435457.0, false}, {0.5, false},          {-0.0, true},         {NAN, false},
            {INFINITY, false},     {4294967296.0, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.value);
            const ScriptAtom a = player()->legacy().numberToAtom(row.value);
            EXPECT_EQ(a.kind() == ScriptAtom::kInteger, row.integer);
            if (!std::isnan(row.value)) {
                EXPECT_EQ(a.toNumberFast(), row.value);
            }
        }
    });
}

TEST_F(CoreNamesTest, ValuesToNamesAndIntegers) {
    inCollector(gc, [&] {
        CorePlayer& p = *player();
        struct Row {
            ScriptAtom value;
            const char* name;
        } rows[] = {
            {ScriptAtom::fromInt(42, gc), "42"},
            {p.legacy().numberToAtom(1.5), "1.5"},
            {p.legacy().numberToAtom(1e21), "1e+21"},
            {ScriptAtom::null(), "null"},
            {ScriptAtom::fromBool(true), "true"},
            {ScriptAtom::fromBool(false), "false"},
            {ScriptAtom::undefined(), "undefined"}, // a root of version 7 or up
            {name("already"), "already"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const ScriptAtom n = p.legacy().atomToNameAtom(row.value);
            EXPECT_EQ(n.kind(), ScriptAtom::kName);
            EXPECT_EQ(n.word(), name(row.name).word());
            EXPECT_EQ(p.legacy().atomToStringAtom(row.value).word(), n.word());
        }
        EXPECT_EQ(p.legacy().atomToInt32(ScriptAtom::fromInt(-9, gc)), -9);
        EXPECT_EQ(p.legacy().atomToInt32(p.legacy().numberToAtom(2.9)), 2);
        EXPECT_EQ(p.legacy().atomToInt32(p.legacy().numberToAtom(4294967301.0)), 5);
        EXPECT_EQ(p.legacy().atomToInt32(p.legacy().numberToAtom(NAN)), 0);
        EXPECT_EQ(p.legacy().atomToInt32(name("12")), 12);

        // Exact names differ by case; folded they are one.
        const ScriptAtom upper = name("Alpha"), lower = name("alpha");
        EXPECT_NE(upper.word(), lower.word());
        EXPECT_FALSE(p.legacy().namesEqual(upper, lower, true));
        EXPECT_TRUE(p.legacy().namesEqual(upper, lower, false));
        EXPECT_FALSE(p.legacy().namesEqual(upper, name("beta"), false));

        ScriptAtom out;
        EXPECT_FALSE(p.legacy().toObjectAtom(ScriptAtom::undefined(), &out));
        ScriptObject* array = p.legacy().createArrayObject(5);
        EXPECT_EQ(array->kind(), kArrayKind);
        EXPECT_TRUE(p.legacy().toObjectAtom(ScriptAtom::fromObjectPointer(array), &out));
        EXPECT_EQ(out.word(), ScriptAtom::fromObjectPointer(array).word());
    });
}

TEST_F(CoreNamesTest, UndefinedIsTheEmptyNameBeforeVersion7) {
    loadRootVersion(6);
    inCollector(gc, [&] {
        EXPECT_EQ(player()->legacy().atomToNameAtom(ScriptAtom::undefined()).word(), name("").word());
    });
}

TEST_F(CoreNamesTest, TheTableGrowsBeforeTheLookupThatFindsItFull) {
    inCollector(gc, [&] {
        LegacyNameTable& table = player()->legacy().nameTable();
        ASSERT_EQ(table.capacity(), 1024u);
        // Rebuilt once capacity × 4 < (used + deleted) × 5 + 5: at 819 of
        // 1,024 (with used above half, to twice the size).
        std::vector<ScriptAtom> held;
        for (int i = 0; table.used() < 819; ++i) {
            EXPECT_EQ(table.capacity(), 1024u);
            held.push_back(name(("n" + std::to_string(i)).c_str()));
        }
        const ScriptAtom first = held.front();
        EXPECT_EQ(name("n0").word(), first.word()); // a lookup that finds it
        EXPECT_EQ(table.capacity(), 2048u);
        EXPECT_EQ(table.deleted(), 0u);
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(name(("n" + std::to_string(i)).c_str()).word(), held[i].word());
    });
}

TEST_F(CoreNamesTest, ATableOf2To30SlotsIsBeyondTheLimit) {
    HXgc::HeapEnterFrame frame;
    const bool completed = frame.run([&] {
        HXgc::GCAutoEnter scope(gc);
        player()->legacy().rehashNames(1u << 30);
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(player()->legacy().nameTable().capacity(), 1024u);
}

TEST_F(CoreNamesTest, ASweepDropsTheNamesNothingReaches) {
    inCollector(gc, [&] {
        LegacyNameTable& table = player()->legacy().nameTable();
        EXPECT_TRUE(table.isWeak());
        ScriptObject* holder = player()->legacy().createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(holder));
        HXgc::GCRoot root(gc, &holder, sizeof holder);
        holder->setVariable(name("keptName"), ScriptAtom::fromInt(1, gc));
        player()->legacy().intToNameAtom(55);
        const uint32_t used = table.used();
        name("droppedName");
        EXPECT_GT(table.used(), used); // the name and its folded twin
        const uint32_t collections = player()->collectionCount();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        EXPECT_EQ(player()->collectionCount(), collections + 1);
        EXPECT_LE(table.used(), used);
        EXPECT_GE(table.deleted(), 1u);
        EXPECT_EQ(table.cachedIntegerName(55), nullptr);
        // The player's own names and the ones objects use stay.
        EXPECT_EQ(player()->eventName(25).word(), name("onLoadInit").word());
        EXPECT_NE(holder->findVariable(name("keptName")), nullptr);
        ScriptAtom::release(ScriptAtom::fromObjectPointer(holder));
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

TEST(TextToBoolean, NumbersByValueWordsByName) {
    struct Row {
        const char* text;
        bool expected;
    } rows[] = {
        {"YES", true},  {"yes", true}, {"True", true},   {"0.5", true}, {"-2", true},     {"0", false},
        {"0.0", false}, {"no", false}, {"false", false}, {"", false},   {nullptr, false}, {"yess", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "null");
        EXPECT_EQ(textToBoolean(row.text), row.expected);
    }
}

} // namespace
} // namespace player::testing
