// The bridge's peer half over a recording handler in the legacy table's
// group row (2108, which no library of this executable fills): what the
// legacy side receives from invoke in each conversion mode, the argument
// arrays, the converted last value, peer properties and peer creation by
// legacy class name. The network classes' own use of the bridge is played
// in the net_* content cases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamPlayOptionsObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContextScope.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/String.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

constexpr uint32_t kRecordedClass = 2108;

// What one argument looked like to the handler.
struct SeenArgument {
    int32_t kind = -1; // the object's kind, -1 for no object
    const void* object = nullptr;
    uintptr_t wrapped = 0;      // a wrapper's script object
    std::string a;              // the text of its "a" variable
    const void* self = nullptr; // the object its "self" variable holds
    double number = 0;
};
struct SeenCall {
    uintptr_t index = 0;
    const void* receiver = nullptr;
    QvmBridgeObject* bridge = nullptr;
    std::vector<SeenArgument> arguments;
};
std::vector<SeenCall> calls;

// Records the call and answers its argument count.
void recordingHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    SeenCall seen;
    seen.index = call.nativeData;
    seen.receiver = call.thisAtom.unboxed().asObject();
    seen.bridge = call.bridge;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        const ScriptAtom value = call.argument(i).unboxed();
        SeenArgument argument;
        if (ScriptObject* object = value.asObject()) {
            argument.kind = object->kind();
            argument.object = object;
            if (object->kind() == kQvm2WrapperKind) argument.wrapped = object->nativeData();
            if (ScriptVariable* a = object->findVariableNamed("a")) argument.a = player.atomToText(a->value);
            if (ScriptVariable* self = object->findVariableNamed("self"))
                argument.self = self->value.unboxed().asObject();
        } else if (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber) {
            argument.number = value.toNumberFast();
        }
        seen.arguments.push_back(argument);
    }
    calls.push_back(std::move(seen));
    ScriptAtom::assign(&call.result, ScriptAtom::fromInt(call.argumentCount, player.collector()));
}

const bool kRecorderRegistered = registerLegacyNativeHandler(kRecordedClass, recordingHandler);

class QvmBridgeObjectTest : public SystemApiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kRecorderRegistered);
        calls.clear();
        SystemApiTest::SetUp();
        makeCore(&systemTestLibrary(), true);
    }
    void TearDown() override {
        inCore([&] { pins.clear(); });
        SystemApiTest::TearDown();
    }
    qvmplus::QvmBridgeObject* pin(qvmplus::QvmBridgeObject* bridge) {
        pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(bridge));
        return bridge;
    }
    qvmplus::ClassClosure* optionsClass() {
        return toplevel->playerClassNamed("vantel.net:NetStreamPlayOptions");
    }
    // Play options: the bridge that copies.
    qvmplus::QvmBridgeObject* copyingBridge() {
        return pin(dynamic_cast<qvmplus::QvmBridgeObject*>(
            qvmplus::NetStreamPlayOptionsObject::createFor(optionsClass())));
    }
    // The same class's object as a plain bridge, which wraps.
    qvmplus::QvmBridgeObject* wrappingBridge() {
        static_assert(sizeof(qvmplus::QvmBridgeObject) == sizeof(qvmplus::NetStreamPlayOptionsObject));
        qvmplus::ClassClosure* cls = optionsClass();
        return pin(new (qvmplus::ScriptObject::allocate(cls->ivtable(), sizeof(qvmplus::QvmBridgeObject)))
                       qvmplus::QvmBridgeObject(cls->ivtable(), cls->prototype()));
    }
    // A bridge whose peer is a new legacy object of the recorded class.
    ScriptObject* givePeer(qvmplus::QvmBridgeObject* bridge) {
        ScriptObject* peer = player()->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
        bridge->setPeer(peer, int32_t(kRecordedClass));
        return peer;
    }
    qvmplus::ScriptObject* newObject() {
        return static_cast<qvmplus::ObjectClass*>(toplevel->objectClass())->newObject();
    }
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

TEST_F(QvmBridgeObjectTest, WithoutPeerNothingIsConvertedOrCalled) {
    inContent("http://b.example.com/m.qvf", [&] {
        qvmplus::QvmBridgeObject* bridge = copyingBridge();
        EXPECT_EQ(bridge->deepCopy(), qvmplus::QvmBridgeObject::kCopyValues);
        EXPECT_EQ(bridge->legacyPeer(), nullptr);
        EXPECT_EQ(bridge->legacyClassId(), -1);
        qvmplus::ScriptObject* o = newObject();
        const Atom argv[2] = {o->atom(), core->intToAtom(1)};
        EXPECT_EQ(bridge->invoke(3, argv, 2), qvmplus::undefinedAtom);
        EXPECT_EQ(bridge->invokeWithArgsArray(3, nullptr), qvmplus::undefinedAtom);
        EXPECT_EQ(bridge->invokeWithConvertedLast(3, argv, 2, ScriptAtom::null()), qvmplus::undefinedAtom);
        bridge->setPeerProperty("a", argv[1]);
        EXPECT_TRUE(calls.empty());
    });
}

TEST_F(QvmBridgeObjectTest, AnObjectPassedTwiceArrivesOnceInEachMode) {
    inContent("http://b.example.com/m.qvf", [&] {
        qvmplus::ScriptObject* o = newObject();
        toplevel->setPublicProperty(o->atom(), str("a"), core->intToAtom(7));
        toplevel->setPublicProperty(o->atom(), str("self"), o->atom());
        qvmplus::ScriptObject* other = newObject();
        const Atom argv[3] = {o->atom(), o->atom(), other->atom()};

        // Copies: one legacy object for o, referenced twice, its cycle kept.
        qvmplus::QvmBridgeObject* copying = copyingBridge();
        ScriptObject* copyingPeer = givePeer(copying);
        EXPECT_EQ(core->atomToNumber(copying->invoke(21, argv, 3)), 3);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].index, 21u);
        EXPECT_EQ(calls[0].receiver, copyingPeer);
        EXPECT_EQ(calls[0].bridge, copying);
        const auto& copied = calls[0].arguments;
        ASSERT_EQ(copied.size(), 3u);
        EXPECT_NE(copied[0].kind, int32_t(kQvm2WrapperKind));
        EXPECT_EQ(copied[0].object, copied[1].object);
        EXPECT_EQ(copied[0].self, copied[0].object);
        EXPECT_EQ(copied[0].a, "7");
        EXPECT_NE(copied[2].object, copied[0].object);

        // Wrappers: one wrapper around the very object, for both places;
        // the copying bridge itself arrives as its peer.
        qvmplus::QvmBridgeObject* wrapping = wrappingBridge();
        EXPECT_EQ(wrapping->deepCopy(), qvmplus::QvmBridgeObject::kWrapValues);
        givePeer(wrapping);
        const Atom wrapArgv[4] = {o->atom(), o->atom(), other->atom(), copying->atom()};
        wrapping->invoke(22, wrapArgv, 4);
        ASSERT_EQ(calls.size(), 2u);
        const auto& wrapped = calls[1].arguments;
        ASSERT_EQ(wrapped.size(), 4u);
        EXPECT_EQ(wrapped[0].kind, int32_t(kQvm2WrapperKind));
        EXPECT_EQ(wrapped[0].object, wrapped[1].object);
        EXPECT_EQ(wrapped[0].wrapped, reinterpret_cast<uintptr_t>(o));
        EXPECT_EQ(wrapped[2].wrapped, reinterpret_cast<uintptr_t>(other));
        EXPECT_NE(wrapped[2].object, wrapped[0].object);
        EXPECT_EQ(wrapped[3].object, copyingPeer);
    });
}

TEST_F(QvmBridgeObjectTest, ArgumentArraysConvertedLastValuesAndPeerProperties) {
    inContent("http://b.example.com/m.qvf", [&] {
        qvmplus::QvmBridgeObject* bridge = wrappingBridge();
        ScriptObject* peer = givePeer(bridge);

        // 1,000 elements: past the native stack's share, every one arrives.
        qvmplus::ArrayObject* array = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        for (int32_t i = 0; i < 1000; ++i) {
            const Atom element = core->intToAtom(i);
            array->push(&element, 1);
        }
        EXPECT_EQ(core->atomToNumber(bridge->invokeWithArgsArray(30, array)), 1000);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].arguments.size(), 1000u);
        EXPECT_EQ(calls[0].arguments[0].number, 0);
        EXPECT_EQ(calls[0].arguments[999].number, 999);

        // The given legacy value stands for the last argument; undefined
        // leaves the conversion.
        qvmplus::ScriptObject* o = newObject();
        ScriptObject* replacement = player()->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
        RCScriptAtom held(ScriptAtom::fromObjectPointer(replacement));
        const Atom argv[2] = {core->intToAtom(4), o->atom()};
        bridge->invokeWithConvertedLast(31, argv, 2, held.get());
        bridge->invokeWithConvertedLast(32, argv, 2, ScriptAtom::undefined());
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1].arguments[0].number, 4);
        EXPECT_EQ(calls[1].arguments[1].object, replacement);
        EXPECT_EQ(calls[2].arguments[1].wrapped, reinterpret_cast<uintptr_t>(o));

        // A peer property holds the value's legacy form.
        bridge->setPeerProperty("label", str("first")->atom());
        bridge->setPeerProperty("target", o->atom());
        ScriptVariable* label = peer->findVariableNamed("label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(player()->legacy().atomToText(label->value), "first");
        ScriptVariable* target = peer->findVariableNamed("target");
        ASSERT_NE(target, nullptr);
        ScriptObject* wrapper = target->value.unboxed().asObject();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->nativeData(), reinterpret_cast<uintptr_t>(o));
    });
}

TEST_F(QvmBridgeObjectTest, PeersAreMadeByTheirLegacyClassNames) {
    inContent("http://b.example.com/m.qvf", [&] {
        qvmplus::QvmBridgeObject* bridge = wrappingBridge();
        bridge->createPeer("NetConnection", 2100, nullptr, 0, nullptr);
        ScriptObject* made = bridge->legacyPeer();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(bridge->legacyClassId(), 2100);
        EXPECT_EQ(made->kind(), 15);
        ScriptVariable* connected = made->findVariableNamed("isConnected");
        ASSERT_NE(connected, nullptr);
        EXPECT_FALSE(player()->legacy().atomToBoolean(connected->value));

        // A class kept on an object that the content's _global names; a name
        // that is no class leaves the bridge without a peer.
        {
            SecurityContextScope scope(&player()->security(), currentSecurityContext(toplevel));
            ScriptObject* global = player()->legacy().globalObject();
            ScriptVariable* connections = global->findVariableNamed("NetConnection");
            ASSERT_NE(connections, nullptr);
            ScriptObject* holder = player()->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
            global->setVariableByName("kit", ScriptAtom::fromObjectPointer(holder));
            holder->setVariableByName("Link", connections->value);
        }
        qvmplus::QvmBridgeObject* held = wrappingBridge();
        held->createPeer("Link", 2100, nullptr, 0, "kit");
        ASSERT_NE(held->legacyPeer(), nullptr);
        EXPECT_EQ(held->legacyPeer()->kind(), 15);
        held->createPeer("NoSuchClass", 2100, nullptr, 0, nullptr);
        EXPECT_EQ(held->legacyPeer(), nullptr);
        EXPECT_EQ(held->invoke(1, nullptr, 0), qvmplus::undefinedAtom);
    });
}

} // namespace
} // namespace player::testing
