#include "api/media/SoundHost.h"

#include <map>
#include <mutex>

#include "api/system/SymbolLookup.h"
#include "bytes/ByteOrder.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/TimelineSound.h"
#include "player/display/CharacterRecord.h"
#include "player/media/SoundMix.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

std::mutex& soundHostLock() {
    static std::mutex lock;
    return lock;
}

std::map<CorePlayer*, SoundHost*>& soundHosts() {
    static std::map<CorePlayer*, SoundHost*> hosts;
    return hosts;
}

} // namespace

CriticalSection* SoundHost::soundLock() {
    SoundMix* mix = soundMix();
    return mix ? mix->lock() : nullptr;
}

bool SoundHost::canAccessStage(SecurityContext* caller) {
    SecurityContext* owner = stageOwnerContext();
    return caller == owner || SecurityContext::canAccess(caller, owner, 0);
}

bool SoundHost::embeddedSound(qvmplus::Toplevel* toplevel, qvmplus::Traits* instanceTraits,
                              EmbeddedSound& out) {
    CharacterRecord* record = findSymbolForClass(toplevel, instanceTraits, kSoundChar);
    if (!record) return false;
    // A sound the content file defined: its file parsed the definition and
    // keeps the description; the record's data is the sound data alone.
    if (SoundCharacterData* sound = record->owner ? record->owner->soundOf(record) : nullptr) {
        out.desc = sound->desc;
        out.context = record->owner->securityContext();
        return true;
    }
    if (!record->data || record->dataLength == CharacterRecord::kNoLength) return false;
    if (!soundDescFromDefinition(static_cast<const uint8_t*>(record->data), record->dataLength, out.desc))
        return false;
    out.context = record->owner ? record->owner->securityContext() : nullptr;
    return true;
}

SoundHost* soundHostOf(CorePlayer* player) {
    std::lock_guard<std::mutex> g(soundHostLock());
    auto it = soundHosts().find(player);
    return it == soundHosts().end() ? nullptr : it->second;
}

void setSoundHost(CorePlayer* player, SoundHost* host) {
    std::lock_guard<std::mutex> g(soundHostLock());
    if (host)
        soundHosts()[player] = host;
    else
        soundHosts().erase(player);
}

bool soundDescFromDefinition(const uint8_t* body, int32_t length, SoundDesc& out) {
    if (!body || length < 5) return false;
    out.reset(body[0]);
    out.sampleCount = int32_t(bytes::loadLe32(body + 1));
    const uint8_t* data = body + 5;
    int32_t dataLength = length - 5;
    if (soundformat::codec(out.format) == soundformat::kMp3) {
        if (dataLength < 2) return false;
        out.latency = int16_t(uint16_t(data[0] | data[1] << 8));
        data += 2;
        dataLength -= 2;
    }
    out.data = data;
    out.dataLength = dataLength;
    out.dataOwner = body;
    out.complete = true;
    return true;
}

} // namespace player
