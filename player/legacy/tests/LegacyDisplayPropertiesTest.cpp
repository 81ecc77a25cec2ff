// Display properties by number over the fixture tree, the quality names,
// renaming with its rebinding, and the keyboard focus change with its
// callbacks, events and input-method switches.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "player/foundation/StringRep16.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"

namespace player {
namespace {

using A = ScriptAtom;

// Where the focus callbacks record.
FixtureTree* recordingTree = nullptr;
std::vector<const SecurityContext*>* callbackContexts = nullptr;
bool removeSecondInCallback = false;
FixtureNode* secondNode = nullptr;

// "<clip>.<handler>(<argument clip>)" into the tree's events.
void recordFocusCallback(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.asObject();
    const char* handler = call.nativeData == 0 ? "onKillFocus" : "onSetFocus";
    recordingTree->events.push_back(FixtureNode::of(self->displayTimeline())->name + "." + handler + "(" +
                                    recordingTree->nameOf(call.argument(0)) + ")");
    if (callbackContexts) callbackContexts->push_back(player.currentSecurityContext());
    if (removeSecondInCallback && secondNode) secondNode->removed = true;
}

class RecordingInputMethods : public LegacyInputMethodHost {
public:
    bool isFullScreen() override { return fullScreen; }
    bool fullScreenKeyboardAllowed() override { return keyboardAllowed; }
    void setImeEnabled(bool on) override {
        enabled = on;
        calls.push_back(on ? "ime on" : "ime off");
    }
    bool imeEnabled() override { return enabled; }
    void endComposition() override { calls.push_back("end composition"); }
    void resetInputState() override { calls.push_back("reset"); }
    void lockedFieldFocused() override { calls.push_back("locked field"); }

    bool fullScreen = false;
    bool keyboardAllowed = false;
    bool enabled = false;
    std::vector<std::string> calls;
};

// One text field that refuses the input method; optionally style-locked.
class OneField : public LegacyTextFocus {
public:
    explicit OneField(FixtureNode* node) : node_(node) {}
    bool hasField(SObject* node) override { return FixtureNode::of(node) == node_; }
    void setFocused(SObject* node, bool on) override { focused[FixtureNode::of(node)] = on; }
    bool isStyleLocked(SObject*) override { return locked; }
    bool refusesInputMethod(SObject*) override { return true; }
    std::map<FixtureNode*, bool> focused;
    bool locked = false;

private:
    FixtureNode* node_;
};

class LegacyDisplayPropertiesTest : public LegacyPlayerTest {
public:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        tree = &player->tree();
        root = tree->root();
        a = tree->add(root, "a");
        b = tree->add(root, "b");
        recordingTree = tree;
    }
    void TearDown() override {
        recordingTree = nullptr;
        callbackContexts = nullptr;
        removeSecondInCallback = false;
        secondNode = nullptr;
        LegacyPlayerTest::TearDown();
    }
    A get(FixtureNode* node, int32_t n) {
        A value = A::fromInt(-99, gc);
        EXPECT_TRUE(player->getDisplayPropertyByIndex(node->timeline(), n, &value)) << n;
        return value;
    }
    std::string text(A value) { return player->atomToText(value); }
    void set(FixtureNode* node, int32_t n, A value) {
        player->setDisplayPropertyByIndex(node->timeline(), n, value);
    }
    A str(const char* s) { return A::fromCString(s, &*player, 10); }
    void handlers(FixtureNode* node) {
        for (int32_t which = 0; which < 2; ++which) {
            ScriptObject* f = held();
            f->setNativeFunction(recordFocusCallback);
            f->setNativeData(uintptr_t(which));
            node->object->setVariable(name(which == 0 ? "onKillFocus" : "onSetFocus"),
                                      A::fromObjectPointer(f));
        }
    }

    FixtureTree* tree;
    FixtureNode *root, *a, *b;
};

TEST_F(LegacyDisplayPropertiesTest, FramesNamesPathsAndReadOnlyNumbers) {
    a->frame = 2;
    a->frames = 5;
    root->frames = 5;
    root->loaded = 3;
    a->loaded = 3;
    EXPECT_EQ(get(a, 4), A::fromInt(3, gc));
    EXPECT_EQ(get(a, 5), A::fromInt(5, gc));
    EXPECT_EQ(get(root, 12), A::fromInt(3, gc)); // the content's root: frames loaded
    EXPECT_EQ(get(a, 12), A::fromInt(5, gc));
    FixtureNode* unnamed = tree->add(a, "");
    EXPECT_EQ(text(get(unnamed, 13)), "");
    EXPECT_EQ(text(get(a, 13)), "a");
    FixtureNode* inner = tree->add(a, "inner");
    EXPECT_EQ(text(get(inner, 11)), "/a/inner");
    inner->dropTarget = "/b";
    EXPECT_EQ(text(get(inner, 14)), "/b");
    A value;
    EXPECT_FALSE(player->getDisplayPropertyByIndex(a->timeline(), 22, &value));

    // Read-only: 11, 14 and 15 keep what they answer and reach nothing.
    for (int32_t n : {11, 14, 15}) set(inner, n, str("x"));
    EXPECT_TRUE(tree->propertiesSet.empty());
    EXPECT_EQ(text(get(inner, 11)), "/a/inner");
    EXPECT_EQ(text(get(inner, 14)), "/b");

    // Buttons and text fields have no frames or drop target.
    for (uint8_t kind : {kTextFieldKind, kButtonKind}) {
        inner->object->setKind(kind);
        for (int32_t n : {4, 5, 12, 14}) EXPECT_TRUE(get(inner, n).isUndefined()) << n;
        EXPECT_EQ(text(get(inner, 13)), "inner");
    }
}

TEST_F(LegacyDisplayPropertiesTest, NumbersReachTheViewOnlyWhenTheyAreNumbers) {
    set(a, 0, str("abc"));
    EXPECT_TRUE(tree->propertiesSet.empty());
    set(a, 0, str("12"));
    EXPECT_EQ(a->properties[0], 12);
    player->setDisplayPropertyChecked(a->timeline(), 1, std::nan(""));
    player->setDisplayPropertyChecked(a->timeline(), 1, 7.0);
    EXPECT_EQ(tree->propertiesSet, (std::vector<int32_t>{0, 1}));
    a->properties[7] = 0;
    EXPECT_EQ(get(a, 7), A::fromBool(false));
    a->properties[7] = 1;
    EXPECT_EQ(get(a, 7), A::fromBool(true));

    // A privileged context's clip is changed by that context only.
    SandboxDomain settingsDomain(nullptr, UrlResolution("app:/settings"), 0, true);
    settingsDomain.privileged = true;
    SecurityContext settings(nullptr, UrlResolution("app:/settings/panel.qvf"));
    settings.currentDomain = &settingsDomain;
    SecurityContext content(nullptr, UrlResolution("http://site.example/movie.qvf"));
    b->object->setSecurityContext(&settings);
    player->context = &content;
    set(b, 0, A::fromInt(30, gc));
    EXPECT_EQ(b->properties[0], 0);
    player->context = &settings;
    set(b, 0, A::fromInt(30, gc));
    EXPECT_EQ(b->properties[0], 30);
    player->context = nullptr;
}

TEST_F(LegacyDisplayPropertiesTest, QualityNamesAndHighQuality) {
    struct Row {
        const char* set;
        const char* reads;
        int32_t highQuality;
        bool automatic;
        bool linear;
    } rows[] = {
        {"best", "BEST", 2, false, false},        {"AUTOHIGH", "HIGH", 1, true, false},
        {"low", "LOW", 0, false, false},          {"Medium", "MEDIUM", 0, false, false},
        {"16x16linear", "16X16", 0, false, true}, {"8X8", "8X8", 0, false, false},
        {"unknown", "8X8", 0, false, false}, // names outside the table change nothing
        {"HIGH", "HIGH", 1, false, false},
    };
    for (const Row& row : rows) {
        set(a, 19, str(row.set));
        EXPECT_EQ(text(get(a, 19)), row.reads) << row.set;
        EXPECT_EQ(get(a, 16), A::fromInt(row.highQuality, gc)) << row.set;
        EXPECT_EQ(player->qualityAutomatic(), row.automatic) << row.set;
        EXPECT_EQ(player->qualityLinear(), row.linear) << row.set;
    }
    EXPECT_EQ(tree->viewUpdates.size(), 7u);
    EXPECT_EQ(tree->viewUpdates[0], 2);
}

TEST_F(LegacyDisplayPropertiesTest, FocusRectangleByVersionAndSoundBufferTime) {
    a->version = 5;
    tree->listFocusRect = true;
    EXPECT_EQ(get(a, 17), A::fromInt(1, gc));
    tree->listFocusRect = false;
    EXPECT_EQ(get(a, 17), A::fromInt(0, gc));
    set(a, 17, A::fromInt(1, gc)); // old content: the player core's setter
    EXPECT_EQ(tree->propertiesSet, std::vector<int32_t>{17});

    b->version = 6;
    EXPECT_TRUE(get(b, 17).isNull());
    set(b, 17, A::fromBool(true));
    EXPECT_EQ(get(b, 17), A::fromBool(true));
    set(b, 17, A::fromInt(0, gc));
    EXPECT_EQ(get(b, 17), A::fromBool(false));
    set(b, 17, A::undefined());
    EXPECT_TRUE(get(b, 17).isNull());
    EXPECT_EQ(player->atomToNumber(get(b, 18), false), 5.0);
}

TEST_F(LegacyDisplayPropertiesTest, ProtectedUrlsReadFromAnotherDomainAreCutToTheSiteRoot) {
    SecurityContext owner(nullptr, UrlResolution("http://site.example:8080/dir/movie.qvf"));
    SecurityContext reader(nullptr, UrlResolution("http://other.example/reader.qvf"));
    a->url = "http://user@site.example:8080/dir/movie.qvf?x=1";
    a->owner = &owner;
    player->context = &reader;
    EXPECT_EQ(text(get(a, 15)), a->url); // not protected
    a->protectedUrl = true;
    EXPECT_EQ(text(get(a, 15)), "http://site.example:8080/");
    player->crossAccess = true;
    EXPECT_EQ(text(get(a, 15)), a->url);
    player->crossAccess = false;
    player->context = &owner;
    EXPECT_EQ(text(get(a, 15)), a->url);
    player->context = &reader;
    // The root as written: case and a default port stay.
    a->url = "HTTP://Site.Example:80/Dir/movie.qvf";
    EXPECT_EQ(text(get(a, 15)), "HTTP://Site.Example:80/");
    a->url = "movie.qvf"; // no site root: empty
    EXPECT_EQ(text(get(a, 15)), "");
    a->url = "ftp://site.example/movie.qvf"; // a site root is of http and https only
    EXPECT_EQ(text(get(a, 15)), "");
    player->context = nullptr;
}

TEST_F(LegacyDisplayPropertiesTest, RenamingUnbindsTheVariablesBelowAndRefreshesTheFields) {
    FixtureNode* inner = tree->add(a, "inner");
    FixtureNode* field = tree->add(inner, "field", 9);
    ScriptVariable* slot = inner->object->setVariable(name("v"), A::fromInt(4, gc));
    inner->object->bindSlotToPath(slot, name("_level0.a.inner:v"));
    ASSERT_NE(slot->value.box(), nullptr);
    ScriptVariable* plain = a->object->setVariable(name("w"), A::fromInt(5, gc));

    set(a, 13, str("renamed"));
    EXPECT_EQ(a->name, "renamed");
    EXPECT_EQ(player->findTargetObject(root->object, "renamed.inner", 0, nullptr), inner->object);
    slot = inner->object->findVariable(name("v"));
    EXPECT_EQ(slot->value.box(), nullptr);
    EXPECT_EQ(slot->value, A::fromInt(4, gc));
    EXPECT_EQ(plain->value, A::fromInt(5, gc));
    EXPECT_EQ(tree->pathsDropped, (std::vector<FixtureNode*>{field, inner, a}));
    EXPECT_EQ(tree->fieldsRefreshed, std::vector<FixtureNode*>{field});
}

TEST_F(LegacyDisplayPropertiesTest, FocusMovesWithCallbacksBroadcastAndEventsInOrder) {
    SecurityContext contextA(nullptr, UrlResolution("http://a.example/a.qvf"));
    SecurityContext contextB(nullptr, UrlResolution("http://b.example/b.qvf"));
    a->object->setSecurityContext(&contextA);
    b->object->setSecurityContext(&contextB);
    handlers(a);
    handlers(b);
    std::vector<const SecurityContext*> contexts;
    callbackContexts = &contexts;
    tree->focus = a;
    player->notifyFocusChange(tree->list(), b->node(), 1);
    EXPECT_EQ(tree->events,
              (std::vector<std::string>{"a.onKillFocus(b)", "b.onSetFocus(a)", "Selection.onSetFocus(a,b)",
                                        "a.focusOut(b)", "b.focusIn(a)"}));
    EXPECT_EQ(contexts, (std::vector<const SecurityContext*>{&contextA, &contextB}));
    EXPECT_EQ(tree->focus, b);
    EXPECT_EQ(player->context, nullptr);

    // The same focus again: nothing.
    tree->events.clear();
    player->notifyFocusChange(tree->list(), b->node(), 0);
    EXPECT_TRUE(tree->events.empty());

    // Removed inside the first callback: nothing more for it.
    FixtureNode* c = tree->add(root, "c");
    handlers(c);
    removeSecondInCallback = true;
    secondNode = c;
    player->notifyFocusChange(tree->list(), c->node(), 0);
    EXPECT_EQ(tree->events, (std::vector<std::string>{"b.onKillFocus(c)", "Selection.onSetFocus(b,null)",
                                                      "b.focusOut(null)"}));
    EXPECT_EQ(tree->focus, nullptr);
}

TEST_F(LegacyDisplayPropertiesTest, CurrentScriptContentGetsOnlyTheEvents) {
    handlers(a);
    handlers(b);
    a->legacyContent = b->legacyContent = false;
    tree->focus = a;
    player->notifyFocusChange(tree->list(), b->node(), 0);
    EXPECT_EQ(tree->events,
              (std::vector<std::string>{"Selection.onSetFocus(null,null)", "a.focusOut(b)", "b.focusIn(a)"}));
}

TEST_F(LegacyDisplayPropertiesTest, SetFocusSwitchesTheInputMethodAndMarksFields) {
    RecordingInputMethods host;
    player->imeHost = &host;
    FixtureNode* field = tree->add(root, "field", 9);
    OneField fields(field);
    player->fields = &fields;

    struct Row {
        bool fullScreen;
        bool keyboardAllowed;
        std::vector<std::string> calls;
    } rows[] = {
        {false, false, {"ime on", "ime off"}},
        {true, false, {"ime off"}},
        {true, true, {"ime on", "ime off"}},
    };
    for (const Row& row : rows) {
        host.calls.clear();
        host.enabled = true;
        host.fullScreen = row.fullScreen;
        host.keyboardAllowed = row.keyboardAllowed;
        tree->focus = nullptr;
        EXPECT_TRUE(player->setFocus(tree->list(), field->node(), false));
        EXPECT_EQ(host.calls, row.calls);
        EXPECT_TRUE(fields.focused[field]);
        EXPECT_EQ(tree->focus, field);
        EXPECT_EQ(tree->focusRectNode, field);
    }

    // Already focused: nothing. Away from the field: it is unfocused and
    // the focus rectangle goes with the focus.
    host.calls.clear();
    EXPECT_FALSE(player->setFocus(tree->list(), field->node(), true));
    EXPECT_TRUE(host.calls.empty());
    host.fullScreen = false;
    EXPECT_TRUE(player->setFocus(tree->list(), nullptr, true));
    EXPECT_FALSE(fields.focused[field]);
    EXPECT_EQ(tree->focusRectNode, nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ime on", "end composition", "reset"}));

    // A style-locked field: the host hears of it, and leaving it is no
    // refusal.
    fields.locked = true;
    host.calls.clear();
    EXPECT_FALSE(player->setFocus(tree->list(), field->node(), false));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ime on", "locked field", "ime off"}));
    EXPECT_FALSE(player->setFocus(tree->list(), nullptr, false));
}

TEST_F(LegacyDisplayPropertiesTest, DroppingFocusWithinASubtreeAndFloatMatrices) {
    FixtureNode* inner = tree->add(a, "inner");
    tree->focus = inner;
    player->dropFocusWithin(b->node());
    EXPECT_EQ(tree->focus, inner);
    player->dropFocusWithin(a->node());
    EXPECT_EQ(tree->focus, nullptr);

    player->contexts.push_back({true, 7, 0, nullptr});
    EXPECT_FALSE(player->usesFloatMatrices());
    tree->floatMatrices = true;
    EXPECT_TRUE(player->usesFloatMatrices());
    tree->floatMatrices = false;
    player->contexts.back().version = 8;
    EXPECT_TRUE(player->usesFloatMatrices());
}

} // namespace
} // namespace player
