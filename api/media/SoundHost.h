// What the sound natives need of the player they run in: the process's
// mixer and its lock, the player as the mixer sees it, the root content
// version, the event sink, the sound characters linked to classes, the URL
// verdict and the start of URL loads. The player installs one host per
// CorePlayer; tests install fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/media/SoundDesc.h"
#include "player/media/SoundXform.h"

namespace qvmplus {
class SoundObject;
class Toplevel;
class Traits;
} // namespace qvmplus

namespace player {

class CorePlayer;
class CriticalSection;
class MixerPlayer;
class ScriptLoadRequest;
class SecurityContext;
class SoundEventSink;
class SoundMix;

// One URL load of a Sound, started by the host. The loading layer calls the
// sound's stream callbacks (SoundObject::streamOpened and the others) on
// the main thread; the sound cancels the load when it closes or dies.
class SoundStreamLoader {
public:
    virtual ~SoundStreamLoader() = default;
    // After this no callback reaches the sound.
    virtual void cancel() = 0;
    // The sound keeps the loader now: what the load learnt while it started
    // (a check answered at once) reaches it from here on.
    virtual void attached() {}
};

// An embedded sound: the character's description and the security context
// of the content file that holds it.
struct EmbeddedSound {
    SoundDesc desc;
    SecurityContext* context = nullptr;
};

class SoundHost {
public:
    virtual ~SoundHost() = default;

    // Null when there are no platform globals (no sound at all).
    virtual SoundMix* soundMix() = 0;
    virtual MixerPlayer* mixerPlayer() = 0;
    virtual int32_t rootContentVersion() = 0;
    virtual SoundEventSink* soundEvents() = 0;
    // The lock the mixer decodes under: the mixer's, or null without one.
    CriticalSection* soundLock();

    // The sound character linked to the class (or its nearest linked base);
    // false when there is none. The default searches the toplevel's symbol
    // owners.
    virtual bool embeddedSound(qvmplus::Toplevel* toplevel, qvmplus::Traits* instanceTraits,
                               EmbeddedSound& out);
    // 1 when the caller may load the URL as a sound; otherwise the verdict
    // that throwUrlAccessError turns into an error.
    virtual int32_t classifySoundUrl(const std::string& url, SecurityContext* caller) = 0;
    // Queues the load of url, as request (the script's URLRequest, when the
    // stream was one) asks for it; null when the loading layer refuses it.
    virtual std::unique_ptr<SoundStreamLoader> startSoundLoad(qvmplus::SoundObject* sound,
                                                              const std::string& url,
                                                              ScriptLoadRequest* request,
                                                              bool checkPolicyFile) = 0;
    // The security context of a URL a sound loads from (null: the
    // creator's stays).
    virtual SecurityContext* contextForSoundUrl(const std::string& url) {
        (void)url;
        return nullptr;
    }
    // The player is closing: a failed load raises nothing.
    virtual bool closing() { return false; }
    // The player's local-file protection: network content may not be
    // redirected to local files.
    virtual bool localFileProtection() { return true; }

    // ---- The mixer class's state of the player
    // MERGE: the player's host keeps both in the CorePlayer (its sound
    // buffer time; the transform mixerPlayer()->globalSoundTransform()
    // answers) and takes the stage owner from the root content.
    // Replaces the transform the mixer applies to every channel of the
    // player (called under the sound lock).
    virtual void setGlobalSoundTransform(const SoundXform& xform) = 0;
    virtual int32_t soundBufferTime() = 0;
    virtual void setSoundBufferTime(int32_t value) = 0;
    // The security context that owns the stage (the root content's).
    virtual SecurityContext* stageOwnerContext() = 0;
    // Whether content of the caller's context may change the stage owner's
    // sound settings.
    virtual bool canAccessStage(SecurityContext* caller);
};

// The host of the player, or null when none is installed.
SoundHost* soundHostOf(CorePlayer* player);
// Installs (or, with null, removes) the host of the player.
void setSoundHost(CorePlayer* player, SoundHost* host);

// The description of a sound definition's body after its character id: the
// format byte, the 32-bit sample count and the data (MP3 data begins with
// its 16-bit seek-sample count). False when the body is too short.
bool soundDescFromDefinition(const uint8_t* body, int32_t length, SoundDesc& out);

} // namespace player
