#include "api/media/MicrophoneObject.h"

#include <cmath>
#include <memory>

#include "api/media/MicrophoneProvider.h"
#include "api/media/PlayerCaptureService.h"
#include "api/media/SoundTransformObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneList.h"
#include "player/media/legacy/LegacyMicrophone.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

constexpr int32_t kFeatureNotAvailable = 2014;
const char kUnknownCodecText[] = "The codec string was unknown.";

player::CorePlayer* micPlayerOf(Toplevel* toplevel) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel->core());
    return core ? core->player() : nullptr;
}

player::PlayerCaptureService* micServiceOf(Toplevel* toplevel) {
    return player::PlayerCaptureService::of(micPlayerOf(toplevel));
}

// A whole percent, truncated toward zero.
int32_t truncatedPercent(double value) {
    const double scaled = value * 100;
    if (std::isnan(scaled)) return 0;
    if (scaled <= -2147483648.0) return INT32_MIN;
    if (scaled >= 2147483647.0) return INT32_MAX;
    return int32_t(scaled);
}

} // namespace

// ---- The instances

ScriptObject* MicrophoneObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(MicrophoneObject)))
        MicrophoneObject(cls->ivtable(), cls->prototype());
}

MicrophoneObject::~MicrophoneObject() {
    // The toplevel is not asked: it may have been finalized in this sweep.
    if (legacy_ && player::PlayerCaptureService::isLive(service_)) service_->forgetMicrophoneObject(this);
    legacy_ = nullptr;
    service_ = nullptr;
}

bool MicrophoneObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) sampleData_.trace(gc);
    return more;
}

void MicrophoneObject::holdLegacyMicrophone(player::ScriptObject* legacy) {
    legacy_ = legacy;
    service_ = micServiceOf(toplevel());
}

ByteArrayObject* MicrophoneObject::sampleDataBytes() {
    if (!sampleData_) {
        Toplevel* t = toplevel();
        sampleData_ = static_cast<ByteArrayObject*>(
            t->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
    }
    return sampleData_.get();
}

player::MicrophoneInstance* MicrophoneObject::resolve() {
    if (!legacy_) return nullptr;
    player::currentSecurityContext(toplevel());
    player::PlayerCaptureService* service = micServiceOf(toplevel());
    player::MicrophoneList* list = service ? service->microphoneList() : nullptr;
    if (!list) return nullptr;
    return player::findMicrophoneForObject(player::legacyOf(*micPlayerOf(toplevel())), *list,
                                           player::ScriptAtom::fromObjectPointer(legacy_));
}

player::CoreMicrophone* MicrophoneObject::device() {
    player::MicrophoneInstance* instance = resolve();
    return instance ? instance->device() : nullptr;
}

String* MicrophoneObject::text(const std::string& s) {
    return toplevel()->core()->internFromUTF8(s.data(), int32_t(s.size()));
}

double MicrophoneObject::get_activityLevel() {
    player::MicrophoneInstance* instance = resolve();
    if (!instance) return 0;
    return instance->muted() ? -1 : instance->device()->activityLevel();
}

String* MicrophoneObject::get_codec() {
    player::CoreMicrophone* d = device();
    return d ? text(d->codec()) : nullptr;
}

void MicrophoneObject::set_codec(String* codec) {
    player::checkNullArgumentForObject(this, codec, "codecString");
    player::CoreMicrophone* d = device();
    if (!d) return;
    if (d->setCodec(UTF8StringCopy(codec).c_str()))
        dispatchErrorEvent(this, text("error"), false, false, text(kUnknownCodecText), 0);
}

#define MICROPHONE_PROPERTY(type, name, getter, setter, fallback)                                            \
    type MicrophoneObject::get_##name() {                                                                    \
        player::CoreMicrophone* d = device();                                                                \
        return d ? type(d->getter()) : fallback;                                                             \
    }                                                                                                        \
    void MicrophoneObject::set_##name(type value) {                                                          \
        if (player::CoreMicrophone* d = device()) d->setter(value);                                          \
    }
MICROPHONE_PROPERTY(bool, enableVAD, enableVAD, setEnableVAD, false)
MICROPHONE_PROPERTY(int32_t, encodeQuality, encodeQuality, setEncodeQuality, 0)
MICROPHONE_PROPERTY(int32_t, framesPerPacket, framesPerPacket, setFramesPerPacket, 0)
MICROPHONE_PROPERTY(double, gain, gain, setGain, 0)
MICROPHONE_PROPERTY(int32_t, noiseSuppressionLevel, noiseSuppressionLevel, setNoiseSuppressionLevel, 0)
MICROPHONE_PROPERTY(int32_t, rate, rate, setRate, 0)
#undef MICROPHONE_PROPERTY

int32_t MicrophoneObject::get_index() {
    player::CoreMicrophone* d = device();
    return d ? d->index() : 0;
}

bool MicrophoneObject::get_muted() {
    player::MicrophoneInstance* instance = resolve();
    return instance && instance->muted();
}

String* MicrophoneObject::get_name() {
    player::MicrophoneInstance* instance = resolve();
    if (!instance) return nullptr;
    player::CoreMicrophone* d = instance->device();
    player::MicrophoneList* list = micServiceOf(toplevel())->microphoneList();
    return text(d->index() < 0 ? d->name() : list->nameOf(d->index()));
}

double MicrophoneObject::get_silenceLevel() {
    player::CoreMicrophone* d = device();
    return d ? d->silenceLevel() : 0;
}

int32_t MicrophoneObject::get_silenceTimeout() {
    player::CoreMicrophone* d = device();
    return d ? d->silenceTimeout() : 0;
}

bool MicrophoneObject::get_useEchoSuppression() {
    player::CoreMicrophone* d = device();
    return d && d->useEchoSuppression();
}

SoundTransformObject* MicrophoneObject::get_soundTransform() {
    player::MicrophoneInstance* instance = resolve();
    return soundTransformFromXform(toplevel(), instance ? instance->transform() : player::SoundXform{});
}

void MicrophoneObject::set_soundTransform(SoundTransformObject* sndTransform) {
    player::checkNullArgumentForObject(this, sndTransform, "sndTransform");
    player::MicrophoneInstance* instance = resolve();
    if (!instance) return;
    player::SoundXform x;
    x.volume = truncatedPercent(sndTransform->get_volume());
    x.leftToLeft = truncatedPercent(sndTransform->get_leftToLeft());
    x.rightToLeft = truncatedPercent(sndTransform->get_rightToLeft());
    x.leftToRight = truncatedPercent(sndTransform->get_leftToRight());
    x.rightToRight = truncatedPercent(sndTransform->get_rightToRight());
    instance->setTransform(x);
}

void MicrophoneObject::setSilenceLevel(double silenceLevel, int32_t timeout) {
    if (player::CoreMicrophone* d = device()) d->setSilenceLevel(silenceLevel, timeout);
}

void MicrophoneObject::setUseEchoSuppression(bool useEchoSuppression) {
    if (player::CoreMicrophone* d = device()) d->setUseEchoSuppression(useEchoSuppression, true);
}

void MicrophoneObject::setLoopBack(bool state) {
    player::MicrophoneInstance* instance = resolve();
    if (!instance) return;
    player::ScriptPlayer* target = player::currentScriptPlayer(toplevel());
    if (!target) return;
    micServiceOf(toplevel())->setLoopBack(*instance, target, state);
}

void MicrophoneObject::sampleDataListenersChanged(String* type) {
    if (!type || std::string(UTF8StringCopy(type).c_str()) != "sampleData") return;
    player::MicrophoneInstance* instance = resolve();
    if (!instance) return;
    micServiceOf(toplevel())->setSampleDataListening(this, hasEventListener(type));
    instance->device()->updateCapture(false);
}

void MicrophoneObject::listenerAdded(String* type) {
    EventDispatcherObject::listenerAdded(type);
    sampleDataListenersChanged(type);
}

void MicrophoneObject::listenerRemoved(String* type) {
    EventDispatcherObject::listenerRemoved(type);
    sampleDataListenersChanged(type);
}

// ---- The class

MicrophoneClass::MicrophoneClass(VTable* cvtable)
    : ClassClosure(cvtable, MicrophoneClass::createFor),
      provider_(std::make_unique<MicrophoneProvider>(this)) {
    makePlainPrototype();
}

MicrophoneClass::~MicrophoneClass() = default;

ScriptObject* MicrophoneClass::createFor(ClassClosure* cls) {
    if (!micServiceOf(cls->toplevel())) cls->toplevel()->raiseIllegalOperationError(kFeatureNotAvailable);
    return MicrophoneObject::createFor(cls);
}

MicrophoneObject* MicrophoneClass::getMicrophone(int32_t index) {
    return provider_->getMicrophone(index);
}

MicrophoneObject* MicrophoneClass::getEnhancedMicrophone(int32_t index) {
    return provider_->getEnhancedMicrophone(index);
}

ArrayObject* MicrophoneClass::get_names() {
    // A player without capture devices lists none.
    if (ArrayObject* names = provider_->names()) return names;
    return static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
}

bool MicrophoneClass::get_isSupported() {
    return provider_->isSupported();
}

} // namespace qvmplus
