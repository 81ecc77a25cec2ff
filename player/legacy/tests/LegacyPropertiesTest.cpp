// Watches and accessor properties, native properties, the arguments
// property, and the handle glue: callback handles, scope links, handler
// masks, class prototypes, calls by name and constant name tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/foundation/StringRep16.h"
#include "player/legacy/ConstantNameTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

// What the native callbacks saw.
struct Seen {
    A thisAtom;
    std::vector<A> arguments;
    uintptr_t data;
};
std::vector<Seen> seen;
// What the next callbacks do beyond recording.
enum class Then { kAnswerNew, kAnswerNothing, kDouble, kSetAgain, kGrowHolder, kDeleteFromHolder };
Then then = Then::kAnswerNew;
ScriptObject* holderObject = nullptr;

void record(LegacyPlayer& player, LegacyNativeCall& call) {
    Seen s{call.thisAtom, {}, call.nativeData};
    for (int32_t i = 0; i < call.argumentCount; ++i) s.arguments.push_back(call.argument(i));
    seen.push_back(s);
    ScriptObject* self = call.thisAtom.asObject();
    switch (then) {
    case Then::kAnswerNew: // a watcher's new value, a setter's value
        call.result = call.argumentCount >= 3 ? call.argument(2) : call.argument(0);
        break;
    case Then::kAnswerNothing:
        break;
    case Then::kDouble:
        call.result = A::fromInt(call.argument(2).intValue() * 2, player.collector());
        break;
    case Then::kSetAgain: // a watcher that assigns its own variable again
        call.result = call.argument(2);
        self->setVariable(call.argument(0), A::fromInt(call.argument(2).intValue() + 1, player.collector()));
        break;
    case Then::kGrowHolder: // many new variables move every slot of the holder
        for (int i = 0; i < 40; ++i)
            holderObject->setVariable(player.nameToAtom(("g" + std::to_string(i)).c_str()),
                                      A::fromInt(i, player.collector()));
        break;
    case Then::kDeleteFromHolder:
        holderObject->deleteVariable(player.nameToAtom("p"));
        break;
    }
}

class LegacyPropertiesTest : public LegacyPlayerTest {
public:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        seen.clear();
        then = Then::kAnswerNew;
        holderObject = nullptr;
    }
    A integer(int32_t i) { return A::fromInt(i, gc); }
    A callback(uintptr_t data = 0) {
        ScriptObject* f = held();
        f->setNativeFunction(record);
        f->setNativeData(data);
        return A::fromObjectPointer(f);
    }
    A get(ScriptObject* object, const char* text) {
        A value;
        player->getScopedVariable7(object, name(text), &value, 0, nullptr);
        return value;
    }
    A own(ScriptObject* object, const char* text) {
        ScriptVariable* slot = object->findVariable(name(text));
        return slot ? slot->value.unboxed() : A::undefined();
    }
};

// ---- Watches

TEST_F(LegacyPropertiesTest, AWatchBeforeItsVariableExistsSeesTheInheritedOldValue) {
    ScriptObject* prototype = held();
    prototype->setVariable(name("v"), integer(7));
    ScriptObject* object = held();
    object->setProtoVariable(A::fromObjectPointer(prototype));
    ASSERT_TRUE(object->watch(name("v"), callback(), integer(99), true));
    then = Then::kDouble;
    ASSERT_NE(object->setVariable(name("v"), integer(5)), nullptr);
    ASSERT_EQ(seen.size(), 1u);
    // (name, old value, new value, data), this = the object.
    EXPECT_EQ(seen[0].arguments, (std::vector<A>{name("v"), integer(7), integer(5), integer(99)}));
    EXPECT_EQ(seen[0].thisAtom.asObject(), object);
    EXPECT_EQ(own(object, "v"), integer(10));
    EXPECT_TRUE(object->findVariable(name("v"))->flags() & kVarHasRecord);
    EXPECT_EQ(player->operandStack().size(), 0u);

    then = Then::kAnswerNothing; // a watcher answering undefined
    object->setVariable(name("v"), integer(6));
    EXPECT_TRUE(own(object, "v").isUndefined());
    EXPECT_EQ(seen.back().arguments[1], integer(10));
}

TEST_F(LegacyPropertiesTest, BadWatchesAndUnwatches) {
    ScriptObject* object = held();
    EXPECT_FALSE(object->watch(name("v"), integer(1), A::undefined(), true)); // not a function
    EXPECT_FALSE(object->watch(player->emptyNameAtom(), callback(), A::undefined(), true));
    EXPECT_FALSE(object->unwatch(name("v"))); // no table yet
    ASSERT_TRUE(object->watch(name("v"), callback(), A::undefined(), true));
    object->setVariable(name("v"), integer(1));
    ASSERT_TRUE(object->unwatch(name("v")));
    EXPECT_FALSE(object->findVariable(name("v"))->flags() & kVarHasRecord);
    EXPECT_FALSE(object->unwatch(name("v")));
    object->setVariable(name("v"), integer(2));
    EXPECT_EQ(seen.size(), 1u); // no longer called
    EXPECT_EQ(own(object, "v"), integer(2));
}

TEST_F(LegacyPropertiesTest, UnwatchOfAPropertyFailsAndKeepsTheWatch) {
    ScriptObject* object = held();
    ASSERT_TRUE(object->addProperty(name("p"), callback(1), A::null(), 0));
    ASSERT_TRUE(object->watch(name("p"), callback(2), A::undefined(), true));
    EXPECT_FALSE(object->unwatch(name("p")));
    object->setVariable(name("p"), integer(3));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 2u); // the watcher; the null setter is not called
}

TEST_F(LegacyPropertiesTest, DeletionKeepsTheWatchAndDropsTheAccessors) {
    ScriptObject* object = held();
    ASSERT_TRUE(object->watch(name("v"), callback(), A::undefined(), true));
    object->setVariable(name("v"), integer(1));
    ASSERT_TRUE(object->deleteVariable(name("v")));
    object->setVariable(name("v"), integer(2));
    EXPECT_EQ(seen.size(), 2u); // the watch re-marked the new variable

    ASSERT_TRUE(object->addProperty(name("p"), callback(10), callback(11), 0));
    PropertyRecord* record = object->findPropertyRecord(name("p"));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(object->deleteVariable(name("p")));
    EXPECT_EQ(object->findPropertyRecord(name("p")), nullptr);
    seen.clear();
    object->setVariable(name("p"), integer(4));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(get(object, "p"), integer(4)); // no getter any more
}

TEST_F(LegacyPropertiesTest, NoReEntryBelowVersion7And64LevelsFrom7) {
    then = Then::kSetAgain;
    for (int32_t version : {6, 7}) {
        player->version = version;
        seen.clear();
        ScriptObject* object = held();
        ASSERT_TRUE(object->watch(name("v"), callback(), A::undefined(), true));
        object->setVariable(name("v"), integer(0));
        // Below 7 the nested set stores without a call; from 7 the first
        // call and 64 nested ones run.
        EXPECT_EQ(seen.size(), version < 7 ? 1u : 65u) << version;
        EXPECT_EQ(object->findPropertyRecord(name("v"))->depth, 0);
        EXPECT_EQ(object->findPropertyRecord(name("v"))->busy, 0);
    }
}

TEST_F(LegacyPropertiesTest, AWatchOnLengthHearsOfArrayLengthChanges) {
    ScriptObject* array = player->createArray(4);
    A::retain(A::fromObjectPointer(array));
    ASSERT_TRUE(array->watch(player->lengthAtom(), callback(), A::undefined(), true));
    then = Then::kDouble; // its answer is not used
    array->setElement(2, integer(1));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().arguments[2], integer(3));
    EXPECT_EQ(array->arrayLength(), 3);
}

// ---- Accessor properties

TEST_F(LegacyPropertiesTest, GettersAndSettersAndTheirArguments) {
    ScriptObject* object = held();
    EXPECT_FALSE(object->addProperty(name("p"), integer(1), A::null(), 0));  // getter not a function
    EXPECT_FALSE(object->addProperty(name("p"), callback(), integer(1), 0)); // setter neither
    EXPECT_EQ(object->findVariable(name("p")), nullptr);
    ASSERT_TRUE(object->addProperty(name("p"), callback(1), A::null(), kVarHidden));
    EXPECT_TRUE(object->flags() & kObjectHasRecords);
    EXPECT_EQ(object->findVariable(name("p"))->flags() & (kVarHidden | kVarHasRecord),
              kVarHidden | kVarHasRecord);
    then = Then::kAnswerNothing;
    get(object, "p");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 1u);
    EXPECT_TRUE(seen[0].arguments.empty());
}

TEST_F(LegacyPropertiesTest, AnInheritedSetterRunsWithThisTheObjectAndMakesNoOwnVariable) {
    ScriptObject* prototype = held();
    ASSERT_TRUE(prototype->addProperty(name("p"), callback(1), callback(2), 0));
    ScriptObject* object = held();
    object->setProtoVariable(A::fromObjectPointer(prototype));
    ScriptVariable* slot = object->setVariable(name("p"), integer(5));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 2u);
    EXPECT_EQ(seen[0].thisAtom.asObject(), object);
    EXPECT_EQ(seen[0].arguments, std::vector<A>{integer(5)});
    EXPECT_EQ(object->findVariable(name("p")), nullptr);
    EXPECT_EQ(slot, prototype->findVariable(name("p")));
    // Options 512 skip the search: a plain own variable.
    object->setVariable(name("p"), integer(6), kSetNoInheritedSetter);
    EXPECT_EQ(own(object, "p"), integer(6));
}

TEST_F(LegacyPropertiesTest, AfterASetterTheSlotIsFoundAgainInItsHolder) {
    ScriptObject* prototype = held();
    holderObject = prototype;
    ASSERT_TRUE(prototype->addProperty(name("p"), callback(1), callback(2), 0));
    ScriptObject* object = held();
    object->setProtoVariable(A::fromObjectPointer(prototype));
    then = Then::kGrowHolder; // the holder's table is replaced under the set
    ScriptVariable* slot = object->setVariable(name("p"), integer(5));
    EXPECT_EQ(slot, prototype->findVariable(name("p")));
    EXPECT_TRUE(slot->flags() & kVarHasRecord);
    then = Then::kDeleteFromHolder; // the holder loses the property
    EXPECT_EQ(object->setVariable(name("p"), integer(6)), nullptr);
    EXPECT_EQ(object->findVariable(name("p")), nullptr);
}

TEST_F(LegacyPropertiesTest, AGateOnTheRunningVersionTurnsTheAccessorsOff) {
    ScriptObject* object = held();
    ASSERT_TRUE(object->addProperty(name("p"), callback(1), callback(2), kVarVersion8));
    player->contexts.push_back({true, 7, 0, nullptr});
    object->setVariable(name("p"), integer(3));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(own(object, "p"), integer(3));
    EXPECT_FALSE(object->findVariable(name("p"))->flags() & kVarHasRecord);
}

TEST_F(LegacyPropertiesTest, NativePropertiesOnceAPrototype) {
    ScriptObject* prototype = held();
    ScriptObject* object = held();
    object->setProtoVariable(A::fromObjectPointer(prototype));
    EXPECT_FALSE(prototype->addNativeProperties("a\0b\0", record, 100)); // it has no prototype
    ASSERT_TRUE(object->addNativeProperties("a\0b\0", record, 100));
    EXPECT_FALSE(object->addNativeProperties("a\0b\0", record, 100));
    then = Then::kAnswerNothing;
    get(object, "b");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 102u); // b's getter
    EXPECT_EQ(seen[0].thisAtom.asObject(), object);
    object->setVariable(name("a"), integer(1));
    EXPECT_EQ(seen.back().data, 101u); // a's setter
}

TEST_F(LegacyPropertiesTest, TheArgumentsPropertyUsesThePlayersHook) {
    ScriptObject* activation = held();
    EXPECT_FALSE(activation->addArgumentsProperty()); // no hook
    player->hook = record;
    ASSERT_TRUE(activation->addArgumentsProperty());
    then = Then::kAnswerNothing;
    get(activation, "arguments");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 0u);
}

// ---- Handles, links and handler bits

TEST_F(LegacyPropertiesTest, ScopeChainsHoldAtMost16Links) {
    std::vector<ScriptObject*> objects;
    ScopeChainLink* chain = nullptr;
    for (int i = 0; i < 17; ++i) {
        objects.push_back(held());
        chain = objects.back()->pushScopeLink(chain, i, -i);
    }
    HXgc::RCObject::incrementRef(chain);
    EXPECT_EQ(chain->length(), 16);
    EXPECT_EQ(chain->handle()->resolve(&*player), objects[15]); // the 17th was not added
    EXPECT_EQ(chain->first(), 15);
    EXPECT_EQ(chain->second(), -15);
    EXPECT_EQ(objects[0]->refCount(), 2u); // the test's and the link's
    EXPECT_EQ(chain->firstTimeline(&*player), nullptr);

    FixtureNode* clip = player->tree().add(player->tree().root(), "c");
    ScopeChainLink* withClip = clip->object->pushScopeLink(objects[0]->pushScopeLink(nullptr, 0, 0), 0, 0);
    EXPECT_EQ(withClip->length(), 2);
    EXPECT_EQ(withClip->firstTimeline(&*player), clip->timeline());
    clip->level = LegacyPlayer::kGlobalLevel;
    EXPECT_EQ(withClip->firstTimeline(&*player), nullptr);
    HXgc::RCObject::decrementRef(chain);
}

TEST_F(LegacyPropertiesTest, HandlerMasksFollowTheNodeKindAndContentVersion) {
    int dummy = 0;
    player->context = reinterpret_cast<const SecurityContext*>(&dummy);
    FixtureTree& tree = player->tree();
    struct Case {
        int32_t kind;
        int32_t version;
        uint32_t mask;
    } cases[] = {
        {2, 10, (1u << 6) | (1u << 10)},             // a button keeps key and press
        {2, 5, 0},                                   // version-5 content: none
        {6, 10, (1u << 1) | (1u << 6) | (1u << 10)}, // a clip keeps everything
        {9, 10, 1u << 10},                           // key handlers go too
    };
    for (const Case& c : cases) {
        FixtureNode* node = tree.add(tree.root(), "n", c.kind);
        node->version = c.version;
        for (const char* handler : {"onEnterFrame", "onPress"})
            node->object->setVariable(name(handler), integer(1));
        ScriptObject* prototype = held();
        prototype->setVariable(name("onKeyDown"), integer(1));
        node->object->setProtoVariable(A::fromObjectPointer(prototype));
        EXPECT_EQ(node->object->eventHandlerMask(), c.mask) << c.kind << "@" << c.version;
    }
    FixtureNode* button = tree.add(tree.root(), "b", 2);
    button->object->setVariable(name("onEnterFrame"), integer(1));
    EXPECT_EQ(button->object->updateEventHandlerMask(), 0u);
    EXPECT_EQ(button->object->handlerBits(), 0u);
    button->object->setVariable(name("onPress"), integer(1));
    EXPECT_EQ(button->object->eventHandlerMask(), 1u << 10); // only the press bit
    button->object->setSecurityContext(nullptr);             // a timeline object without a context
    EXPECT_EQ(button->object->eventHandlerMask(), 0u);
}

TEST_F(LegacyPropertiesTest, ClassPrototypesCallsByNameAndCallbackHandles) {
    ScriptObject* klass = held();
    klass->setNativeFunction(record);
    ScriptObject* prototype = held();
    klass->setVariable(player->prototypeAtom(), A::fromObjectPointer(prototype));
    player->globalObject()->setVariable(name("Widget"), A::fromObjectPointer(klass));
    ScriptObject* object = held();
    player->setClassPrototype(object, "Widget", false);
    EXPECT_EQ(object->getProtoObject(), prototype);
    EXPECT_EQ(own(object, "constructor").asObject(), klass);
    ScriptObject* plain = held();
    player->setClassPrototype(plain, "Missing", false);
    EXPECT_EQ(plain->getProtoObject(), nullptr);

    object->setVariable(name("m"), callback(5));
    player->operandStack().push(integer(8));
    player->callMethodByName(object, nullptr, "m", 1);
    EXPECT_EQ(player->operandStack().pop(), integer(8));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 5u);
    player->callMethodByName(object, nullptr, "absent", 0);
    EXPECT_TRUE(player->operandStack().pop().isUndefined());
    EXPECT_EQ(player->operandStack().size(), 0u);

    ScriptObjectHandle* handle = object->callbackHandle();
    EXPECT_EQ(object->callbackHandle(), handle);
    EXPECT_NE(handle, object->handle(&*player));
    EXPECT_EQ(handle->resolve(&*player), object);
}

TEST_F(LegacyPropertiesTest, ConstantNameTablesInternOnFirstUse) {
    ConstantNameTable table(std::string("alpha\0beta\0", 11), {0, 6});
    A out = integer(1);
    ASSERT_TRUE(ScriptObject::elementOfStringTable(table, 1, &out, &*player));
    EXPECT_EQ(out, name("beta"));
    EXPECT_EQ(table.atoms()[1], name("beta"));
    EXPECT_FALSE(ScriptObject::elementOfStringTable(table, 2, &out, &*player));
    EXPECT_TRUE(out.isUndefined());
    EXPECT_FALSE(ScriptObject::elementOfStringTable(table, -1, &out, &*player));
}

} // namespace
} // namespace player
