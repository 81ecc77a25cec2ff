#include "api/media/SoundMixerClass.h"

#include <array>
#include <optional>
#include <vector>

#include "api/media/SoundHost.h"
#include "api/media/SoundSpectrum.h"
#include "api/media/SoundTransformObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/core/PlayerContentHost.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kStageOwnerError = 2070;
// The player's API level (an application descriptor's) from which
// "ambient" is a mode.
constexpr int32_t kApiLevelWithAmbient = 23;
constexpr const char* kPlaybackModeNames[] = {"media", "voice", "ambient"};

// Holds the mixer's lock when there is one.
class MixerLockScope {
public:
    explicit MixerLockScope(player::SoundMix* mix) {
        if (player::CriticalSection* lock = mix ? mix->lock() : nullptr) guard_.emplace(lock);
    }

private:
    std::optional<player::CriticalSectionGuard> guard_;
};

String* mixerText(Toplevel* toplevel, const std::string& s) {
    return toplevel->core()->internFromUTF8(s.data(), int32_t(s.size()));
}

} // namespace

SoundMixerClass::SoundMixerClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

player::SoundHost* SoundMixerClass::host() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel()->core());
    return core ? player::soundHostOf(core->player()) : nullptr;
}

void SoundMixerClass::requireStageAccess(player::SoundHost* host) {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    if (!host || host->canAccessStage(caller)) return;
    player::SecurityContext* owner = host->stageOwnerContext();
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kStageOwnerError,
                                  mixerText(toplevel(), caller->urlText()),
                                  mixerText(toplevel(), owner ? owner->urlText() : std::string()));
}

SoundTransformObject* SoundMixerClass::get_soundTransform() {
    player::SoundHost* h = host();
    player::MixerPlayer* p = h ? h->mixerPlayer() : nullptr;
    return soundTransformFromXform(toplevel(), p ? p->globalSoundTransform() : player::SoundXform{});
}

void SoundMixerClass::set_soundTransform(SoundTransformObject* sndTransform) {
    player::checkNullArgument(toplevel(), sndTransform, "sndTransform");
    player::SoundHost* h = host();
    requireStageAccess(h);
    if (!h) return;
    const player::SoundXform xform = soundXformFromTransform(sndTransform);
    player::SoundMix* mix = h->soundMix();
    // The audio thread mixes with the transforms: it sees the old or the
    // new values, never half of each.
    MixerLockScope lock(mix);
    h->setGlobalSoundTransform(xform);
    if (!mix) return;
    player::MixerPlayer* p = h->mixerPlayer();
    for (player::MixerChannel* c = mix->firstChannel(); c; c = c->next)
        if (c->player == p) mix->publishTransform(c);
}

void SoundMixerClass::stopAll() {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::SoundHost* h = host();
    if (player::SoundMix* mix = h ? h->soundMix() : nullptr) mix->stopAccessible(caller, h->mixerPlayer());
}

int32_t SoundMixerClass::get_bufferTime() {
    player::SoundHost* h = host();
    return h ? h->soundBufferTime() : 0;
}

void SoundMixerClass::set_bufferTime(int32_t value) {
    player::checkNonNegativeArgument(toplevel(), value, "bufferTime");
    player::SoundHost* h = host();
    requireStageAccess(h);
    if (h) h->setSoundBufferTime(value);
}

bool SoundMixerClass::areSoundsInaccessible() {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::SoundHost* h = host();
    player::SoundMix* mix = h ? h->soundMix() : nullptr;
    return mix && mix->areSoundsInaccessible(caller, h->mixerPlayer());
}

String* SoundMixerClass::get_audioPlaybackMode() {
    player::SoundHost* h = host();
    player::SoundMix* mix = h ? h->soundMix() : nullptr;
    const int mode = mix ? mix->audioPlaybackMode() : 0;
    if (mode < 0 || mode > 2) return nullptr;
    return toplevel()->core()->internStaticLatin1(kPlaybackModeNames[mode]);
}

void SoundMixerClass::set_audioPlaybackMode(String* mode) {
    player::checkNullArgument(toplevel(), mode, "audioPlaybackMode");
    const std::string name = UTF8StringCopy(mode).c_str();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel()->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    int value = -1;
    if (name == "media")
        value = 0;
    else if (name == "voice")
        value = 1;
    else if (name == "ambient" && player && contentHostOf(*player).apiLevel() >= kApiLevelWithAmbient)
        value = 2;
    if (value < 0) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    player::SoundHost* h = host();
    player::SoundMix* mix = h ? h->soundMix() : nullptr;
    if (!mix) return;
    mix->setAudioPlaybackMode(value);
    mix->applyStreamPlaybackMode(player::currentScriptPlayer(toplevel()), value);
}

bool SoundMixerClass::get_useSpeakerphoneForVoice() {
    player::SoundHost* h = host();
    player::SoundMix* mix = h ? h->soundMix() : nullptr;
    return mix && mix->speakerphoneForVoice();
}

void SoundMixerClass::set_useSpeakerphoneForVoice(bool value) {
    player::SoundHost* h = host();
    if (player::SoundMix* mix = h ? h->soundMix() : nullptr) mix->setSpeakerphoneForVoice(value);
}

namespace {

// Whether the caller may read a mixed source's samples: a mode decided for
// the source (a stream's server, a policy check) is the verdict whatever
// the domains; other sources go by their context.
int32_t sampleAccessVerdict(player::SecurityContext* caller, player::SecurityContext* source, int mode) {
    if (mode != player::MixerChannel::kSampleAccessByContext) return mode;
    return player::SecurityContext::accessResultTo(caller, source);
}

} // namespace

void SoundMixerClass::computeSpectrum(ByteArrayObject* outputArray, bool FFTMode, int32_t stretchFactor) {
    Toplevel* t = toplevel();
    player::checkNullArgument(t, outputArray, "sound");
    player::checkNonNegativeArgument(t, stretchFactor, "stretchFactor");
    player::SecurityContext* caller = player::currentSecurityContext(t);
    player::SoundHost* h = host();
    player::SoundMix* mix = h ? h->soundMix() : nullptr;
    // One consistent copy of the capture: the audio thread writes it under
    // the same lock on every mix.
    std::vector<int16_t> samples(2 * player::kSpectrumFrames, 0);
    std::array<const void*, player::SoundMix::kMaxChannels> sources = {};
    std::array<int, player::SoundMix::kMaxChannels> modes = {};
    if (mix) {
        MixerLockScope lock(mix);
        std::copy(mix->spectrumLeft(), mix->spectrumLeft() + player::kSpectrumFrames, samples.begin());
        std::copy(mix->spectrumRight(), mix->spectrumRight() + player::kSpectrumFrames,
                  samples.begin() + player::kSpectrumFrames);
        std::copy(mix->sourceContexts(), mix->sourceContexts() + sources.size(), sources.begin());
        std::copy(mix->sourceAccessModes(), mix->sourceAccessModes() + modes.size(), modes.begin());
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        auto* context =
            const_cast<player::SecurityContext*>(static_cast<const player::SecurityContext*>(sources[i]));
        if (!context || context == caller) continue;
        const int32_t verdict = sampleAccessVerdict(caller, context, modes[i]);
        if (verdict != 1)
            player::throwUrlAccessError(t, verdict, "SoundMixer.computeSpectrum", caller->urlText(),
                                        context->urlText());
    }
    if (!mix) return;
    outputArray->set_length(2048);
    outputArray->set_position(0);
    std::vector<float> values(2 * player::kSpectrumFrames);
    for (size_t i = 0; i < values.size(); ++i) values[i] = samples[i] / 32768.0f;
    std::vector<float> scratch(FFTMode ? 2 * player::kSpectrumFftPoints : 0);
    std::vector<float> out(2 * player::kSpectrumValuesPerSide);
    player::computeSpectrumValues(values.data(), values.data() + player::kSpectrumFrames, FFTMode,
                                  stretchFactor, scratch.data(), out.data());
    for (float v : out) outputArray->writeFloat(v);
    outputArray->set_position(0);
}

} // namespace qvmplus
