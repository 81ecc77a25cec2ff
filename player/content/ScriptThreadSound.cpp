// The sound of timelines: sound definitions, event sounds started by tags
// (by id or by QL3 class), and the stream sound. The first stream block met
// while the timeline plays opens a mixer channel; from then on the mixer
// pulls the blocks itself through feedStream, which walks the tags ahead of
// the timeline one frame at a time and starts the sounds of each frame in
// step with the audio.
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/TimelineSound.h"
#include "player/display/CharacterRecord.h"
#include "player/geometry/SoundPlayInfo.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundPlayer.h"

namespace player {

namespace {
constexpr uint16_t kSoundEndTag = 0;
constexpr uint16_t kSoundShowFrame = 1;
constexpr uint16_t kSoundDefine = 14;
constexpr uint16_t kSoundStart = 15;
constexpr uint16_t kSoundBlock = 19;
constexpr uint16_t kSoundStartByClass = 89;
constexpr uint16_t kSoundDefineLoaded = 1022;
// Feeder waits without a player: 5 s of frames, or 100 frames when the
// frame duration is unknown.
constexpr double kDefaultBufferMs = 5000;
constexpr int32_t kFramesWithoutDuration = 100;

bool definitionCodecAccepted(int codec) {
    switch (codec) {
    case soundformat::kPcmNative:
    case soundformat::kAdpcm:
    case soundformat::kMp3:
    case soundformat::kPcmLittleEndian:
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
    case soundformat::kSpeex:
        return true;
    default:
        return false;
    }
}

// Reads within the tag: 0 and the overflow flag past its end.
uint32_t soundTagU16(TagReader& r) {
    if (r.bytesLeftInTag() < 2) {
        r.setOverflow();
        return 0;
    }
    return r.readU16();
}

uint32_t soundTagU8(TagReader& r) {
    if (r.bytesLeftInTag() < 1) {
        r.setOverflow();
        return 0;
    }
    return r.readU8();
}

uint32_t soundTagU32(TagReader& r) {
    if (r.bytesLeftInTag() < 4) {
        r.setOverflow();
        return 0;
    }
    return r.readU32();
}

int rootSoundVersion(ContentHost* host, const ScriptPlayer* file) {
    ScriptPlayer* root = host->rootPlayer();
    return root ? root->contentVersion() : file->contentVersion();
}
} // namespace

// ---- TimelineSound

TimelineSound::TimelineSound(ScriptThread* timeline) : timeline_(timeline) {
    desc.complete = true;
}

TimelineSound::~TimelineSound() = default;

void TimelineSound::stopStreamSound() {
    timeline_->stopStreamSound();
}

SoundTimeline* TimelineSound::rootTimeline() {
    ScriptPlayer* file = timeline_->owner();
    ScriptThread* root = file ? file->rootTimeline() : nullptr;
    if (!root || root == timeline_) return this;
    return root->existingSoundInfo();
}

const void* TimelineSound::content() const {
    return timeline_->owner();
}

// ---- The sound characters of a file

SoundCharacterData* ScriptPlayer::soundOf(const CharacterRecord* record) const {
    auto it = sounds_.find(record);
    return it == sounds_.end() ? nullptr : it->second.get();
}

SoundCharacterData* ScriptPlayer::makeSound(const CharacterRecord* record) {
    if (SoundCharacterData* data = soundOf(record)) return data;
    try {
        auto data = std::make_unique<SoundCharacterData>();
        SoundCharacterData* made = data.get();
        sounds_[record] = std::move(data);
        return made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ScriptPlayer::dropSound(const CharacterRecord* record) {
    auto it = sounds_.find(record);
    if (it == sounds_.end()) return;
    if (SoundMix* mix = host_->soundMix()) mix->stopSound(&it->second->desc);
    sounds_.erase(it);
}

// ---- Timelines

TimelineSound* ScriptThread::soundInfo() {
    if (!soundRecord_) {
        soundRecord_.reset(new (std::nothrow) TimelineSound(this));
        sound = soundRecord_.get();
        if (rootOfOwner_ && owner_ && soundRecord_) owner_->setStreamSound(soundRecord_.get());
    }
    return soundRecord_.get();
}

void ScriptThread::forgetSoundRecord() {
    if (!soundRecord_) return;
    if (host_)
        if (SoundMix* mix = host_->soundMix()) mix->detachTimeline(soundRecord_.get());
    // Only a file's root timeline lends its record to the file (soundInfo);
    // a sprite's timeline may outlive its file, which it must not read then.
    if (rootOfOwner_ && owner_ && owner_->streamSound() == soundRecord_.get())
        owner_->setStreamSound(nullptr);
    sound = nullptr;
    soundRecord_.reset();
}

void ScriptThread::defineSound(TagReader& r, bool alternate) {
    const uint16_t id = uint16_t(soundTagU16(r));
    if (r.overflow()) return;
    CharacterRecord* record = owner_->newCharacter(id);
    if (!record) return;
    record->kind = kSoundChar;
    record->definitionCode = alternate ? kSoundDefineLoaded : kSoundDefine;
    const int format = int(soundTagU8(r));
    const uint32_t samples = soundTagU32(r);
    const int codec = soundformat::codec(format);
    // A codec the mixer cannot play: the record goes at once, so a later
    // definition may take the id.
    SoundCharacterData* data = definitionCodecAccepted(codec) ? owner_->makeSound(record) : nullptr;
    if (!data) {
        owner_->freeCharacter(id, true);
        return;
    }
    SoundDesc& desc = data->desc;
    desc.reset(format);
    desc.sampleCount = int(std::min<uint32_t>(samples, 0x7FFFFFFF));
    desc.dataOwner = r.data();
    if (codec == soundformat::kMp3) desc.latency = int16_t(soundTagU16(r));
    record->data = r.current();
    record->dataLength = r.bytesLeftInTag();
    record->dataOffset = r.position() + streamBase;
    desc.data = static_cast<const uint8_t*>(record->data);
    desc.dataLength = record->dataLength;
    if (r.pastTagEnd() || r.overflow())
        host_->flagContentError();
    else
        desc.checkSampleCount();
    desc.setupParameter = alternate ? 1 : 0;
    data->alternate = alternate ? 1 : 0;
    data->character.exportName = record->exportName;
}

void ScriptThread::startSoundChannel(CharacterRecord* character, void* ownerObject, TagReader* info,
                                     double startSeconds, int32_t loops) {
    ScriptPlayer* definer = character->owner ? character->owner : owner_;
    SoundCharacterData* data = definer->soundOf(character);
    SoundMix* mix = host_->soundMix();
    MixerPlayer* player = host_->mixerPlayer();
    TimelineSound* record = soundInfo();
    if (!data || !mix || !player || !record) return;
    auto* channel = new (std::nothrow) MixerChannel(player, owner_->securityContext());
    if (!channel) return;
    channel->addRef();
    // The linkage name a stop by name compares: an export tag usually comes
    // after the definition, so it is taken when the sound starts.
    data->character.exportName = character->exportName;
    channel->soundCharacter = &data->character;
    channel->desc = &data->desc;
    channel->starterTimeline = record;
    channel->transformTimeline = record;
    channel->legacyObject = ownerObject;
    if (info) {
        SoundPlayInfo play;
        info->readSoundInfo(&play);
        channel->applyPlayInfo(play);
    } else {
        if (startSeconds > 0) channel->inPoint = int(std::min(startSeconds * 44100.0, 2147483647.0));
        if (loops > 0) channel->loops = loops;
    }
    mix->addChannel(channel, rootSoundVersion(host_, owner_));
    channel->release();
}

void ScriptThread::startSound(TagReader* reader, void* ownerObject, int32_t id, double startSeconds,
                              int32_t loops) {
    if (!owner_ || !host_) return;
    TagReader& r = reader ? *reader : reader_;
    const bool fromTag = id == -1;
    if (fromTag) id = int32_t(soundTagU16(r));
    CharacterRecord* character = owner_->findCharacter(uint16_t(id));
    if (!character || character->kind != kSoundChar || owner_->soundDisabled()) return;
    startSoundChannel(character, ownerObject, fromTag ? &r : nullptr, startSeconds, loops);
}

void ScriptThread::startSoundByClass(TagReader& r) {
    if (!owner_ || !host_ || !usesQl3()) return;
    std::optional<std::string> name = r.readStringCopy();
    if (!name || r.pastTagEnd()) return;
    CharacterRecord* character = host_->characterForClass(owner_, *name);
    if (!character || character->kind != kSoundChar || owner_->soundDisabled()) return;
    startSoundChannel(character, nullptr, &r, 0, 0);
}

void ScriptThread::streamHead() {
    TimelineSound* record = soundInfo();
    if (!record) return;
    TagReader& r = reader_;
    record->playbackFormat = int32_t(soundTagU8(r));
    SoundDesc& desc = record->desc;
    desc.reset(int(soundTagU8(r)));
    desc.complete = true;
    desc.limit = SoundDesc::kNoLimit;
    desc.dataOwner = r.data();
    desc.sampleCount = int(soundTagU16(r));
    const bool streamed = owner_ && (owner_->requestFlags() & ScriptPlayer::kRequestStreamedSound);
    desc.samplesPerBlock = streamed ? 0 : desc.sampleCount;
    record->streamedMode = streamed ? 1 : 0;
    desc.setupParameter = record->streamedMode;
    // A loaded stream's blocks each hold whole MP3 frames: each is decoded as
    // a packet, so the zeros behind one block's last frame never run into
    // the next block's first header.
    desc.packet = streamed;
    if (soundformat::codec(desc.format) == soundformat::kMp3) desc.latency = int16_t(soundTagU16(r));
}

void ScriptThread::streamBlock() {
    if (!owner_ || !host_ || !(flags & kPlaying) || owner_->soundDisabled() || !host_->playerStarted())
        return;
    TimelineSound* record = soundInfo();
    if (!record || record->channel) return;
    SoundDesc& desc = record->desc;
    if (soundformat::codec(desc.format) > soundformat::kNellymoser) return;
    SoundMix* mix = host_->soundMix();
    MixerPlayer* player = host_->mixerPlayer();
    if (!mix || !player) return;
    auto* channel = new (std::nothrow) MixerChannel(player, owner_->securityContext());
    if (!channel) return;
    record->channel = channel;
    host_->addStreamSoundTimeline(this);
    channel->addRef();
    channel->desc = &desc;
    const int shift = 3 - ((desc.format & soundformat::kRateMask) >> 2);
    const int64_t start =
        currentFrame > 0 ? int64_t(currentFrame) * (int64_t(desc.samplesPerBlock) << shift) : 0;
    channel->played.store(int(std::min<int64_t>(start, 0x7FFFFFFF)), std::memory_order_relaxed);
    channel->streamTimeline = record;
    channel->transformTimeline = record;
    channel->blockFetch = &ScriptThread::streamFetchCallback;
    record->ended = 0;
    record->streamFrame = currentFrame;
    // The first fetch reads this block again from its header, short or long.
    record->feedPosition = reader_.tagStart();
    desc.data = reader_.current();
    desc.dataLength = reader_.bytesLeftInTag();
    if (!mix->addChannel(channel, contentVersion())) {
        channel->release();
        record->channel = nullptr;
        host_->removeStreamSoundTimeline(this);
    }
}

void ScriptThread::stopStreamSound() {
    TimelineSound* record = soundRecord_.get();
    if (!record) return;
    if (MixerChannel* channel = record->channel) {
        channel->stop();
        channel->release();
        record->channel = nullptr;
        if (host_) host_->removeStreamSoundTimeline(this);
    }
    record->waiting = rootOfOwner_ ? 1 : 0;
}

int ScriptThread::streamFetchCallback(MixerChannel* channel) {
    auto* record = static_cast<TimelineSound*>(channel->streamTimeline);
    return record ? record->timeline()->feedStream() : 0;
}

int ScriptThread::feedStream() {
    TimelineSound* record = soundRecord_.get();
    if (!record || !owner_ || !host_) return 0;
    if (record->ended) return 0;
    if (record->waiting) {
        const double seconds = host_->soundBufferTime();
        const double bufferMs = seconds >= 0 ? seconds * 1000 : kDefaultBufferMs;
        if (owner_->requestFlags() & ScriptPlayer::kRequestStreamedSound) {
            const double starved = owner_->lastStarvationMs();
            if (starved != -1 && host_->timeMs() < starved + bufferMs) return 0;
        } else {
            const double frameMs = owner_->frameDuration();
            const int32_t frames = frameMs > 0
                                       ? int32_t(std::min(std::lround(bufferMs / frameMs), 0x7FFFFFFFL))
                                       : kFramesWithoutDuration;
            if (int64_t(owner_->framesLoaded()) < int64_t(record->streamFrame) + frames) return 0;
        }
        record->waiting = 0;
    }
    TagReader scan;
    scan.attachShared(reader_, record->feedPosition, -1);
    for (;;) {
        const int code = scan.readTagHeader(dataLimit);
        if (code == TagReader::kNeedMoreData) {
            owner_->setLastStarvationMs(host_->timeMs());
            record->waiting = 1;
            if (owner_->expectedLength() < 0 || owner_->dataLimit() < owner_->expectedLength()) return 0;
            // Nothing more will come: the channel plays what it has and ends.
            record->ended = 1;
            return 1;
        }
        if (code == TagReader::kMalformed) {
            host_->flagContentError();
            return 0;
        }
        const int32_t end = scan.tagEnd();
        record->feedPosition = end;
        switch (code) {
        case kSoundEndTag:
            record->ended = 1;
            return 1;
        case kSoundShowFrame:
            ++record->streamFrame;
            return 1;
        case kSoundDefine:
        case kSoundDefineLoaded:
            defineSound(scan, code == kSoundDefineLoaded);
            break;
        case kSoundStart:
            startSound(&scan, nullptr, -1, 0, 0);
            break;
        case kSoundStartByClass:
            startSoundByClass(scan);
            break;
        case kSoundBlock:
            handStreamBlockOn(scan);
            break;
        default:
            break;
        }
        scan.setPosition(end);
    }
}

void ScriptThread::handStreamBlockOn(TagReader& r) {
    TimelineSound* record = soundRecord_.get();
    MixerChannel* channel = record ? record->channel : nullptr;
    if (!channel) return;
    SoundDesc& desc = record->desc;
    const int codec = soundformat::codec(desc.format);
    int count = desc.sampleCount;
    if (codec >= soundformat::kNellymoser16k && codec <= soundformat::kNellymoser) {
        count = r.bytesLeftInTag() * 4;
    } else if (codec == soundformat::kMp3) {
        count = int(soundTagU16(r));
        channel->seek = int16_t(soundTagU16(r));
        // A block without samples plays its seek samples as silence.
        channel->seekPending = count == 0;
    }
    desc.data = r.current();
    desc.dataLength = std::max(0, r.tagEnd() - r.position());
    channel->blockFramesLeft = count;
    if (!channel->legacyObject && owner_->loadTarget().isObject())
        channel->legacyObject = owner_->loadTarget().asObject();
    if (channel->decoder) {
        const int seek = desc.latency;
        desc.latency = 0;
        channel->decoder->setup(&desc, (flags & kSoundResync) ? 1 : 0, record->streamedMode);
        desc.latency = seek;
        if (codec == soundformat::kMp3) compensateStreamLatency();
    }
}

void ScriptThread::compensateStreamLatency() {
    TimelineSound* record = soundRecord_.get();
    MixerChannel* channel = record ? record->channel : nullptr;
    if (!channel) return;
    const int seek = channel->seek;
    if (flags & kSoundResync) {
        flags &= uint16_t(~kSoundResync);
        if (channel->blockFramesLeft > 0 || seek < 0) flags |= kSoundLatency;
    }
    if ((flags & kSoundLatency) && channel->blockFramesLeft > 0) {
        flags &= uint16_t(~kSoundLatency);
        const int skip = std::clamp(seek, 0, channel->blockFramesLeft);
        channel->blockFramesLeft -= skip;
        if (skip > 0 && channel->decoder) channel->decoder->decode(nullptr, skip, 0);
    }
    if (seek < 0) flags |= kSoundLatency;
}

int ScriptThread::attachAudioStream(StreamMessage& data, const void* source,
                                    const SoundXform* sourceTransform) {
    if (!host_) return 0;
    if (audioStream_ && audioSource_ != source) audioStream_.reset();
    if (!audioStream_) {
        try {
            audioStream_ =
                std::make_unique<StreamSoundPlayer>(&SpeakerManager::process(), host_->mixerPlayer());
        } catch (const std::bad_alloc&) {
            return 0;
        }
        audioSource_ = source;
    }
    audioStream_->setStreamXform(sourceTransform ? std::optional<SoundXform>(*sourceTransform)
                                                 : std::nullopt);
    TimelineSound* record = soundInfo();
    SoundXform display;
    if (record && node_) display = record->ancestorSoundTransform();
    return audioStream_->push(data, record && node_ ? &display : nullptr);
}

void ScriptThread::detachAudioStream() {
    audioStream_.reset();
    audioSource_ = nullptr;
}

void ScriptThread::playLoopback(StreamMessage* message) {
    attachAudioStream(*message, audioSourceWord_, nullptr);
    StreamMessage::destroy(message);
}

void ScriptThread::endAudioStream(uint32_t timeMs) {
    if (!audioStream_) return;
    StreamMessage empty;
    empty.setType(StreamMessage::kAudio);
    empty.setTimestamp(timeMs);
    audioStream_->push(empty, nullptr);
}

} // namespace player
