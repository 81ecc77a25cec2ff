// The legacy Sound natives (class id 500): the volume, pan and channel
// transform of a clip's sounds (or of the whole player's), library sounds
// attached by their linkage names, MP3 sounds loaded from URLs (whole or
// streamed), started and stopped, their duration, position and bytes
// loaded, and the ID3 tags of MP3 sounds as an object. A Sound object has
// native kind 9 and a LegacySound record as its native data.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/media/LegacySoundNatives.h"
#include "api/media/SoundHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/TimelineSound.h"
#include "player/core/CorePlayer.h"
#include "player/core/ObjectSecurityCheck.h"
#include "player/core/SoundLoader.h"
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
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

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

// A version 2 tag gathered while a loaded sound's first bytes arrive.
struct Id3Buffer {
    std::vector<uint8_t> bytes;
    size_t filled = 0;
    bool done = false;
    bool complete() const { return filled == bytes.size(); }
};

struct LegacySound {
    // The clip whose sounds this object controls (empty: the whole movie).
    std::string target;
    // The character id of the attached library sound (1 once a URL load
    // started); -1 none.
    int32_t soundId = -1;
    // The number of the player's loader of the URL; -1 none.
    int32_t loaderId = -1;
    // The tags a loaded sound brought: its version 1 block and its
    // version 2 tag.
    std::unique_ptr<std::array<uint8_t, 128>> id3v1;
    std::unique_ptr<Id3Buffer> id3v2;
    bool checkPolicyFile = false;
};

LegacySound* recordOf(ScriptObject* object) {
    return object && object->kind() == kSoundKind ? reinterpret_cast<LegacySound*>(object->nativeData())
                                                  : nullptr;
}

CorePlayer* corePlayerOf(ScriptObject* object) {
    return object ? PlayerLegacy::playerOf(object->player()) : nullptr;
}

SoundLoader* loaderOf(CorePlayer& player, const LegacySound& sound) {
    return sound.loaderId >= 0 ? player.loading().loads().findSoundLoader(sound.loaderId) : nullptr;
}

void releaseLegacySound(ScriptObject* object, uintptr_t data) {
    auto* sound = reinterpret_cast<LegacySound*>(data);
    // Its loader hears nothing more, and stops with the next frame.
    if (CorePlayer* player = corePlayerOf(object); player && sound && sound->loaderId >= 0)
        player->loading().loads().releaseSoundLoader(sound->loaderId);
    delete sound;
}

// Whose transform the sound reads and writes: its loader's timeline, its
// target clip's, or the player's global one (the root content's).
struct Owner {
    ScriptThread* timeline = nullptr;
    SecurityContext* context = nullptr;
    SoundLoader* loader = nullptr;
};

bool findOwner(CorePlayer& player, LegacyNativeCall& call, const LegacySound& sound, Owner* owner) {
    if (SoundLoader* loader = loaderOf(player, sound); loader && loader->timeline) {
        owner->loader = loader;
        owner->timeline = loader->timeline.get();
        owner->context = loader->file ? loader->file->securityContext() : nullptr;
        return true;
    }
    if (!sound.target.empty()) {
        owner->timeline = player.legacy().resolveTargetChecked(call.caller, sound.target.c_str(), 0,
                                                               player.legacy().currentSecurityContext());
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
    MixerPlayer* mixer = player.sounds().mixerPlayer();
    return mixer ? mixer->globalSoundTransform() : SoundXform{};
}

void storeTransform(CorePlayer& player, const Owner& owner, const SoundXform& transform) {
    if (owner.timeline) {
        if (TimelineSound* record = owner.timeline->soundInfo()) record->transform = transform;
        return;
    }
    if (SoundHost* host = soundHostOf(&player)) host->setGlobalSoundTransform(transform);
}

// The timeline sounds of this object start on: its loader's or the
// target's, else the root content's.
ScriptThread* startTimeline(CorePlayer& player, const Owner& owner) {
    if (owner.timeline) return owner.timeline;
    ScriptPlayer* root = player.rootPlayer();
    return root ? root->rootTimeline() : nullptr;
}

CharacterRecord* soundCharacter(CorePlayer& player, const Owner& owner, int32_t id) {
    ScriptThread* timeline = startTimeline(player, owner);
    ScriptPlayer* file = owner.loader ? owner.loader->file : timeline ? timeline->owner() : nullptr;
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
    object->setVariable(player.legacy().nameToAtom(name),
                        ScriptAtom::fromNumber(value, player.legacy().collector()));
}

void setText(CorePlayer& player, ScriptObject* object, const char* name, const std::string& text) {
    object->setVariable(player.legacy().nameToAtom(name),
                        ScriptAtom::fromCString(text.c_str(), &player.legacy(), player.rootContentVersion()));
}

// One field of a version 1 tag: cut at its first NUL, trailing space gone.
std::string tagField(const uint8_t* tag, int32_t from, int32_t to) {
    std::string text(reinterpret_cast<const char*>(tag + from), size_t(to - from + 1));
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    Id3Reader::trimTrailingSpace(text);
    return text;
}

ScriptObject* newPlainObject(CorePlayer& player, ScriptAtom* holder) {
    ScriptAtom::assign(holder, ScriptAtom::newObject(&player.legacy()));
    ScriptObject* object = holder->asObject();
    if (object) player.legacy().setClassPrototype(object, "Object", false);
    return object;
}

// The ID3 object of an MP3 sound: its version 1 tag (the block a loaded
// sound brought, else the last 128 bytes of the sound when they begin
// "TAG") and the text frames of its version 2 tag (the loaded sound's
// gathered tag, else the sound's own); an MP3 without either gives an empty
// object, any other sound nothing.
void id3Object(CorePlayer& player, LegacyNativeCall& call, const Owner& owner, const LegacySound& sound) {
    CharacterRecord* character = soundCharacter(player, owner, sound.soundId);
    const SoundDesc* desc = descOf(player, character);
    const bool mp3 = desc && soundformat::codec(desc->format) == soundformat::kMp3;
    const uint8_t* data = mp3 ? desc->data : nullptr;
    const int32_t length = data ? desc->dataLength : 0;
    const bool gathered = sound.id3v1 || (sound.id3v2 && sound.id3v2->done);
    if (owner.loader) {
        if (!mp3 && !gathered) return;
        // The tags are the loaded content's: its readers only.
        if (!SecurityContext::canAccess(
                const_cast<SecurityContext*>(player.legacy().currentSecurityContext()), owner.context, 0)) {
            player.tracing().debugger().debuggerTraceLine(
                "*** Security Sandbox Violation *** A Sound may not read the ID3 tags of "
                "a sound loaded from where it may not read.");
            return;
        }
    } else if (!mp3) {
        return;
    }
    ScriptObject* tags = newPlainObject(player, &call.result);
    if (!tags) return;
    const uint8_t* tag = sound.id3v1 ? sound.id3v1->data()
                         : length >= 128 && std::memcmp(data + length - 128, "TAG", 3) == 0
                             ? data + length - 128
                             : nullptr;
    if (tag) {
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
    const uint8_t* v2 = length > 127 ? data : nullptr;
    int32_t v2Length = length;
    if (sound.id3v2 && sound.id3v2->done) {
        v2 = sound.id3v2->bytes.data();
        v2Length = int32_t(sound.id3v2->bytes.size());
    }
    Id3Reader reader;
    if (!v2 || reader.parseHeader(v2, v2Length) <= 0 || reader.version() <= 2) return;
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
                RCScriptAtom made(ScriptAtom::newArray(&player.legacy()));
                list = made.get().asObject();
                if (!list) continue;
                tags->setVariable(player.legacy().nameToAtom("COMM"), made.get());
            }
            list->setElement(list->arrayLength(), ScriptAtom::fromCString(value.c_str(), &player.legacy(),
                                                                          player.rootContentVersion()));
            continue;
        }
        setText(player, tags, id.c_str(), value);
        for (const auto& named : kNamed)
            if (id == named.frame) setText(player, tags, named.name, value);
    }
}

void installProperties(ScriptObject* self);

// Calls the object's handler with one boolean, as a loaded sound's events
// reach script.
void callHandler(CorePlayer& player, ScriptObject* self, const char* name, bool value) {
    QuillonStack& stack = player.legacy().operandStack();
    const size_t depth = stack.size();
    stack.push(ScriptAtom::fromBool(value));
    if (player.legacy().callMethodByName(self, self->displayTimeline(), name, 1))
        player.legacy().runPendingActions();
    while (stack.size() > depth) stack.pop();
}

// The size a version 2 header announces (its end), or -1 without one of
// version 3 or later.
int32_t announcedTagEnd(const uint8_t* data, size_t n) {
    Id3Reader reader;
    const int32_t end = reader.parseHeader(data, int32_t(std::min<size_t>(n, 0x7FFFFFFF)));
    if (end < 0 || data[3] < 3) return -1;
    if (end > 0) return end;
    return 10 + int32_t((uint32_t(data[6] & 0x7F) << 21) | (uint32_t(data[7] & 0x7F) << 14) |
                        (uint32_t(data[8] & 0x7F) << 7) | uint32_t(data[9] & 0x7F));
}

// The tags of a loading sound: the version 2 tag gathered from the first
// bytes (mode 2 a stream's start, 3 the whole file), the version 1 block
// from the last 128 (modes 3 and 4); "onID3" once either became readable.
void collectId3(CorePlayer& player, ScriptObject* self, const uint8_t* data, size_t n, int mode) {
    LegacySound* sound = recordOf(self);
    if (!sound || !data) return;
    const bool wasDone = sound->id3v2 && sound->id3v2->done;
    const bool hadV1 = sound->id3v1 != nullptr;
    if (!wasDone) {
        if (mode == 2 || mode == 3) {
            if (!sound->id3v2 && n >= 10)
                if (const int32_t end = announcedTagEnd(data, n); end >= 10) {
                    sound->id3v2 = std::make_unique<Id3Buffer>();
                    sound->id3v2->bytes.resize(size_t(end));
                }
            if (Id3Buffer* buffer = sound->id3v2.get()) {
                const size_t take = std::min(buffer->bytes.size() - buffer->filled, n);
                std::memcpy(buffer->bytes.data() + buffer->filled, data, take);
                buffer->filled += take;
                // The rest of the tag comes with the next bytes.
                if (!buffer->complete()) return;
            }
        }
    }
    if ((mode == 3 || mode == 4) && n >= 128 && std::memcmp(data + n - 128, "TAG", 3) == 0) {
        if (!sound->id3v1) sound->id3v1 = std::make_unique<std::array<uint8_t, 128>>();
        std::memcpy(sound->id3v1->data(), data + n - 128, 128);
    }
    ScriptObject* prototype = self->getProtoObject();
    if (!prototype || !prototype->findVariableNamed("id3") || sound->soundId == -1) return;
    bool parsed = false;
    int32_t version = 0;
    if (Id3Buffer* buffer = sound->id3v2.get(); buffer && buffer->complete()) {
        Id3Reader reader;
        if (reader.parseHeader(buffer->bytes.data(), int32_t(buffer->bytes.size())) > 0) {
            buffer->done = true;
            parsed = true;
            version = reader.version();
        }
    }
    const bool v1Now = !hadV1 && sound->id3v1;
    if (!((!wasDone && parsed && (version > 2 || v1Now)) || v1Now)) return;
    callHandler(player, self, "onID3", true);
}

class LegacySoundLoads final : public SoundLoadClient {
public:
    void soundTags(CorePlayer& player, ScriptObject* owner, const uint8_t* data, size_t n,
                   int code) override {
        collectId3(player, owner, data, n, code);
    }
    void soundLoaded(CorePlayer& player, ScriptObject* owner, bool success) override {
        callHandler(player, owner, "onLoad", success);
    }
};

LegacySoundLoads gSoundLoads;

// Starts the sound's load of url from its loader; a load that cannot start
// ends at once with onLoad(false).
void startLegacySoundLoad(CorePlayer& player, const std::string& url, ScriptObject* self, bool streamed,
                          SecurityContext* context) {
    LegacySound* sound = recordOf(self);
    if (!sound || sound->loaderId < 0) return;
    if (!player.loading().startSoundLoad(sound->loaderId, url, self, streamed, context, &gSoundLoads))
        callHandler(player, self, "onLoad", false);
}

// A load waiting for the policy check of its URL, for its Sound.
class SoundPolicyCheck : public ObjectSecurityCheck {
public:
    using ObjectSecurityCheck::ObjectSecurityCheck;
    int32_t loaderId = -1;
    bool streamed = false;
};

void soundPolicyChecked(SecurityCheckRequest* request, int result) {
    auto* check = static_cast<SoundPolicyCheck*>(request);
    CorePlayer& player = *check->corePlayer;
    ScriptObject* self = check->object();
    LegacySound* sound = recordOf(self);
    // A later load of the same object took its place.
    if (!sound || sound->loaderId != check->loaderId) return;
    if (result == 1)
        startLegacySoundLoad(player, check->url, self, check->streamed, check->context);
    else
        callHandler(player, self, "onLoad", false);
}

void loadSound(CorePlayer& player, LegacyNativeCall& call, ScriptObject* self, LegacySound& sound) {
    const std::string text = player.legacy().atomToText(call.argument(0));
    const bool streamed = call.argumentCount >= 2 && player.legacy().atomToBoolean(call.argument(1));
    sound.soundId = 1;
    if (sound.loaderId >= 0) player.loading().loads().retireSoundLoader(sound.loaderId);
    sound.id3v1.reset();
    sound.id3v2.reset();
    sound.loaderId = player.loading().loads().nextSoundLoaderNumber();
    installProperties(self);
    auto* caller = const_cast<SecurityContext*>(player.legacy().currentSecurityContext());
    const UrlResolution resolved = player.urlChecks().resolveUrl(text, caller);
    const std::string url = resolved.url().empty() ? text : resolved.url();
    if (!caller || player.urlChecks().classifyUrl(url, caller, PlayerUrlChecks::kUrlKindLoadOther) !=
                       PlayerUrlChecks::kUrlAllowed) {
        callHandler(player, self, "onLoad", false);
        return;
    }
    if (!sound.checkPolicyFile) {
        startLegacySoundLoad(player, url, self, streamed, caller);
        return;
    }
    auto* check = new SoundPolicyCheck(&player.security(), caller, soundPolicyChecked, caller->urlText(), url,
                                       caller->effectiveUrlText(), url, caller->usesCurrentDomain() ? 1 : 2,
                                       false, false);
    check->hold(&player, self, url, caller);
    check->loaderId = sound.loaderId;
    check->streamed = streamed;
    player.urlChecks().checkUrlSecurity(check);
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

// A loaded stream's counter follows what its channel has played, to its
// end; the timeline holds the channel until the stream stops or seeks.
// False for a Sound that plays no loaded stream.
bool followStream(CorePlayer& player, const Owner& owner, ScriptObject* self) {
    if (!owner.loader || !owner.loader->streamed || !owner.timeline) return false;
    const TimelineSound* record = owner.timeline->existingSoundInfo();
    SoundMix* mix = player.sounds().soundMix();
    if (!record || !mix) return true;
    if (const int played = mix->channelPlayed(record->channel); played >= 0)
        self->setSoundPosition(uint32_t(played));
    return true;
}

void stopSounds(CorePlayer& player, LegacyNativeCall& call, const Owner& owner) {
    SoundMix* mix = player.sounds().soundMix();
    if (!mix) return;
    const bool named = call.argumentCount >= 1;
    const std::string name = named ? player.legacy().atomToText(call.argument(0)) : std::string();
    // A loaded stream stops where it is.
    if (owner.loader) owner.timeline->stopPlaying();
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
    mix->stopAccessible(player.legacy().currentSecurityContext(), player.sounds().mixerPlayer());
}

void constructSound(CorePlayer& player, LegacyNativeCall& call, ScriptObject* self) {
    auto* sound = new LegacySound();
    if (call.argumentCount >= 1) {
        const ScriptAtom target = call.argument(0).unboxed();
        if (!target.isNull() && !target.isUndefined()) sound->target = player.legacy().atomToText(target);
    }
    if (LegacySound* old = recordOf(self)) releaseLegacySound(self, reinterpret_cast<uintptr_t>(old));
    self->setNativeData(reinterpret_cast<uintptr_t>(sound));
    self->setNativeFinalizer(releaseLegacySound);
    self->setKind(kSoundKind);
}

void soundNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&base);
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
    // Changes need the right to script the content whose sound they change
    // (a loaded sound's are its object's own).
    if (index >= kSetPan && index <= kStop && !owner.loader &&
        !SecurityContext::canAccess(const_cast<SecurityContext*>(player->legacy().currentSecurityContext()),
                                    owner.context, 0)) {
        player->tracing().debugger().debuggerTraceLine(
            "*** Security Sandbox Violation *** A Sound may not change the sound of "
            "content it may not script.");
        return;
    }
    const int32_t argc = call.argumentCount;
    SoundXform x = transformOf(*player, owner);
    switch (index) {
    case kGetPan: {
        const int32_t pan = x.leftToLeft == 100 ? (x.rightToRight == 100 ? 0 : std::abs(x.rightToRight) - 100)
                                                : 100 - std::abs(x.leftToLeft);
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(pan, player->legacy().collector()));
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
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(x.volume, player->legacy().collector()));
        return;
    case kSetPan: {
        const int32_t p = argc >= 1 ? player->legacy().atomToInt32(call.argument(0)) : 0;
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
                *field.value = player->legacy().atomToInt32(slot->value);
        storeTransform(*player, owner, x);
        return;
    }
    case kSetVolume:
        x.volume = argc >= 1 ? player->legacy().atomToInt32(call.argument(0)) : 0;
        storeTransform(*player, owner, x);
        return;
    case kStop:
        followStream(*player, owner, self);
        stopSounds(*player, call, owner);
        return;
    case kAttach: {
        if (argc < 1) return;
        const std::string name = player->legacy().atomToText(call.argument(0));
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
        double offset = argc >= 1 ? player->legacy().atomToNumber(call.argument(0), false) : 0;
        if (std::isnan(offset)) offset = 0;
        const int32_t loops = argc >= 2 ? player->legacy().atomToInt32(call.argument(1)) : 0;
        if (owner.loader && owner.loader->streamed) {
            // A stream starts at the frame of the offset.
            ScriptPlayer* file = owner.loader->file;
            const double frameMs = file->frameDuration();
            if (frameMs == 0) return;
            const double at = offset * 1000.0 / frameMs - 1;
            const int32_t last = std::max(file->frameCount() - 1, 0);
            const int32_t frame = at < 0 ? 0 : at > last ? last : int32_t(at);
            self->setSoundPosition(uint32_t(frameMs * (frame == 0 ? 0 : frame + 1) * 44100.0 / 1000.0));
            timeline->gotoFrame(frame);
            timeline->play(false);
            return;
        }
        timeline->startSound(nullptr, self, sound->soundId, offset, loops);
        return;
    }
    case kDuration: {
        if (sound->soundId == -1) return;
        if (const SoundDesc* desc = descOf(*player, soundCharacter(*player, owner, sound->soundId))) {
            const int32_t shift = 3 - ((desc->format & soundformat::kRateMask) >> 2);
            const double ms = double(desc->sampleCount) * double(1 << shift) * 1000.0 / 44100.0 + 0.5;
            ScriptAtom::assign(&call.result, ScriptAtom::fromInt(int32_t(ms), player->legacy().collector()));
        } else if (owner.loader) {
            ScriptAtom::assign(&call.result,
                               ScriptAtom::fromInt(int32_t(owner.loader->file->streamDurationMs() + 0.5),
                                                   player->legacy().collector()));
        }
        return;
    }
    case kPosition: {
        if (!owner.loader && !soundCharacter(*player, owner, sound->soundId)) return;
        // The counter follows the playing sound, and keeps where it stopped.
        if (SoundMix* mix = player->sounds().soundMix(); mix && !followStream(*player, owner, self))
            if (const int played = mix->legacyPosition(self); played >= 0)
                self->setSoundPosition(uint32_t(played));
        const double counter = self->nativeBlock() ? self->nativeBlock()->soundPosition : 0;
        int32_t ms = int32_t(counter / 44100.0 * 1000.0 + 0.5);
        // Never past the end of what was loaded.
        if (owner.loader)
            if (const double d = owner.loader->file->streamDurationMs(); d != 0 && int32_t(d) < ms)
                ms = int32_t(d);
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(ms, player->legacy().collector()));
        return;
    }
    case kLoad:
        if (argc >= 1) loadSound(*player, call, self, *sound);
        return;
    case kBytesLoaded:
    case kBytesTotal: {
        if (!owner.loader) return;
        const ScriptPlayer* file = owner.loader->file;
        const int32_t total = file->bytesTotal(), received = file->bytesPushed();
        if (index == kBytesTotal) {
            if (total > 0)
                ScriptAtom::assign(&call.result, ScriptAtom::fromInt(total, player->legacy().collector()));
            return;
        }
        // Without a length (before it is known, or never sent) what came.
        const int32_t loaded = total < 1 || received < total ? received : total;
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(loaded, player->legacy().collector()));
        return;
    }
    case kInaccessible: {
        SoundMix* mix = player->sounds().soundMix();
        ScriptAtom::setBool(&call.result,
                            mix && mix->areSoundsInaccessible(player->legacy().currentSecurityContext(),
                                                              player->sounds().mixerPlayer()));
        return;
    }
    case kGetCheckPolicy:
        ScriptAtom::setBool(&call.result, sound->checkPolicyFile);
        return;
    case kSetCheckPolicy:
        if (argc >= 1) sound->checkPolicyFile = player->legacy().atomToBoolean(call.argument(0));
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
