// Level names, target paths over a fixture tree of clips, absolute paths,
// path and frame targets, timeline edits and the global objects of sandbox
// domains.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/tests/LegacyPathRows.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"

namespace player {
namespace {

using A = ScriptAtom;

class LegacyTargetPathsTest : public LegacyPlayerTest {
public:
    // _level0: a (b, sib), locked (c), "a.b", x127 (y73), level 1 and the
    // first closed level.
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        FixtureTree& t = player->tree();
        root = t.root();
        a = t.add(root, "a");
        b = t.add(a, "b");
        sib = t.add(a, "sib");
        locked = t.add(root, "locked");
        locked->version = 7;
        locked->lockRoot = true;
        c = t.add(locked, "c");
        dotted = t.add(root, "a.b");
        other = t.add(root, "other");
        longFirst = t.add(root, std::string(127, 'x'));
        longSecond = t.add(longFirst, std::string(73, 'y'));
        level1 = t.add(t.stage(), "", 98);
        level1->level = 1;
        closed = t.add(t.stage(), "", 98);
        closed->level = 2130706429;
    }
    ScriptObject* find(FixtureNode* from, const char* path, uint32_t options = 0) {
        return player->findTargetObject(from->object, path, options, player->context);
    }
    void run(int32_t version, uint8_t compatibility = 0) {
        player->contexts.push_back({true, version, compatibility, nullptr});
    }

    FixtureNode *root, *a, *b, *sib, *locked, *c, *dotted, *other, *longFirst, *longSecond, *level1, *closed;
};

TEST_F(LegacyTargetPathsTest, LevelNamesInStrictAndLenientForm) {
    struct Row {
        const char* text;
        int32_t version;
        int32_t strict;
        int32_t lenient;
    } rows[] = {
        {"_level0", 10, 0, 0},
        {"_level0/", 10, 0, 0},
        {"_level0a", 10, -1, 0},
        {"_level12.", 10, 12, 12},
        {"_vantel3", 10, 3, 3},
        {"_LEVEL1", 6, 1, 1},
        {"_LEVEL1", 7, -1, -1},
        {"_level-4", 10, -1, -1},
        {"_level2147483647", 10, 2147483647, 2147483647},
        // Beyond 2^31 - 1 the text is no level name (it must not wrap).
        {"_level2147483648", 10, -1, -1},
        {"_level4294967296", 10, -1, -1},
        {"_levels", 10, -1, 0},
        {"level0", 10, -1, -1},
    };
    for (const Row& row : rows) {
        player->version = row.version;
        EXPECT_EQ(player->parseLevelTarget(row.text, false), row.strict) << row.text;
        EXPECT_EQ(player->parseLevelTarget(row.text, true), row.lenient) << row.text;
    }
}

TEST_F(LegacyTargetPathsTest, PathsOverTheFixtureTree) {
    a->object->setVariable(name("ref"), A::fromObject(other->object, &*player));
    const std::map<std::string, FixtureNode*> clips = {
        {"root", root}, {"a", a},           {"b", b},
        {"sib", sib},   {"other", other},   {"longSecond", longSecond},
        {"c", c},       {"locked", locked}, {"level1", level1}};
    std::vector<LegacyPathRow> rows = legacyPathRows();
    // What this tree adds: a second level and a locked root.
    rows.push_back({"level 1", "root", "_level1", "level1"});
    rows.push_back({"the root", "c", "_root", "locked"});
    rows.push_back({"a slash stops at the locked root", "c", "/", "locked"});
    for (const LegacyPathRow& row : rows) {
        ScriptObject* found = find(clips.at(row.from), row.path.c_str());
        EXPECT_EQ(found, *row.expected ? clips.at(row.expected)->object : nullptr) << row.label;
    }
    // The ignore-lock-root byte walks past the lock.
    player->setIgnoreLockRoot(true);
    EXPECT_EQ(find(c, "/"), root->object);
    EXPECT_EQ(find(c, "_root"), root->object);
    player->setIgnoreLockRoot(false);
    // Component variables refused by option.
    EXPECT_EQ(find(root, "a.ref", LegacyPlayer::kNoVariableComponents), nullptr);
    // Colons kept as part of names by option.
    EXPECT_EQ(find(root, "a:b", LegacyPlayer::kColonIsNoSeparator), nullptr);
}

TEST_F(LegacyTargetPathsTest, VersionsCompatibilityModeAndAccess) {
    // The capital prefix names level 1 only below version 7.
    player->version = 6;
    EXPECT_EQ(find(root, "_LEVEL1"), level1->object);
    player->version = 7;
    EXPECT_EQ(find(root, "_LEVEL1"), nullptr);
    player->version = 10;

    // Compatibility mode: "_root" and "_parent" are names, dots no
    // separators.
    run(5, 1);
    EXPECT_EQ(find(b, "_root"), nullptr);
    EXPECT_EQ(find(b, "_parent"), nullptr);
    EXPECT_EQ(find(root, "a.b"), dotted->object);
    EXPECT_EQ(find(b, ".."), a->object);
    player->contexts.clear();

    // Levels past 2130706428 for privileged contexts only; hidden levels
    // answer null.
    EXPECT_EQ(find(root, "_level2130706429"), nullptr);
    SandboxDomain privileged(nullptr, UrlResolution("app:/settings"), 0, true);
    privileged.privileged = true;
    SecurityContext settings(nullptr, UrlResolution("app:/settings/panel.qvf"));
    settings.currentDomain = &privileged;
    settings.version = 10;
    player->context = &settings;
    EXPECT_EQ(find(root, "_level2130706429"), closed->object);
    player->context = nullptr;
    player->hideLevels = true;
    EXPECT_EQ(find(root, "_level0"), nullptr);
    player->hideLevels = false;

    // The last object must be scriptable.
    player->denied = b->object;
    EXPECT_EQ(find(root, "a.b"), nullptr);
}

TEST_F(LegacyTargetPathsTest, ResolvedTimelinesAbsolutePathsAndFrameTargets) {
    EXPECT_EQ(player->resolveTargetPath(a->node(), "b", nullptr), b->timeline());
    EXPECT_EQ(player->resolveTargetPath(nullptr, "a.sib", nullptr), sib->timeline());
    EXPECT_EQ(player->resolveTargetPath(a->node(), nullptr, nullptr), a->timeline());
    EXPECT_EQ(player->resolveTargetPath(a->node(), "", nullptr), nullptr);
    player->denied = sib->object;
    EXPECT_EQ(player->resolveTargetChecked(a->timeline(), "sib", 1, nullptr), nullptr);
    player->denied = nullptr;

    struct Row {
        FixtureNode* from;
        const char* path;
        const char* expected;
    } rows[] = {
        {root, "a.b", "_level0/a:b"}, {b, "../sib", "_level0/a:sib"},    {b, "_parent", "_level0:a"},
        {b, "/a", "_level0:a"},       {b, "_level1/x/y", "_level1/x:y"}, {b, "_global.v", "_global:v"},
        {sib, "", "_level0/a:sib"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(player->normalizeTargetPath(row.from->timeline(), row.path), row.expected) << row.path;

    const char* variable = nullptr;
    EXPECT_EQ(player->splitTargetPath("a.b:v", nullptr, &variable), b->timeline());
    EXPECT_STREQ(variable, "v");
    EXPECT_EQ(player->splitTargetPath("plain", a->timeline(), &variable), a->timeline());
    EXPECT_STREQ(variable, "plain");

    a->labels["label"] = 4;
    int32_t frame = -7;
    EXPECT_EQ(player->parseFrameTarget("3", nullptr, &frame), root->timeline());
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(player->parseFrameTarget("/a:label", nullptr, &frame), a->timeline());
    EXPECT_EQ(frame, 4);
    EXPECT_EQ(player->parseFrameTarget("/a:7", nullptr, &frame), a->timeline());
    EXPECT_EQ(frame, 6);
    frame = -7;
    EXPECT_EQ(player->parseFrameTarget("0", nullptr, &frame), nullptr);
    EXPECT_EQ(player->parseFrameTarget("/a:none", nullptr, &frame), nullptr);
    EXPECT_EQ(player->parseFrameTarget("/nothing:1", nullptr, &frame), nullptr);
    EXPECT_EQ(frame, -7);

    const char* text = "a.b:c";
    EXPECT_EQ(lastOfTwoChars('.', ':', text), text + 3);
    EXPECT_EQ(lastOfTwoChars('/', '#', text), nullptr);
}

TEST_F(LegacyTargetPathsTest, TargetsOfLoadingNativesAreNormalised) {
    constexpr uint32_t kLevelFlag = 0x40;
    struct Row {
        FixtureNode* from;
        const char* target;
        bool named;
        const char* expected;
        bool levelFlagCleared;
    } rows[] = {
        // "/" from version 6 content names the root of depth 0.
        {b, "/", true, "_level0", true},  {b, "_level3", true, "_level3", true}, {b, "sib", false, "", false},
        {a, "b", true, "/a/b", false},    {b, "_parent", true, "/a", false},     {b, "", true, "/a/b", false},
        {b, "nothing", false, "", false},
    };
    for (FixtureNode* n : {a, b, sib}) n->version = 6;
    for (const Row& row : rows) {
        std::string target = row.target;
        uint32_t flags = kLevelFlag | 1;
        EXPECT_EQ(player->normalizeLegacyTarget(target, row.from->timeline(), &flags), row.named)
            << row.target;
        EXPECT_EQ(target, row.expected) << row.target;
        EXPECT_EQ((flags & kLevelFlag) == 0, row.levelFlagCleared) << row.target;
        EXPECT_EQ(flags & 1, 1u);
    }
    // Without flags the target comes back as it is, even naming nothing.
    std::string target = "nothing";
    EXPECT_TRUE(player->normalizeLegacyTarget(target, b->timeline(), nullptr));
    EXPECT_EQ(target, "nothing");
    // A root placed deeper gives its own path.
    uint32_t flags = kLevelFlag;
    target = "/";
    level1->depth = 1;
    EXPECT_TRUE(player->normalizeLegacyTarget(target, level1->timeline(), &flags));
    EXPECT_EQ(target, "_level1");
    EXPECT_EQ(flags & kLevelFlag, 0u);
    // Version 8 content whose clip locks its root: "/" is the locked clip.
    locked->version = 8;
    target = "/";
    flags = kLevelFlag;
    EXPECT_TRUE(player->normalizeLegacyTarget(target, locked->timeline(), &flags));
    EXPECT_EQ(target, "/locked");
    EXPECT_EQ(flags & kLevelFlag, kLevelFlag);
}

TEST_F(LegacyTargetPathsTest, DuplicateAndRemove) {
    FixtureTree& t = player->tree();
    player->duplicateTimeline(b->timeline(), name("copy"), 10, nullptr);
    player->duplicateTimeline(b->timeline(), name("copy"), 2130706429, nullptr);
    player->duplicateTimeline(root->timeline(), name("copy"), 10, nullptr);
    ASSERT_EQ(t.duplicated.size(), 1u);
    EXPECT_EQ(t.duplicated[0].first, b);
    EXPECT_EQ(t.duplicated[0].second, 10);

    player->removeTimeline(level1->timeline(), 0, nullptr);
    EXPECT_EQ(t.unloaded, std::vector<int32_t>{1});
    player->removeTimeline(sib->timeline(), 0, nullptr);
    EXPECT_TRUE(sib->removed);
    EXPECT_EQ(find(a, "sib"), nullptr);
}

TEST_F(LegacyTargetPathsTest, OneGlobalObjectPerSandboxDomain) {
    SandboxDomain first(nullptr, UrlResolution("http://a.example/"), 0, true);
    SandboxDomain second(nullptr, UrlResolution("http://b.example/"), 0, true);
    SecurityContext one(nullptr, UrlResolution("http://a.example/one.qvf"));
    SecurityContext two(nullptr, UrlResolution("http://a.example/two.qvf"));
    SecurityContext three(nullptr, UrlResolution("http://b.example/three.qvf"));
    for (SecurityContext* context : {&one, &two, &three}) context->version = 10;
    one.currentDomain = two.currentDomain = &first;
    three.currentDomain = &second;

    EXPECT_EQ(player->globalObject(true), nullptr); // no current context
    player->context = &one;
    EXPECT_EQ(player->globalObject(false), nullptr);
    ScriptObject* shared = player->globalObject(true);
    ASSERT_NE(shared, nullptr);
    shared->setVariable(name("mark"), A::fromInt(1, gc));
    player->context = &two;
    EXPECT_EQ(player->globalObject(true), shared);
    EXPECT_EQ(find(b, "_global"), shared);
    player->context = &three;
    ScriptObject* own = player->globalObject(true);
    EXPECT_NE(own, shared);
    EXPECT_EQ(player->globalObject(), own);

    // Kept alive by the table alone across a collection.
    collect();
    player->context = &one;
    ASSERT_EQ(player->globalObject(false), shared);
    EXPECT_NE(shared->findVariable(name("mark")), nullptr);
    player->setLegacyGlobal(&first, nullptr);
    EXPECT_EQ(player->globalObject(false), nullptr);
    player->context = nullptr;
}

int gConstructed = 0;
const ScriptObject* gConstructedThis = nullptr;
void countingConstructor(LegacyPlayer&, LegacyNativeCall& call) {
    ++gConstructed;
    gConstructedThis = call.thisAtom.asObject();
}

// A class registered for a symbol's linkage name in the current domain
// gives a placed clip of that symbol its prototype and runs once as its
// constructor; another domain or another name does not see it, and a clip
// without a class inherits from the global MovieClip.
TEST_F(LegacyTargetPathsTest, RegisteredClassesGivePlacedClipsTheirPrototypeAndConstructor) {
    SandboxDomain first(nullptr, UrlResolution("http://a.example/"), 0, true);
    SandboxDomain second(nullptr, UrlResolution("http://b.example/"), 0, true);
    SecurityContext one(nullptr, UrlResolution("http://a.example/a.qvf"));
    SecurityContext two(nullptr, UrlResolution("http://b.example/b.qvf"));
    one.version = two.version = 10;
    one.currentDomain = &first;
    two.currentDomain = &second;
    SecurityContext* here = &one;
    SecurityContext* elsewhere = &two;
    player->context = here;
    // The clips are content of the first domain.
    a->object->setSecurityContext(here);
    b->object->setSecurityContext(here);
    ScriptObject* klass = held();
    ScriptObject* prototype = held();
    klass->setNativeFunction(countingConstructor);
    klass->setVariable(player->prototypeAtom(), A::fromObjectPointer(prototype));
    ScriptObject* movieClip = held();
    ScriptObject* clipPrototype = held();
    movieClip->setNativeFunction(countingConstructor);
    movieClip->setVariable(player->prototypeAtom(), A::fromObjectPointer(clipPrototype));
    player->globalObject(true)->setVariable(name("MovieClip"), A::fromObjectPointer(movieClip));

    EXPECT_TRUE(player->registerClass("Ball", klass));
    EXPECT_EQ(player->registeredClass("Ball"), klass);
    player->version = 6; // names fold below version 7
    EXPECT_EQ(player->registeredClass("BALL"), klass);
    player->version = 10;
    EXPECT_EQ(player->registeredClass("BALL"), nullptr);

    a->linkage = "Ball";
    gConstructed = 0;
    player->initPlacedObject(a->timeline());
    EXPECT_EQ(gConstructed, 1);
    EXPECT_EQ(gConstructedThis, a->object);
    EXPECT_EQ(a->object->getProtoObject(), prototype);
    EXPECT_EQ(player->operandStack().size(), 0u);

    // No class for b's symbol: MovieClip's prototype, no constructor run.
    b->linkage = "Other";
    player->initPlacedObject(b->timeline());
    EXPECT_EQ(gConstructed, 1);
    EXPECT_EQ(b->object->getProtoObject(), clipPrototype);

    // Another domain has its own table; removal empties this one's entry.
    player->context = elsewhere;
    EXPECT_EQ(player->registeredClass("Ball"), nullptr);
    player->context = here;
    EXPECT_TRUE(player->registerClass("Ball", nullptr));
    EXPECT_EQ(player->registeredClass("Ball"), nullptr);
    player->context = nullptr;
    EXPECT_FALSE(player->registerClass("Ball", klass));
}

// Named buttons, text fields and videos take the global class of their
// kind and run it once; unnamed ones, other kinds and a global value that
// is no function leave the object as it is.
TEST_F(LegacyTargetPathsTest, NamedButtonsTextFieldsAndVideosTakeTheirGlobalClass) {
    SandboxDomain domain(nullptr, UrlResolution("http://a.example/"), 0, true);
    SecurityContext context(nullptr, UrlResolution("http://a.example/a.qvf"));
    context.version = 10;
    context.currentDomain = &domain;
    player->context = &context;
    ScriptObject* global = player->globalObject(true);
    std::map<std::string, ScriptObject*> prototypes;
    for (const char* className : {"Button", "TextField", "Video"}) {
        ScriptObject* klass = held();
        prototypes[className] = held();
        klass->setNativeFunction(countingConstructor);
        klass->setVariable(player->prototypeAtom(), A::fromObjectPointer(prototypes[className]));
        global->setVariable(name(className), A::fromObjectPointer(klass));
    }
    struct Row {
        const char* what;
        int32_t kind;
        const char* instance;
        const char* prototype; // null: no class given
    } rows[] = {
        {"a named button", 2, "go", "Button"},           {"an unnamed button", 2, "", nullptr},
        {"a named text field", 9, "field", "TextField"}, {"a named video", 10, "screen", "Video"},
        {"a named shape", 0, "shape", nullptr},
    };
    FixtureTree& t = player->tree();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FixtureNode* node = t.add(root, row.instance, row.kind);
        node->object->setSecurityContext(&context);
        gConstructed = 0;
        gConstructedThis = nullptr;
        player->initPlacedObject(node->timeline());
        EXPECT_EQ(gConstructed, row.prototype ? 1 : 0);
        EXPECT_EQ(node->object->getProtoObject(), row.prototype ? prototypes[row.prototype] : nullptr);
        if (row.prototype) {
            EXPECT_EQ(gConstructedThis, node->object);
        }
        EXPECT_EQ(player->operandStack().size(), 0u);
    }
    // A "Button" that is no function gives a named button nothing.
    global->setVariable(name("Button"), A::fromInt(3, nullptr));
    FixtureNode* plain = t.add(root, "plain", 2);
    gConstructed = 0;
    player->initPlacedObject(plain->timeline());
    EXPECT_EQ(gConstructed, 0);
    EXPECT_EQ(plain->object->getProtoObject(), nullptr);
    player->context = nullptr;
}

} // namespace
} // namespace player
