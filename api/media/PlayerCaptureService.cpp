#include "api/media/PlayerCaptureService.h"

#include <cstring>

#include "api/media/CameraCodecOutput.h"
#include "api/media/MicrophoneObject.h"
#include "api/media/RawCameraOutput.h"
#include "player/core/EventBuilders.h"
#include "player/core/LiveRegistry.h"
#include "player/core/StageSoundRoute.h"
#include "player/media/MicrophoneManager.h"
#include "player/media/ObjectWeakCell.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundPlayer.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

#include "host/avfoundation/CaptureSession.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/SettingsManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerClock.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"

namespace player {

// A content file's loopback: the microphone's packets played through a
// stream-sound player of its own while the file's slot refers to an
// instance, under the microphone's sound transform. The player plays
// through the player's mixer when it has one (so the loopback is heard
// wherever the mixer's output goes), else through its own output queue.
class PlayerCaptureService::ContentLoopback : public LoopbackTarget {
public:
    explicit ContentLoopback(CorePlayer* player) : player_(player) {}
    ~ContentLoopback() override { ObjectWeakCell::detach(this); }
    ObjectWeakCell** weakCellSlot() override { return &cell_; }
    void playLoopback(StreamMessage* message) override {
        if (!sound_) {
            sound_ = std::make_unique<StreamSoundPlayer>(&SpeakerManager::process(), nullptr);
            // The user's own microphone: a sound of the stage's owner.
            StreamMixerRoute route;
            if (stageSoundRoute(player_, &route)) sound_->playThroughMixer(route);
        }
        // An identity display transform lets the microphone's transform,
        // which the message carries, apply.
        const SoundXform shown;
        sound_->push(*message, &shown);
        StreamMessage::destroy(message);
    }
    void dropLoopbackPlayer() override { sound_.reset(); }
    // Once a frame: the mixer's played blocks go back to the player.
    void tick() {
        if (sound_ && sound_->output()) sound_->output()->settle();
    }

    MicrophoneInstance* source = nullptr;
    void* backSlot = nullptr;

private:
    CorePlayer* player_;
    ObjectWeakCell* cell_ = nullptr;
    std::unique_ptr<StreamSoundPlayer> sound_;
};

namespace {

// The legacy Camera and Microphone rows are filled before any player
// exists (the table is read-only once one does).
[[maybe_unused]] const bool kCaptureRowsFilled =
    registerLegacyCameraNatives() && registerLegacyMicrophoneNatives();

} // namespace

PlayerCaptureService::PlayerCaptureService(CorePlayer* player)
    : player_(player), cameras_(&devices_),
      list_(std::make_unique<LegacyCameraList>(player->legacy(), *this)),
      microphoneManager_(new IOSMicrophoneManager),
      microphones_(std::make_unique<MicrophoneList>(this, microphoneManager_)) {
    setLegacyCameraHost(&player->legacy(), this);
    setLegacyMicrophoneHost(&player->legacy(), this);
    // Echo suppression hears what the player plays: its mixer while the
    // mixer's device is open, and every stream-sound player.
    microphoneManager_->setEchoSources([player] { return player->sounds().soundMix(); },
                                       &SpeakerManager::process());
    // The stage's host view stands upright here: a back camera's rows are
    // turned so that the buffers hold the picture bottom-up.
    cameras_.setViewOrientation([] { return 1; });
    LiveRegistry<PlayerCaptureService>::add(this);
}

PlayerCaptureService::~PlayerCaptureService() {
    shutdown();
    LiveRegistry<PlayerCaptureService>::remove(this);
}

bool PlayerCaptureService::isLive(const PlayerCaptureService* service) {
    return LiveRegistry<PlayerCaptureService>::contains(service);
}

PlayerCaptureService* PlayerCaptureService::install(CorePlayer* player) {
    auto service = std::make_unique<PlayerCaptureService>(player);
    PlayerCaptureService* raw = service.get();
    player->services().set(PlayerServiceSlot::cameraManager, std::move(service));
    return raw;
}

PlayerCaptureService* PlayerCaptureService::of(CorePlayer* player) {
    return player
               ? dynamic_cast<PlayerCaptureService*>(player->services().get(PlayerServiceSlot::cameraManager))
               : nullptr;
}

bool PlayerCaptureService::isCaptureMuted(CorePlayer* player, const SecurityContext* context) {
    if (!context) return true;
    if (const SandboxDomain* domain = context->domain())
        if (domain->sandboxType == kSandboxApplication || domain->sandboxType == kSandboxRuntime)
            return false;
    if (!player || !player->globals()) return true;
    const std::string name = SettingsManager::domainNameOf(context);
    for (const DomainListNode* n = player->globals()->settings.captureAllowedDomains.head(); n; n = n->next)
        if (n->text.c_str() && name == n->text.c_str()) return false;
    return true;
}

bool PlayerCaptureService::captureMuted(const SecurityContext* context) {
    return isCaptureMuted(player_, context);
}

std::string PlayerCaptureService::defaultCameraSetting() {
    SettingsManager* settings = player_->settings().manager();
    return settings ? settings->getStringSetting("defaultcamera") : std::string();
}

void PlayerCaptureService::setDefaultCameraSetting(const std::string& name) {
    if (SettingsManager* settings = player_->settings().manager())
        settings->setValueSetting("defaultcamera", ScriptAtom::fromCString(name.c_str(), &player_->legacy(),
                                                                           player_->rootContentVersion()));
}

double PlayerCaptureService::playerTimeMs() {
    return double(getTimerMs());
}

std::unique_ptr<CameraEncoder> PlayerCaptureService::makeCodecOutput(uint8_t codecId) {
    if (codecId != 2) return nullptr;
    CTGlobals* globals = player_ ? player_->globals() : nullptr;
    return std::make_unique<CameraCodecOutput>([this] { return playerTimeMs(); },
                                               globals ? globals->creationLock : nullptr);
}

std::unique_ptr<NodePictureFeed> PlayerCaptureService::feedNode(LegacyCamera* camera, SObject* node) {
    if (!camera || !node) return nullptr;
    return std::make_unique<RawCameraOutput>(camera, node);
}

void PlayerCaptureService::rescan() {
    PlatformCamera* removed = nullptr;
    cameras_.rescan(&removed);
    while (removed) {
        PlatformCamera* next = removed->next;
        bool used = false;
        for (LegacyCamera* c = list_ ? list_->head() : nullptr; c && !used; c = c->next)
            used = &c->camera() == removed->core();
        if (used)
            cameras_.appendDetached(removed);
        else
            delete removed;
        removed = next;
    }
}

void PlayerCaptureService::tick() {
    if (microphones_) microphones_->tick();
    for (auto& [content, loopback] : loopbacks_) loopback->tick();
    if (!list_ || !list_->head()) return;
    // The stand-in's devices give up their next picture once a frame.
    for (hostav::CaptureSession* session : hostav::CaptureSession::running()) {
        if (!session->captureFrame()) continue;
        if (!session->outputs().empty() && session->outputs().front()->queue())
            session->outputs().front()->queue()->drain();
    }
    list_->pumpAll();
}

void PlayerCaptureService::pause(bool paused) {
    if (paused && list_) list_->releaseDevices();
}

void PlayerCaptureService::shutdown() {
    if (list_) list_->destroyAll();
    list_.reset();
    for (auto& [content, loopback] : loopbacks_)
        if (loopback->source) loopback->source->removeTarget(loopback.get());
    loopbacks_.clear();
    if (microphones_) microphones_->clear();
    microphones_.reset();
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        entries_.clear();
    }
    if (microphoneManager_) microphoneManager_->release();
    microphoneManager_ = nullptr;
    setLegacyCameraHost(&player_->legacy(), nullptr);
    setLegacyMicrophoneHost(&player_->legacy(), nullptr);
}

// ---- Microphones

void PlayerCaptureService::setMicrophoneObject(MicrophoneInstance& instance,
                                               qvmplus::MicrophoneObject* object,
                                               const SecurityContext* caller) {
    const bool muted = isCaptureMuted(player_, caller);
    std::lock_guard<std::mutex> hold(entriesLock_);
    MicrophoneEntry& entry = entries_[&instance];
    entry.object = object;
    entry.muted = muted;
    entry.sampleData = false;
}

qvmplus::MicrophoneObject* PlayerCaptureService::microphoneObjectOf(const MicrophoneInstance& instance) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    const auto found = entries_.find(&instance);
    return found == entries_.end() ? nullptr : found->second.object;
}

void PlayerCaptureService::forgetMicrophoneObject(qvmplus::MicrophoneObject* object) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    for (auto& [instance, entry] : entries_)
        if (entry.object == object) {
            entry.object = nullptr;
            entry.sampleData = false;
        }
}

void PlayerCaptureService::setSampleDataListening(qvmplus::MicrophoneObject* object, bool listening) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    for (auto& [instance, entry] : entries_)
        if (entry.object == object) entry.sampleData = listening;
}

qvmplus::MicrophoneObject* PlayerCaptureService::scriptObjectOf(const MicrophoneInstance& instance) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto it = entries_.find(&instance);
    return it == entries_.end() ? nullptr : it->second.object;
}

void PlayerCaptureService::setLoopBack(MicrophoneInstance& instance, ScriptPlayer* content, bool on) {
    std::unique_ptr<ContentLoopback>& loopback = loopbacks_[content];
    if (!loopback) loopback = std::make_unique<ContentLoopback>(player_);
    if (on) {
        if (loopback->source == &instance) return;
        if (loopback->source) loopback->source->removeTarget(loopback.get());
        loopback->source = &instance;
        instance.addTarget(loopback.get(), &loopback->backSlot);
        return;
    }
    MicrophoneInstance* source = loopback->source;
    loopback->source = nullptr;
    if (source) source->removeTarget(loopback.get());
}

ASyncManager& PlayerCaptureService::microphoneAsyncManager() {
    return player_->async().asyncManager();
}

ASyncPlayer* PlayerCaptureService::microphoneAsyncPlayer() {
    return &player_->async();
}

bool PlayerCaptureService::microphoneMuted(const MicrophoneInstance& instance) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto it = entries_.find(&instance);
    return it == entries_.end() || it->second.muted;
}

bool PlayerCaptureService::hasMicrophoneScriptObject(const MicrophoneInstance& instance) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto it = entries_.find(&instance);
    return it != entries_.end() && it->second.object;
}

bool PlayerCaptureService::hasSampleDataListener(const MicrophoneInstance& instance) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto it = entries_.find(&instance);
    return it != entries_.end() && it->second.object && it->second.sampleData;
}

void PlayerCaptureService::dispatchActivity(MicrophoneInstance& instance, bool activating) {
    if (qvmplus::MicrophoneObject* object = scriptObjectOf(instance))
        qvmplus::dispatchActivityEvent(object, object->core()->internFromUTF8("activity", 8), false, false,
                                       activating);
}

void PlayerCaptureService::dispatchSampleData(MicrophoneInstance& instance, int position,
                                              const std::vector<float>& data) {
    qvmplus::MicrophoneObject* object = scriptObjectOf(instance);
    if (!object) return;
    qvmplus::ByteArrayObject* bytes = object->sampleDataBytes();
    qvmplus::ByteArray& array = bytes->byteArray();
    array.setLength(0, false);
    array.setPosition(0);
    for (float f : data) array.writeFloat(f);
    array.setPosition(0);
    qvmplus::dispatchSampleDataEvent(object, object->core()->internFromUTF8("sampleData", 10), false, false,
                                     double(position), bytes);
}

bool PlayerCaptureService::mayAccessMicrophone(const MicrophoneInstance& instance) {
    return player_->legacy().canScriptAccess(static_cast<const ScriptObject*>(instance.legacyObject()));
}

int PlayerCaptureService::gainSetting() {
    SettingsManager* settings = player_->settings().manager();
    return settings ? settings->getIntSetting("gain") : 50;
}

bool PlayerCaptureService::echoSuppressionSetting() {
    SettingsManager* settings = player_->settings().manager();
    return settings ? settings->getBoolSetting("echosuppression") : false;
}

std::string PlayerCaptureService::defaultMicrophoneSetting() {
    SettingsManager* settings = player_->settings().manager();
    return settings ? settings->getStringSetting("defaultmicrophone") : std::string();
}

void PlayerCaptureService::dispatchMicrophoneError(MicrophoneInstance& instance, const char* text,
                                                   int32_t id) {
    qvmplus::MicrophoneObject* object = scriptObjectOf(instance);
    if (!object) return;
    qvmplus::QvmCore* core = object->core();
    qvmplus::dispatchErrorEvent(object, core->internFromUTF8("error", 5), false, false,
                                core->internFromUTF8(text, int32_t(std::strlen(text))), id);
}

} // namespace player
