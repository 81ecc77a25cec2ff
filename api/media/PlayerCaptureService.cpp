#include "api/media/PlayerCaptureService.h"

#include <cstring>

#include "platform/host/avfoundation/CaptureSession.h"
#include "player/core/CorePlayer.h"
#include "player/core/SettingsManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerClock.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"

namespace player {

PlayerCaptureService::PlayerCaptureService(CorePlayer* player)
    : player_(player), cameras_(&devices_), list_(std::make_unique<LegacyCameraList>(*player, *this)) {
    setLegacyCameraHost(player, this);
    // The stage's host view stands upright here: a back camera's rows are
    // turned so that the buffers hold the picture bottom-up.
    cameras_.setViewOrientation([] { return 1; });
}

PlayerCaptureService::~PlayerCaptureService() {
    shutdown();
}

PlayerCaptureService* PlayerCaptureService::install(CorePlayer* player) {
    registerLegacyCameraNatives();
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
    SettingsManager* settings = player_->settings();
    return settings ? settings->getStringSetting("defaultcamera") : std::string();
}

void PlayerCaptureService::setDefaultCameraSetting(const std::string& name) {
    if (SettingsManager* settings = player_->settings())
        settings->setValueSetting(
            "defaultcamera", ScriptAtom::fromCString(name.c_str(), player_, player_->rootContentVersion()));
}

double PlayerCaptureService::playerTimeMs() {
    return double(getTimerMs());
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
    setLegacyCameraHost(player_, nullptr);
}

} // namespace player
