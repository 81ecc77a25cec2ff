// The legacy Sound natives (class id 500): the volume, pan and channel
// transform of a clip's sounds (or of the whole player's), library sounds
// attached by their linkage names, started and stopped, their duration and
// position, and the ID3 tags of MP3 sounds as an object. A Sound object has
// native kind 9 and a LegacySound record as its native data.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/media/LegacySoundNatives.h"
#include "api/media/SoundHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/TimelineSound.h"
#include "player/core/CorePlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/legacy/Id3Reader.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/MixerHost.h"
#include "player/media/SoundDesc.h"
#include "player/media/SoundMix.h"
#include "player/media/SoundXform.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

constexpr uint32_t kSoundClass = 500;
constexpr uintptr_t kConstructor = 17;

enum SoundMethod : uintptr_t {
    kGetPan = 0,
    kGetTransform = 1,
    kGetVolume = 2,
    kSetPan = 3,
    kSetTransform = 4,
    kSetVolume = 5,
    kStop = 6,
    kAttach = 7,
    kStart = 8,
    kDuration = 9,
    kPosition = 11,
    kLoad = 13,
    kBytesLoaded = 14,
    kBytesTotal = 15,
    kInaccessible = 16,
    kGetCheckPolicy = 18,
    kSetCheckPolicy = 19,
    kId3 = 32,
};

struct LegacySound {
    // The clip whose sounds this object controls (empty: the whole movie).
    std::string target;
    // The character id of the attached library sound; -1 none.
    int32_t soundId = -1;
    bool checkPolicyFile = false;
};

LegacySound* recordOf(ScriptObject* object) {
    return object && object->kind() == kSoundKind ? reinterpret_cast<LegacySound*>(object->nativeData())
                                                  : nullptr;
}

void releaseLegacySound(ScriptObject* object, uintptr_t data) {
    (void)object;
    delete reinterpret_cast<LegacySound*>(data);
}

// Whose transform the sound reads and writes: its target clip's, or the
// player's global one (the root content's).
struct Owner {
    ScriptThread* timeline = nullptr;
    SecurityContext* context = nullptr;
};

bool findOwner(CorePlayer& player, LegacyNativeCall& call, const LegacySound& sound, Owner* owner) {
    if (!sound.target.empty()) {
        owner->timeline = player.resolveTargetChecked(call.caller, sound.target.c_str(), 0,
                                                      player.currentSecurityContext());
        if (!owner->timeline) return false;
        owner->context = owner->timeline->owner() ? owner->timeline->owner()->securityContext() : nullptr;
        return true;
    }
    ScriptPlayer* root = player.rootPlayer();
    owner->context = root ? root->securityContext() : nullptr;
    return true;
}

SoundXform transformOf(CorePlayer& player, const Owner& owner) {
    if (owner.timeline) {
        const TimelineSound* record = owner.timeline->existingSoundInfo();
        return record ? record->transform : SoundXform{};
    }
    MixerPlayer* mixer = player.mixerPlayer();
    return mixer ? mixer->globalSoundTransform() : SoundXform{};
}

void storeTransform(CorePlayer& player, const Owner& owner, const SoundXform& transform) {
    if (owner.timeline) {
        if (TimelineSound* record = owner.timeline->soundInfo()) record->transform = transform;
        return;
    }
    if (SoundHost* host = soundHostOf(&player)) host->setGlobalSoundTransform(transform);
}

// The timeline sounds of this object start on: the target's, else the
// root content's.
ScriptThread* startTimeline(CorePlayer& player, const Owner& owner) {
    if (owner.timeline) return owner.timeline;
    ScriptPlayer* root = player.rootPlayer();
    return root ? root->rootTimeline() : nullptr;
}

CharacterRecord* soundCharacter(CorePlayer& player, const Owner& owner, int32_t id) {
    ScriptThread* timeline = startTimeline(player, owner);
    ScriptPlayer* file = timeline ? timeline->owner() : nullptr;
    CharacterRecord* character = file && id >= 0 ? file->findCharacter(uint16_t(id)) : nullptr;
    return character && character->kind == kSoundChar ? character : nullptr;
}

const SoundDesc* descOf(CorePlayer& player, CharacterRecord* character) {
    ScriptPlayer* definer = character ? character->owner : nullptr;
    if (!definer) definer = player.rootPlayer();
    const SoundCharacterData* data = definer ? definer->soundOf(character) : nullptr;
    return data ? &data->desc : nullptr;
}

void setNumber(CorePlayer& player, ScriptObject* object, const char* name, double value) {
    object->setVariable(player.nameToAtom(name), ScriptAtom::fromNumber(value, player.collector()));
}

void setText(CorePlayer& player, ScriptObject* object, const char* name, const std::string& text) {
    object->setVariable(player.nameToAtom(name),
                        ScriptAtom::fromCString(text.c_str(), &player, player.rootContentVersion()));
}

// One field of a version 1 tag: cut at its first NUL, trailing space gone.
std::string tagField(const uint8_t* tag, int32_t from, int32_t to) {
    std::string text(reinterpret_cast<const char*>(tag + from), size_t(to - from + 1));
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    Id3Reader::trimTrailingSpace(text);
    return text;
}

ScriptObject* newPlainObject(CorePlayer& player, ScriptAtom* holder) {
    ScriptAtom::assign(holder, ScriptAtom::newObject(&player));
    ScriptObject* object = holder->asObject();
    if (object) player.setClassPrototype(object, "Object", false);
    return object;
}

// The ID3 object of an MP3 library sound: its version 1 tag (the last 128
// bytes, when they begin "TAG") and the text frames of its version 2 tag;
// an MP3 without either gives an empty object, any other sound nothing.
void id3Object(CorePlayer& player, LegacyNativeCall& call, const Owner& owner, const LegacySound& sound) {
    CharacterRecord* character = soundCharacter(player, owner, sound.soundId);
    const SoundDesc* desc = descOf(player, character);
    if (!desc || soundformat::codec(desc->format) != soundformat::kMp3) return;
    const uint8_t* data = desc->data;
    const int32_t length = data ? desc->dataLength : 0;
    ScriptObject* tags = newPlainObject(player, &call.result);
    if (!tags) return;
    if (length >= 128 && std::memcmp(data + length - 128, "TAG", 3) == 0) {
        const uint8_t* tag = data + length - 128;
        setText(player, tags, "songname", tagField(tag, 3, 32));
        setText(player, tags, "artist", tagField(tag, 33, 62));
        setText(player, tags, "album", tagField(tag, 63, 92));
        setText(player, tags, "year", tagField(tag, 93, 96));
        if (tag[125] != 0) {
            setText(player, tags, "comment", tagField(tag, 97, 126));
        } else {
            setText(player, tags, "comment", tagField(tag, 97, 124));
            setText(player, tags, "track", std::to_string(tag[126]));
        }
        setText(player, tags, "genre", std::to_string(tag[127]));
    }
    if (length <= 127) return;
    Id3Reader reader;
    if (reader.parseHeader(data, length) <= 0 || reader.version() <= 2) return;
    static const struct {
        const char* frame;
        const char* name;
    } kNamed[] = {{"TALB", "album"},    {"TCON", "genre"}, {"TPE1", "artist"},
                  {"TIT2", "songname"}, {"TYER", "year"},  {"TRCK", "track"}};
    std::string id, value;
    while (reader.nextTextFrame(id, value)) {
        if (id == "COMM") {
            // Comments are listed under their frame id, the last one is "comment".
            setText(player, tags, "comment", value);
            ScriptVariable* slot = tags->findVariableNamed("COMM");
            ScriptObject* list = slot ? slot->value.unboxed().asObject() : nullptr;
            if (!list || list->kind() != kArrayKind) {
                RCScriptAtom made(ScriptAtom::newArray(&player));
                list = made.get().asObject();
                if (!list) continue;
                tags->setVariable(player.nameToAtom("COMM"), made.get());
            }
            list->setElement(list->arrayLength(),
                             ScriptAtom::fromCString(value.c_str(), &player, player.rootContentVersion()));
            continue;
        }
        setText(player, tags, id.c_str(), value);
        for (const auto& named : kNamed)
            if (id == named.frame) setText(player, tags, named.name, value);
    }
}

void installProperties(ScriptObject* self) {
    const int32_t row = findLegacyNativeRow(kSoundClass);
    if (row < 0) return;
    ScriptObject* prototype = self->getProtoObject();
    if (!prototype || (prototype->flags() & kObjectNativeProperties)) return;
    // "id3" is read-only; duration and position keep setters that do nothing.
    prototype->addNativeFunction("id3", legacyNativeEntry(row), kId3, kId3 + 1, 0);
    self->addNativeProperties("duration\0position\0", legacyNativeEntry(row), kDuration);
}

void stopSounds(CorePlayer& player, LegacyNativeCall& call, const Owner& owner) {
    SoundMix* mix = player.soundMix();
    if (!mix) return;
    const bool named = call.argumentCount >= 1;
    const std::string name = named ? player.atomToText(call.argument(0)) : std::string();
    if (owner.timeline) {
        TimelineSound* record = owner.timeline->soundInfo();
        if (!record) return;
        if (!named) owner.timeline->stopStreamSound();
        mix->stopStartedBy(record, named ? name.c_str() : nullptr);
        return;
    }
    if (named) {
        // The root content's sounds of that linkage name only.
        ScriptPlayer* root = player.rootPlayer();
        ScriptThread* timeline = root ? root->rootTimeline() : nullptr;
        if (TimelineSound* record = timeline ? timeline->soundInfo() : nullptr)
            mix->stopStartedBy(record, name.c_str());
        return;
    }
    mix->stopAccessible(player.currentSecurityContext(), player.mixerPlayer());
}

void constructSound(CorePlayer& player, LegacyNativeCall& call, ScriptObject* self) {
    auto* sound = new LegacySound();
    if (call.argumentCount >= 1) {
        const ScriptAtom target = call.argument(0).unboxed();
        if (!target.isNull() && !target.isUndefined()) sound->target = player.atomToText(target);
    }
    if (LegacySound* old = recordOf(self)) releaseLegacySound(self, reinterpret_cast<uintptr_t>(old));
    self->setNativeData(reinterpret_cast<uintptr_t>(sound));
    self->setNativeFinalizer(releaseLegacySound);
    self->setKind(kSoundKind);
}

void soundNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = dynamic_cast<CorePlayer*>(&base);
    ScriptObject* self = base.atomToObject(call.thisAtom);
    if (!player || !self) return;
    const uintptr_t index = call.nativeData;
    if (index == kConstructor) {
        if (call.construct) constructSound(*player, call, self);
        return;
    }
    LegacySound* sound = recordOf(self);
    if (!sound) return;
    Owner owner;
    // A target that no longer resolves answers nothing at all.
    if (!findOwner(*player, call, *sound, &owner)) return;
    // Changes need the right to script the content whose sound they change.
    if (index >= kSetPan && index <= kStop &&
        !SecurityContext::canAccess(const_cast<SecurityContext*>(player->currentSecurityContext()),
                                    owner.context, 0)) {
        player->debuggerTraceLine("*** Security Sandbox Violation *** A Sound may not change the sound of "
                                  "content it may not script.");
        return;
    }
    const int32_t argc = call.argumentCount;
    SoundXform x = transformOf(*player, owner);
    switch (index) {
    case kGetPan: {
        const int32_t pan = x.leftToLeft == 100 ? (x.rightToRight == 100 ? 0 : std::abs(x.rightToRight) - 100)
                                                : 100 - std::abs(x.leftToLeft);
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(pan, player->collector()));
        return;
    }
    case kGetTransform: {
        ScriptObject* made = newPlainObject(*player, &call.result);
        if (!made) return;
        setNumber(*player, made, "ll", x.leftToLeft);
        setNumber(*player, made, "lr", x.leftToRight);
        setNumber(*player, made, "rr", x.rightToRight);
        setNumber(*player, made, "rl", x.rightToLeft);
        return;
    }
    case kGetVolume:
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(x.volume, player->collector()));
        return;
    case kSetPan: {
        const int32_t p = argc >= 1 ? player->atomToInt32(call.argument(0)) : 0;
        x.leftToLeft = 100;
        x.leftToRight = x.rightToLeft = 0;
        x.rightToRight = 100;
        if (p > 0) x.leftToLeft = 100 - p;
        if (p < 0) x.rightToRight = 100 + p;
        storeTransform(*player, owner, x);
        return;
    }
    case kSetTransform: {
        ScriptObject* given = argc >= 1 ? call.argument(0).unboxed().asObject() : nullptr;
        if (!given) return;
        const struct {
            const char* name;
            int* value;
        } kFields[] = {
            {"ll", &x.leftToLeft}, {"lr", &x.leftToRight}, {"rr", &x.rightToRight}, {"rl", &x.rightToLeft}};
        for (const auto& field : kFields)
            if (ScriptVariable* slot = given->findVariableNamed(field.name))
                *field.value = player->atomToInt32(slot->value);
        storeTransform(*player, owner, x);
        return;
    }
    case kSetVolume:
        x.volume = argc >= 1 ? player->atomToInt32(call.argument(0)) : 0;
        storeTransform(*player, owner, x);
        return;
    case kStop:
        stopSounds(*player, call, owner);
        return;
    case kAttach: {
        if (argc < 1) return;
        const std::string name = player->atomToText(call.argument(0));
        ScriptThread* timeline = startTimeline(*player, owner);
        CharacterRecord* character = timeline ? timeline->findExport(name.c_str()) : nullptr;
        if (!character || character->kind != kSoundChar) return;
        sound->soundId = character->id;
        installProperties(self);
        return;
    }
    case kStart: {
        ScriptThread* timeline = startTimeline(*player, owner);
        if (sound->soundId == -1 || !timeline) return;
        const double offset = argc >= 1 ? player->atomToNumber(call.argument(0), false) : 0;
        const int32_t loops = argc >= 2 ? player->atomToInt32(call.argument(1)) : 0;
        timeline->startSound(nullptr, self, sound->soundId, std::isnan(offset) ? 0 : offset, loops);
        return;
    }
    case kDuration: {
        const SoundDesc* desc = descOf(*player, soundCharacter(*player, owner, sound->soundId));
        if (sound->soundId == -1 || !desc) return;
        const int32_t shift = 3 - ((desc->format & soundformat::kRateMask) >> 2);
        const double ms = double(desc->sampleCount) * double(1 << shift) * 1000.0 / 44100.0 + 0.5;
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(int32_t(ms), player->collector()));
        return;
    }
    case kPosition: {
        if (!soundCharacter(*player, owner, sound->soundId)) return;
        // The counter follows the playing sound, and keeps where it stopped.
        if (SoundMix* mix = player->soundMix())
            if (const int played = mix->legacyPosition(self); played >= 0)
                self->setSoundPosition(uint32_t(played));
        const double counter = self->nativeBlock() ? self->nativeBlock()->soundPosition : 0;
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(int32_t(counter / 44100.0 * 1000.0 + 0.5),
                                                             player->collector()));
        return;
    }
    case kLoad: {
        if (argc < 1) return;
        sound->soundId = 1;
        installProperties(self);
        // This player loads no sounds from URLs (nor does its current
        // machine's Sound): a load, refused to the caller or not, ends at
        // once with onLoad(false) rather than leaving the script waiting.
        QuillonStack& stack = player->operandStack();
        const size_t depth = stack.size();
        stack.push(ScriptAtom::fromBool(false));
        if (player->callMethodByName(self, call.caller, "onLoad", 1)) player->runPendingActions();
        while (stack.size() > depth) stack.pop();
        return;
    }
    case kInaccessible: {
        SoundMix* mix = player->soundMix();
        ScriptAtom::setBool(&call.result, mix && mix->areSoundsInaccessible(player->currentSecurityContext(),
                                                                            player->mixerPlayer()));
        return;
    }
    case kGetCheckPolicy:
        ScriptAtom::setBool(&call.result, sound->checkPolicyFile);
        return;
    case kSetCheckPolicy:
        if (argc >= 1) sound->checkPolicyFile = player->atomToBoolean(call.argument(0));
        return;
    case kId3:
        if (sound->soundId != 0) id3Object(*player, call, owner, *sound);
        return;
    default:
        return;
    }
}

} // namespace

bool legacySoundNativesRegistered() {
    return registerLegacyNativeHandler(kSoundClass, soundNatives);
}

} // namespace player
