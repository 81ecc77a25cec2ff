// The legacy Microphone object through the native call path: the class
// methods get and names, the prototype's properties, the setters with
// their clamping, the unknown-codec error and a device removed while a
// script still holds its object.
#include "player/media/legacy/LegacyMicrophone.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneList.h"
#include "player/media/MicrophoneManager.h"

namespace player {
namespace {

using A = ScriptAtom;

// The built-in microphone's input stand-in under names a test chooses.
class NamedMicrophones : public IOSMicrophoneManager {
public:
    int defaultIndex() override { return defaultDevice; }
    std::string name(int index) override {
        return index >= 0 && index < count() ? names[size_t(index)] : std::string();
    }
    int count() override { return int(names.size()); }
    std::vector<std::string> names{"iOSMicrophone", "Headset"};
    int defaultDevice = 0;
};

// A legacy player with a microphone list: its script objects are the
// test's flags, its error events are recorded.
class MicrophonePlayer : public LegacyTestPlayer, public LegacyMicrophoneHost, public MicrophoneHost {
public:
    MicrophonePlayer(HXgc::GC* gc, MicrophoneManager* manager)
        : LegacyTestPlayer(gc), list(this, manager), asyncPlayer_(async) {}
    ~MicrophonePlayer() override {
        list.clear();
        async.cancelAll();
        async.reap(nullptr);
    }

    MicrophoneList* legacyMicrophoneList() override { return &list; }
    void dispatchMicrophoneError(MicrophoneInstance& instance, const char* text, int32_t id) override {
        errors.push_back({&instance, std::string(text) + "#" + std::to_string(id)});
    }

    ASyncManager& microphoneAsyncManager() override { return async; }
    ASyncPlayer* microphoneAsyncPlayer() override { return &asyncPlayer_; }
    bool microphoneMuted(const MicrophoneInstance&) override { return muted; }
    bool hasMicrophoneScriptObject(const MicrophoneInstance&) override { return scriptObject; }
    bool hasSampleDataListener(const MicrophoneInstance&) override { return false; }
    void dispatchActivity(MicrophoneInstance&, bool) override {}
    void dispatchSampleData(MicrophoneInstance&, int, const std::vector<float>&) override {}
    bool mayAccessMicrophone(const MicrophoneInstance& instance) override {
        return canScriptAccess(static_cast<const ScriptObject*>(instance.legacyObject()));
    }
    std::string defaultMicrophoneSetting() override { return defaultSetting; }

    ASyncManager async;
    MicrophoneList list;
    bool muted = false;
    bool scriptObject = false;
    std::string defaultSetting;
    std::vector<std::pair<MicrophoneInstance*, std::string>> errors;

private:
    ASyncPlayer asyncPlayer_;
};

class LegacyMicrophoneTest : public LegacyTest {
public:
    void SetUp() override {
        LegacyTest::SetUp();
        ASSERT_TRUE(registerLegacyMicrophoneNatives());
        player.emplace(gc, &manager);
        ScriptObject* global = player->globalObject();
        installLegacyCoreGlobals(*player, global);
        // The global class: a constructor function with its prototype.
        A klass = A::undefined();
        makeLegacyNative(*player, kLegacyMicrophoneClassId, 0, true, &klass);
        global->setVariable(player->nameToAtom("Microphone"), klass);
        // The class methods live on the class, as a script finds them.
        get = classMethod(klass.asObject(), "get", 200);
        names = classMethod(klass.asObject(), "names", 201);
        A::release(&klass);
    }
    ScriptObject* classMethod(ScriptObject* klass, const char* name, uint32_t index) {
        A f = A::undefined();
        makeLegacyNative(*player, kLegacyMicrophoneClassId, index, false, &f);
        klass->setVariable(player->nameToAtom(name), f);
        ScriptObject* function = f.asObject();
        A::release(&f);
        return function;
    }
    void TearDown() override {
        player.reset();
        LegacyTest::TearDown();
    }

    ScriptObject* native(uint32_t index) {
        A f = A::undefined();
        makeLegacyNative(*player, kLegacyMicrophoneClassId, index, false, &f);
        return f.asObject();
    }
    A invoke(ScriptObject* function, A self, std::vector<A> arguments) {
        LegacyNativeCall call;
        call.argumentCount = int32_t(arguments.size());
        call.arguments = arguments.data();
        call.thisAtom = self;
        player->callNative(function, call);
        return call.result;
    }
    A getMicrophone(std::vector<A> arguments = {}) { return invoke(get, A::undefined(), arguments); }
    // A method of the object: a function object of the Microphone row.
    void call(A microphone, uint32_t method, std::vector<A> arguments) {
        invoke(native(method), microphone, arguments);
    }
    // A property read through the getter the prototype holds.
    A read(A microphone, const char* property) {
        ScriptObject* prototype = microphone.asObject()->prototype();
        PropertyRecord* record =
            prototype ? prototype->findPropertyRecord(player->nameToAtom(property)) : nullptr;
        if (!record) return A::undefined();
        return invoke(record->getter.asObject(), microphone, {});
    }
    double number(A value) { return player->atomToNumber(value, false); }
    std::string text(A value) { return player->atomToText(value); }
    A num(double d) { return A::fromNumber(d, gc); }
    A str(const char* s) { return A::fromCString(s, &*player, player->version); }
    MicrophoneInstance* instanceOf(A microphone) {
        return findMicrophoneForObject(*player, player->list, microphone);
    }

    NamedMicrophones manager;
    std::optional<MicrophonePlayer> player;
    ScriptObject* get = nullptr;
    ScriptObject* names = nullptr;
};

TEST_F(LegacyMicrophoneTest, GetAnswersOneObjectPerDeviceAndTheDefaultApart) {
    const A first = getMicrophone({A::fromInt(0, gc)});
    ASSERT_TRUE(first.isObject());
    ScriptObject* object = first.asObject();
    EXPECT_EQ(object->kind(), kLegacyMicrophoneKind);
    MicrophoneInstance* instance = instanceOf(first);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->isDefault());
    EXPECT_EQ(getMicrophone({A::fromInt(0, gc)}), first);

    // Absent and undefined ask for the default: a second instance on the
    // same device.
    const A byDefault = getMicrophone();
    ASSERT_TRUE(byDefault.isObject());
    EXPECT_NE(byDefault, first);
    EXPECT_TRUE(instanceOf(byDefault)->isDefault());
    EXPECT_EQ(instanceOf(byDefault)->device(), instance->device());
    EXPECT_EQ(getMicrophone({A::undefined()}), byDefault);

    // The setting names the default device.
    player->defaultSetting = "Headset";
    const A headset = getMicrophone();
    EXPECT_EQ(number(read(headset, "index")), 1);
    EXPECT_EQ(text(read(headset, "name")), "Headset");

    for (int32_t index : {2, -2, 99}) EXPECT_TRUE(getMicrophone({A::fromInt(index, gc)}).isNull()) << index;

    // An instance the calling context may not reach is skipped: a new one.
    player->denied = object;
    const A other = getMicrophone({A::fromInt(0, gc)});
    EXPECT_TRUE(other.isObject());
    EXPECT_NE(other, first);
}

TEST_F(LegacyMicrophoneTest, NamesAreALegacyArrayAfterARescan) {
    manager.names = {"iOSMicrophone", "Headset", "Dock"};
    const A list = invoke(names, A::undefined(), {});
    ASSERT_TRUE(list.isObject());
    ScriptObject* array = list.asObject();
    ASSERT_EQ(array->arrayLength(), 3);
    std::vector<std::string> got;
    for (int32_t i = 0; i < 3; ++i) {
        A element = A::undefined();
        array->getElement(i, &element);
        got.push_back(text(element));
    }
    EXPECT_EQ(got, manager.names);
    A name = A::undefined();
    microphoneNameAtom(*player, player->list, 2, &name);
    EXPECT_EQ(text(name), "Dock");
    microphoneNameAtom(*player, player->list, -1, &name);
    EXPECT_EQ(text(name), "iOSMicrophone");

    // No devices: an empty Array, not nothing.
    manager.names.clear();
    const A none = invoke(names, A::undefined(), {});
    ASSERT_TRUE(none.isObject());
    EXPECT_EQ(none.asObject()->kind(), kArrayKind);
    EXPECT_EQ(none.asObject()->arrayLength(), 0);
}

TEST_F(LegacyMicrophoneTest, PropertiesReadTheDeviceAndIgnoreStores) {
    const A mic = getMicrophone({A::fromInt(0, gc)});
    // The instance keeps its object (and the object its prototype) alive.
    collect();
    EXPECT_EQ(getMicrophone({A::fromInt(0, gc)}), mic);
    EXPECT_EQ(number(read(mic, "index")), 0);
    EXPECT_EQ(number(read(mic, "activityLevel")), -1); // not capturing
    EXPECT_EQ(text(read(mic, "name")), "iOSMicrophone");
    EXPECT_EQ(number(read(mic, "silenceLevel")), 10);
    EXPECT_EQ(number(read(mic, "silenceTimeout")), 2000);
    EXPECT_EQ(number(read(mic, "rate")), 8);
    EXPECT_EQ(number(read(mic, "gain")), 50);
    const A echo = read(mic, "useEchoSuppression");
    EXPECT_TRUE(echo.kind() == A::kInteger || echo.kind() == A::kNumber);
    EXPECT_EQ(number(echo), 1);
    EXPECT_EQ(read(mic, "muted"), A::fromBool(false));
    EXPECT_EQ(text(read(mic, "codec")), "nellymoser");
    EXPECT_EQ(number(read(mic, "framesPerPacket")), 2);
    EXPECT_EQ(number(read(mic, "encodeQuality")), 6);
    player->muted = true;
    EXPECT_EQ(read(mic, "muted"), A::fromBool(true));

    // The setters of the properties change nothing.
    PropertyRecord* record = mic.asObject()->prototype()->findPropertyRecord(player->nameToAtom("gain"));
    ASSERT_NE(record, nullptr);
    invoke(record->setter.asObject(), mic, {num(5)});
    EXPECT_EQ(number(read(mic, "gain")), 50);

    // A receiver that is no microphone gets nothing.
    ScriptObject* plain = player->createScriptObject(4);
    RCScriptAtom heldPlain(A::fromObjectPointer(plain));
    EXPECT_TRUE(invoke(record->getter.asObject(), heldPlain, {}).isUndefined());
    EXPECT_EQ(findMicrophoneForObject(*player, player->list, A::fromInt(3, gc)), nullptr);
}

TEST_F(LegacyMicrophoneTest, ContentBeforeVersionTenLacksTheEncoderProperties) {
    player->version = 9;
    const A mic = getMicrophone({A::fromInt(0, gc)});
    EXPECT_EQ(number(read(mic, "rate")), 8);
    const char* const absent[] = {"codec", "framesPerPacket", "encodeQuality"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mic.asObject()->prototype()->findPropertyRecord(player->nameToAtom(absent[i])), nullptr)
            << absent[i];
        EXPECT_TRUE(invoke(native(109 + i), mic, {}).isUndefined()) << absent[i];
    }
}

TEST_F(LegacyMicrophoneTest, SettersClampAndMissingArgumentsDoNothing) {
    const A mic = getMicrophone({A::fromInt(0, gc)});
    CoreMicrophone* device = instanceOf(mic)->device();

    call(mic, 0, {num(150), A::fromInt(500, gc)});
    EXPECT_EQ(device->silenceLevel(), 100);
    EXPECT_EQ(device->silenceTimeout(), 500);
    call(mic, 0, {num(-4)}); // no timeout: 2,000 ms
    EXPECT_EQ(device->silenceLevel(), 0);
    EXPECT_EQ(device->silenceTimeout(), 2000);
    call(mic, 0, {});
    EXPECT_EQ(device->silenceTimeout(), 2000);

    struct RateCase {
        int asked, got;
    };
    for (RateCase c : {RateCase{7, 8}, {12, 16}, {30, 44}, {1, 5}}) {
        call(mic, 1, {A::fromInt(c.asked, gc)});
        EXPECT_EQ(number(read(mic, "rate")), c.got) << c.asked;
    }

    for (double g : {-3.0, 250.0, 42.0}) call(mic, 2, {num(g)});
    EXPECT_EQ(number(read(mic, "gain")), 42);
    call(mic, 2, {num(250)});
    EXPECT_EQ(device->gain(), 100);
    call(mic, 2, {num(-3)});
    EXPECT_EQ(device->gain(), 0);

    call(mic, 3, {A::fromBool(false)});
    EXPECT_EQ(number(read(mic, "useEchoSuppression")), 0);
    call(mic, 3, {str("yes")});
    EXPECT_EQ(number(read(mic, "useEchoSuppression")), 1);
    call(mic, 3, {});
    EXPECT_TRUE(device->useEchoSuppression());

    call(mic, 4, {str("SPEEX")});
    EXPECT_EQ(text(read(mic, "codec")), "speex");
    call(mic, 5, {A::fromInt(20, gc)});
    EXPECT_EQ(number(read(mic, "framesPerPacket")), 8);
    call(mic, 6, {A::fromInt(15, gc)});
    EXPECT_EQ(number(read(mic, "encodeQuality")), 10);
    EXPECT_TRUE(player->errors.empty());
}

TEST_F(LegacyMicrophoneTest, AnUnknownCodecRaisesTheErrorOnlyWithAScriptObject) {
    const A mic = getMicrophone({A::fromInt(0, gc)});
    call(mic, 4, {str("opus")});
    EXPECT_TRUE(player->errors.empty());
    player->scriptObject = true;
    call(mic, 4, {str("opus")});
    ASSERT_EQ(player->errors.size(), 1u);
    EXPECT_EQ(player->errors[0].first, instanceOf(mic));
    EXPECT_EQ(player->errors[0].second, "The codec string was unknown.#0");
    EXPECT_EQ(text(read(mic, "codec")), "nellymoser");
}

TEST_F(LegacyMicrophoneTest, ADetachedDeviceKeepsItsObjectAndItsName) {
    const A headset = getMicrophone({A::fromInt(1, gc)});
    RCScriptAtom held(headset);
    MicrophoneInstance* instance = instanceOf(headset);
    CoreMicrophone* device = instance->device();
    call(headset, 2, {num(70)});

    manager.names = {"iOSMicrophone"};
    const A list = invoke(names, A::undefined(), {});
    EXPECT_EQ(list.asObject()->arrayLength(), 1);
    EXPECT_EQ(instanceOf(headset), instance);
    EXPECT_EQ(instance->device(), device);
    EXPECT_EQ(number(read(headset, "index")), -1);
    EXPECT_EQ(text(read(headset, "name")), "Headset");
    EXPECT_EQ(number(read(headset, "gain")), 70);
    EXPECT_TRUE(getMicrophone({A::fromInt(1, gc)}).isNull());

    // Once the player lets its instances go, the object reaches nothing.
    player->list.clear();
    EXPECT_EQ(findMicrophoneForObject(*player, player->list, headset), nullptr);
    EXPECT_EQ(headset.asObject()->nativeData(), 0u);
    EXPECT_TRUE(read(headset, "gain").isUndefined());
}

} // namespace
} // namespace player
