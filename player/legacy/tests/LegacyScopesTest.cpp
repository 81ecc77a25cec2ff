// The name table, reads through prototypes and scopes, paths over a fixture
// tree of clips, and the special names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/foundation/PlayerStrings.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

// Answers its first argument.
void echoFirst(LegacyPlayer&, LegacyNativeCall& call) {
    call.result = call.argument(0);
}

class LegacyScopesTest : public LegacyPlayerTest {
public:
    A integer(int32_t i) { return A::fromInt(i, gc); }
    // The object an atom stands for (looking through a timeline's handle).
    ScriptObject* objectOf(A atom) {
        if (ScriptObject* object = atom.asObject()) return object;
        ScriptObjectHandle* handle = atom.asHandle();
        return handle ? handle->resolve(&*player) : nullptr;
    }
    ScriptObject* function(NativeBlock::NativeFunction routine) {
        ScriptObject* f = held();
        f->setNativeFunction(routine);
        return f;
    }
    // Running code of an executing version.
    void run(int32_t version, uint8_t compatibility = 0, ScopeChainLink* links = nullptr) {
        player->contexts.push_back({true, version, compatibility, links});
    }
    int32_t read(bool form7, ScriptObject* object, const char* text, A* value, uint32_t options = 0) {
        return form7 ? player->getScopedVariable7(object, name(text), value, options, nullptr)
                     : player->getScopedVariable(object, name(text), value, options, nullptr);
    }
    // A chain of count objects linked by "__proto__", the first returned.
    std::vector<ScriptObject*> chain(int32_t count) {
        std::vector<ScriptObject*> objects;
        for (int32_t i = 0; i < count; ++i) objects.push_back(held());
        for (int32_t i = 0; i + 1 < count; ++i)
            objects[i]->setProtoVariable(A::fromObjectPointer(objects[i + 1]));
        return objects;
    }
};

// ---- The name table

TEST_F(LegacyScopesTest, OneAtomPerTextAndThe8BitRuleKeepsWideTwinsApart) {
    EXPECT_EQ(name("alpha"), name("alpha"));
    EXPECT_NE(name("alpha"), name("Alpha"));
    // Folded twins come from the same table.
    EXPECT_EQ(name("Alpha").asString()->cachedLowerCase(), name("alpha").asString());

    player->version = 5;
    const A eightBit = name("\xE9t\xE9");
    const A ascii5 = name("plain");
    player->version = 10;
    const A unicode = name("\xC3\xA9t\xC3\xA9");
    ASSERT_EQ(unicode.asString()->length(), 3);
    EXPECT_EQ(unicode.asString()->chars()[0], eightBit.asString()->chars()[0]);
    EXPECT_NE(eightBit, unicode);
    EXPECT_TRUE(eightBit.asString()->isLegacy());
    EXPECT_EQ(unicode, name("\xC3\xA9t\xC3\xA9"));
    // Without wide units the rules agree.
    EXPECT_EQ(ascii5, name("plain"));
    EXPECT_EQ(player->emptyNameAtom(), name(""));
}

TEST_F(LegacyScopesTest, OnlyWholeDecimalTextsWithin32BitsCarryAnIndex) {
    struct Case {
        const char* text;
        bool carries;
        int32_t index;
    } cases[] = {
        {"12", true, 12},
        {"012", true, 12},
        {"0", true, 0},
        {"-7", true, -7},
        {"2147483647", true, 0x7FFFFFFF},
        {"1e2", false, 0},
        {"4294967297", false, 0},
        {"2147483648", false, 0},
        {"12x", false, 0},
    };
    for (const Case& c : cases) {
        StringRep16* s = name(c.text).asString();
        EXPECT_EQ(s->hasNameIndex(), c.carries) << c.text;
        if (c.carries) {
            EXPECT_EQ(s->nameIndex(), c.index) << c.text;
        }
    }
    // So a name past 32 bits does not stretch an Array.
    ScriptObject* array = player->createArray(4);
    A::retain(A::fromObjectPointer(array));
    array->setVariable(name("4294967297"), integer(1));
    EXPECT_EQ(array->arrayLength(), 0);
    array->setVariable(name("012"), integer(1));
    EXPECT_EQ(array->arrayLength(), 13);
}

TEST_F(LegacyScopesTest, TheTableGrowsAt80PercentAndReusesDeletedEntries) {
    LegacyNameTable table(gc);
    auto* strings = new PlayerStrings(gc, &table);
    table.setStrings(strings);
    auto intern = [&](const std::string& text) {
        std::u16string units(text.begin(), text.end());
        return table.internUnits(units.data(), int32_t(units.size()), false);
    };
    int32_t n = 0;
    while (table.used() < 819) intern("n" + std::to_string(n++));
    EXPECT_EQ(table.capacity(), 1024u);
    StringRep16* first = intern("n0"); // a hit still grows first
    EXPECT_EQ(table.capacity(), 2048u);
    EXPECT_EQ(table.used(), 819u);
    EXPECT_EQ(intern("n0"), first); // every name survived the rehash
    EXPECT_EQ(intern("n818"), intern("n818"));

    ASSERT_TRUE(table.remove(first));
    EXPECT_FALSE(table.remove(first));
    EXPECT_EQ(table.deleted(), 1u);
    StringRep16* again = intern("n0");
    EXPECT_EQ(table.deleted(), 0u); // the deleted entry took the new name
    EXPECT_EQ(table.used(), 819u);
    EXPECT_EQ(intern("n0"), again);
    delete strings;
}

TEST_F(LegacyScopesTest, ThePlayersNamesAreInternedAtStart) {
    EXPECT_EQ(player->displayPropertyIndex(name("_x")), 0);
    EXPECT_EQ(player->displayPropertyIndex(name("_YMOUSE")), 21);
    EXPECT_EQ(player->displayPropertyIndex(name("x")), -1);
    EXPECT_EQ(player->handlerNumber(name("onLoadInit")), 25);
    EXPECT_EQ(name("_global"), player->globalAtom());
}

// ---- Prototypes and visibility

TEST_F(LegacyScopesTest, ThePrototypeIsGatedByTheRootVersion) {
    struct Case {
        int32_t root;
        uint32_t flag;
        bool visible;
    } cases[] = {
        {5, 0, true},
        {5, kVarVersion6, false},
        {6, kVarVersion6, true},
        {6, kVarVersion7, false},
        {7, kVarVersion7, true},
        {7, kVarVersion8, false},
        {8, kVarVersion8, true},
        {8, kVarVersion9, false},
        {9, kVarVersion10, false},
        {10, kVarVersion10, true},
    };
    for (const Case& c : cases) {
        ScriptObject* object = held();
        ScriptObject* prototype = held();
        player->version = 10;
        object->setProtoVariable(A::fromObjectPointer(prototype), c.flag);
        player->version = c.root;
        EXPECT_EQ(object->getProtoObject(), c.visible ? prototype : nullptr) << c.root << " " << c.flag;
    }
    ScriptObject* object = held();
    object->setVariable(player->protoAtom(), integer(3));
    EXPECT_EQ(object->getProtoObject(), nullptr); // not an object
}

TEST_F(LegacyScopesTest, VisibilityFlagsByExecutingVersionForBothReadForms) {
    struct Case {
        uint32_t flag;
        int32_t executing;
        bool visible6; // getScopedVariable
        bool visible7; // getScopedVariable7
    } cases[] = {
        {kVarVersion7, 6, false, true},    {kVarVersion7, 7, true, true},   {kVarHiddenFrom6, 5, true, true},
        {kVarHiddenFrom6, 6, false, true}, {kVarVersion6, 5, false, true},  {kVarVersion8, 7, false, false},
        {kVarVersion8, 8, true, true},     {kVarVersion9, 8, false, false}, {kVarVersion10, 9, false, false},
        {kVarVersion10, 10, true, true},
    };
    for (const Case& c : cases) {
        ScriptObject* object = held();
        object->setVariable(name("v"), integer(1));
        object->findVariable(name("v"))->setFlags(c.flag);
        run(c.executing);
        A value;
        EXPECT_EQ(read(false, object, "v", &value), c.visible6 ? 1 : 0) << c.flag << "@" << c.executing;
        EXPECT_EQ(read(true, object, "v", &value), c.visible7 ? 1 : 0) << c.flag << "@" << c.executing;
        player->contexts.clear();
    }
}

TEST_F(LegacyScopesTest, AFrameThatIsNotExecutingIsNoRunningCode) {
    ScriptObject* object = held();
    object->setVariable(name("v"), integer(1), kVarVersion7);
    // A frame pushed for a bytecode call: current, version 0, not executing.
    player->contexts.push_back({false, 0, 0, nullptr});
    A value;
    EXPECT_EQ(read(false, object, "v", &value), 1);
    EXPECT_EQ(value, integer(1));
    player->contexts.back().executing = true;
    EXPECT_EQ(read(false, object, "v", &value), 0);
}

TEST_F(LegacyScopesTest, SuperViewsStartKPlusOneLevelsAboveTheirBase) {
    std::vector<ScriptObject*> objects = chain(4); // base and three prototypes
    for (int32_t i = 0; i < 4; ++i) objects[i]->setVariable(name("x"), integer(i));
    ScriptObject* view = held();
    view->setSuperBase(A::fromObjectPointer(objects[0]));
    ScriptObject* outer = held();
    outer->setSuperBase(A::fromObjectPointer(view));
    for (bool form7 : {false, true}) {
        A value;
        ASSERT_EQ(read(form7, view, "x", &value), 1);
        EXPECT_EQ(value, integer(2)); // k = 1: two levels up
        ASSERT_EQ(read(form7, outer, "x", &value), 1);
        EXPECT_EQ(value, integer(3)); // k = 2
    }
    ScriptObject* deep = held();
    deep->setSuperBase(A::fromObjectPointer(outer));
    A value;
    EXPECT_EQ(read(false, deep, "x", &value), 0); // the level is missing
}

TEST_F(LegacyScopesTest, ADeepChainStopsAt257LevelsAndSetsTheScriptLimit) {
    std::vector<ScriptObject*> objects = chain(300);
    objects[256]->setVariable(name("near"), integer(1));
    objects[299]->setVariable(name("far"), integer(2));
    for (bool form7 : {false, true}) {
        player->setScriptLimitReached(false);
        A value;
        EXPECT_EQ(read(form7, objects[0], "near", &value), 1); // level 257
        EXPECT_FALSE(player->scriptLimitReached());
        EXPECT_EQ(read(form7, objects[0], "far", &value), 0);
        EXPECT_TRUE(player->scriptLimitReached());
    }
}

TEST_F(LegacyScopesTest, ResolveAnswersAnAbsentNameWhenAllowed) {
    ScriptObject* object = held();
    object->setVariable(player->resolveAtom(), A::fromObjectPointer(function(echoFirst)));
    ScriptObject* child = held();
    child->setProtoVariable(A::fromObjectPointer(object));
    for (bool form7 : {false, true}) {
        A value;
        EXPECT_EQ(read(form7, child, "missing", &value), 0);
        ASSERT_EQ(read(form7, child, "missing", &value, LegacyPlayer::kAllowResolve), 1);
        EXPECT_EQ(value, name("missing")); // called with the name
    }
}

// ---- Timelines, special names and paths

class LegacyTimelineTest : public LegacyScopesTest {
public:
    void SetUp() override {
        LegacyScopesTest::SetUp();
        tree = &player->tree();
        a = tree->add(tree->root(), "a");
        b = tree->add(a, "b");
    }
    ScriptObject* rootObject() { return tree->root()->object; }

    FixtureTree* tree = nullptr;
    FixtureNode* a = nullptr;
    FixtureNode* b = nullptr;
};

TEST_F(LegacyTimelineTest, ParentRootGlobalAndChildClips) {
    for (bool form7 : {false, true}) {
        A value = integer(9);
        EXPECT_EQ(read(form7, rootObject(), "_parent", &value), 1);
        EXPECT_TRUE(value.isUndefined()); // the root's parent is the stage
        ASSERT_EQ(read(form7, b->object, "_parent", &value), 1);
        EXPECT_EQ(objectOf(value), a->object);
        ASSERT_EQ(read(form7, rootObject(), "a", &value), 1);
        EXPECT_EQ(objectOf(value), a->object);
        ASSERT_EQ(read(form7, b->object, "_root", &value), 1);
        EXPECT_EQ(objectOf(value), rootObject());
    }
    // A locked root of version 7 stops "_root"; one of version 6 does not.
    a->lockRoot = true;
    a->version = 7;
    A value;
    read(true, b->object, "_root", &value);
    EXPECT_EQ(objectOf(value), a->object);
    player->setIgnoreLockRoot(true);
    read(true, b->object, "_root", &value);
    EXPECT_EQ(objectOf(value), rootObject());
    player->setIgnoreLockRoot(false);
    a->version = 6;
    read(true, b->object, "_root", &value);
    EXPECT_EQ(objectOf(value), rootObject());

    // "_global" in the older form needs version 6 code.
    run(5);
    EXPECT_EQ(read(false, a->object, "_global", &value), 0);
    player->contexts.back().version = 6;
    ASSERT_EQ(read(false, a->object, "_global", &value), 1);
    EXPECT_EQ(objectOf(value), player->globalObject());
    player->contexts.back().version = 5;
    ASSERT_EQ(read(true, a->object, "_global", &value), 1);
}

TEST_F(LegacyTimelineTest, LevelsAndDisplayPropertiesByName) {
    A value;
    ASSERT_EQ(read(true, a->object, "_level0", &value), 1);
    EXPECT_EQ(objectOf(value), rootObject());
    EXPECT_EQ(read(true, a->object, "_level3", &value), 0); // not loaded
    EXPECT_EQ(player->levelObjectAtom(name("_levelx"), &value), 2);
    a->properties[0] = 40;
    ASSERT_EQ(read(false, a->object, "_X", &value), 1); // case-insensitive map
    EXPECT_EQ(value, integer(40));
}

TEST_F(LegacyTimelineTest, PathsReadClipsAndVariables) {
    A value;
    ASSERT_TRUE(player->getVariableByPath(nullptr, name("/a/b"), &value, nullptr, 0));
    EXPECT_EQ(objectOf(value), b->object);
    b->object->setStringVariable("word", "hi");
    std::string text;
    ASSERT_TRUE(player->getVariableTextNamed(nullptr, "a.b:word", text));
    EXPECT_EQ(text, "hi");
    ASSERT_TRUE(player->getVariableTextNamed(nullptr, "a.b.word", text));
    EXPECT_FALSE(player->getVariableTextNamed(nullptr, ":word", text)); // nothing before the separator
    A holder;
    ASSERT_TRUE(
        player->getVariableByPath(nullptr, name("a.b:word"), &value, &holder, LegacyPlayer::kReportHolder));
    EXPECT_EQ(objectOf(holder), b->object);
    EXPECT_EQ(player->pathSeparator("a.b:c"), 3);
    EXPECT_EQ(player->pathSeparator("plain"), -1);
    run(10, 1); // compatibility mode: only ".scroll" and ".maxscroll" split at a dot
    EXPECT_EQ(player->pathSeparator("a.b"), -1);
    EXPECT_EQ(player->pathSeparator("t.scroll"), 1);
}

TEST_F(LegacyTimelineTest, AWriteInsideAWithBlockLandsOnTheTimeline) {
    ScriptObject* with = held();
    with->setVariable(name("w"), integer(0));
    ScriptObject* global = player->globalObject();
    ScopeChainLink* links = global->pushScopeLink(nullptr, 0, 0);
    links = a->object->pushScopeLink(links, 0, 0);
    links = with->pushScopeLink(links, 0, 0);
    HXgc::RCObject::incrementRef(links);
    run(10, 0, links);
    std::vector<ScriptObject*> scope;
    player->buildScopeChain(a->timeline(), scope);
    ASSERT_EQ(scope.size(), 4u);
    EXPECT_EQ(scope[0], with);
    EXPECT_EQ(scope[1], a->object);
    EXPECT_EQ(scope[3], nullptr);

    player->setVariableByPath(a->timeline(), name("fresh"), integer(5));
    ASSERT_NE(a->object->findVariable(name("fresh")), nullptr);
    EXPECT_EQ(with->findVariable(name("fresh")), nullptr);
    EXPECT_EQ(global->findVariable(name("fresh")), nullptr);
    player->setVariableByPath(a->timeline(), name("w"), integer(6)); // the with-object has it
    EXPECT_EQ(with->findVariable(name("w"))->value, integer(6));
    player->setVariableByPath(a->timeline(), name("_x"), integer(12)); // a display property
    EXPECT_EQ(a->properties[0], 12);

    // Another timeline's function: its second-to-last entry becomes ours.
    player->buildScopeChain(b->timeline(), scope);
    EXPECT_EQ(scope[1], b->object);
    player->contexts.back().compatibility = 1;
    player->buildScopeChain(b->timeline(), scope);
    EXPECT_EQ(scope, (std::vector<ScriptObject*>{b->object, nullptr}));
    player->contexts.clear();
    player->buildScopeChain(b->timeline(), scope);
    EXPECT_EQ(scope, (std::vector<ScriptObject*>{b->object, global, nullptr}));
    HXgc::RCObject::decrementRef(links);
}

TEST_F(LegacyTimelineTest, TextFieldsBoundToPathsAnswerScroll) {
    auto* field = reinterpret_cast<EditText*>(0x40);
    player->editTextTable().add(u"_level0.a:t", field);
    ScriptObject* boxed = held();
    boxed->setNativeAtom(name("_level0.a:t"));
    tree->scrolls[field] = 2;
    A value;
    ASSERT_EQ(read(false, boxed, "scroll", &value), 1);
    EXPECT_EQ(value, integer(3));
    ASSERT_EQ(read(false, boxed, "maxscroll", &value), 1);
    EXPECT_EQ(value, integer(13));
    player->denied = boxed;
    EXPECT_EQ(read(false, boxed, "scroll", &value), 0);
    player->editTextTable().remove(u"_level0.a:t", field);
    EXPECT_EQ(player->editTextFor(u"_level0.a:t"), nullptr);
}

} // namespace
} // namespace player
