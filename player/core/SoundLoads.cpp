// Sounds that legacy Sound objects load from URLs. Each load is a content
// file of its own with a root timeline: an MP3 file is wrapped as a movie
// that defines sound 1, which the timeline defines once the file is there;
// a streamed MP3 is a movie of stream blocks, and its timeline plays on the
// frame tick as the blocks arrive. A loader that its Sound object let go of
// stops at once and is deleted at the next frame, never from inside a
// callback of its own load; one whose Sound was collected stops with the
// next frame, not inside the collector.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/TimelineSound.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/SoundLoader.h"
#include "player/core/UrlStreamLoader.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

// The node a streamed load's timeline places goes this far down the
// stage's depths, below every depth content may use.
constexpr int32_t kSoundLoaderDepths = 0x7F000000;

} // namespace

SoundLoader::~SoundLoader() {
    // A node the timeline placed may outlive it: it forgets the timeline.
    if (SObject* node = timeline ? timeline->node() : nullptr) {
        if (node->timeline == timeline.get()) node->setTimeline(nullptr);
        timeline->setNode(nullptr);
    }
    timeline.reset();
    if (file) {
        file->setDisplayList(nullptr);
        delete file;
    }
}

// ---- The loaders the player keeps

SoundLoader* ContentLoads::findSoundLoader(int32_t number) const {
    if (number < 0) return nullptr;
    for (const auto& loader : soundLoaders_)
        if (loader->number == number) return loader.get();
    return nullptr;
}

SoundLoader* ContentLoads::soundLoaderOf(const ScriptPlayer* file) const {
    if (!file) return nullptr;
    for (const auto& loader : soundLoaders_)
        if (loader->file == file) return loader.get();
    return nullptr;
}

void ContentLoads::retireSoundLoader(int32_t number) {
    auto it = std::find_if(soundLoaders_.begin(), soundLoaders_.end(),
                           [&](const std::unique_ptr<SoundLoader>& l) { return l->number == number; });
    if (it == soundLoaders_.end()) return;
    std::unique_ptr<SoundLoader> loader = std::move(*it);
    soundLoaders_.erase(it);
    loader->owner = nullptr;
    loader->client = nullptr;
    // Its stream delivers nothing more.
    std::vector<UrlStreamLoader*> streams;
    for (UrlStreamLoader* stream : started_)
        if (stream->target() == loader->file) streams.push_back(stream);
    for (UrlStreamLoader* stream : streams) {
        started_.erase(std::remove(started_.begin(), started_.end(), stream), started_.end());
        stream->setTarget(nullptr);
        stream->cancel();
    }
    if (ScriptThread* timeline = loader->timeline.get()) {
        player_->frameTick().state().frameTimelines.remove(timeline);
        timeline->stopPlaying();
        timeline->stopStreamSound();
        if (SoundMix* mix = player_->sounds().soundMix())
            if (TimelineSound* record = timeline->existingSoundInfo()) mix->stopStartedBy(record, nullptr);
    }
    retiredSoundLoaders_.push_back(std::move(loader));
}

void ContentLoads::releaseSoundLoader(int32_t number) {
    SoundLoader* loader = findSoundLoader(number);
    if (!loader) return;
    loader->owner = nullptr;
    loader->client = nullptr;
    releasedSoundLoaders_.push_back(number);
}

void ContentLoads::reapSoundLoaders() {
    std::vector<int32_t> released;
    released.swap(releasedSoundLoaders_);
    for (int32_t number : released) retireSoundLoader(number);
    std::vector<std::unique_ptr<SoundLoader>> retired;
    retired.swap(retiredSoundLoaders_);
    for (auto& loader : retired) {
        ScriptThread* timeline = loader->timeline.get();
        SObject* node = timeline ? timeline->node() : nullptr;
        if (DisplayList* list = node ? node->displayList() : nullptr)
            list->removeAtDepth(node->parent ? node->parent : list->root(), node->depth, nullptr);
    }
}

void ContentLoads::addSoundLoader(std::unique_ptr<SoundLoader> loader) {
    soundLoaders_.push_back(std::move(loader));
}

void ContentLoads::deleteSoundLoaders() {
    std::vector<int32_t> numbers;
    for (auto& loader : soundLoaders_) numbers.push_back(loader->number);
    for (int32_t number : numbers) retireSoundLoader(number);
    releasedSoundLoaders_.clear();
    if (tearingDown_) {
        retiredSoundLoaders_.clear();
        return;
    }
    reapSoundLoaders();
}

// ---- Starting a load

bool PlayerLoading::startSoundLoad(int32_t number, const std::string& url, ScriptObject* owner, bool streamed,
                                   SecurityContext* context, SoundLoadClient* client) {
    ContentLoads& l = loads();
    if (l.resetting || player_.closing() || !owner || url.empty() || url.size() > ContentLoads::kLongestUrl)
        return false;
    auto loader = std::make_unique<SoundLoader>();
    loader->number = number;
    loader->owner = owner;
    loader->client = client;
    loader->streamed = streamed;
    const uint32_t flags = ScriptPlayer::kRequestSound | (streamed ? ScriptPlayer::kRequestStreamedSound : 0);
    auto* file = new ScriptPlayer(&player_.contentHost_);
    loader->file = file;
    file->initRoot();
    file->setUrl(url);
    file->setRequestFlags(flags);
    // The sound is of the place it comes from: what may read its tags
    // follows that place's rules.
    SecurityContext* own =
        player_.settings().securityContexts()
            ? player_.settings().securityContexts()->contextForUrlOrCreate(
                  UrlResolution(url),
                  context && context->version ? context->version : player_.application().apiLevel())
            : nullptr;
    // No content of its own runs there: it is no target open to every
    // caller, as a movie's is until its header comes.
    if (own && own != context) own->openTarget = false;
    file->setSecurityContext(own ? own : context);
    file->setDepth(kSoundLoaderDepths + (number & 0xFFFFFF));
    loader->timeline = std::make_unique<ScriptThread>(&player_.contentHost_);
    loader->timeline->attachToPlayer(file, nullptr);
    loader->timeline->setDepth(file->depth());
    // A streamed sound plays as its frames arrive.
    if (streamed) player_.frameTick().state().frameTimelines.add(loader->timeline.get());
    l.addSoundLoader(std::move(loader));

    auto* stream = new UrlStreamLoader(player_.async_.asyncManager(), &player_.async_, &l);
    stream->setSecurity(&player_, UrlStreamSecurity{context, context ? 3 : 0});
    stream->setTarget(file);
    std::unique_ptr<RequestRecord> record;
    // The detached-level kind keeps the stream from making a file of its own.
    const uint32_t streamFlags = flags | UrlStreamLoader::kDetachedLevel;
    if (!stream->startRequest(l.provider(), UrlResolution(url), streamFlags, -1, record, player_.userAgent(),
                              {}, "")) {
        stream->setTarget(nullptr);
        stream->cancel();
        l.retireSoundLoader(number);
        return false;
    }
    addStartedLoad(stream);
    return true;
}

void PlayerContentHost::collectSoundTags(ScriptPlayer* file, const uint8_t* data, size_t n, int code) {
    SoundLoader* loader = player_.loading().loads().soundLoaderOf(file);
    if (loader && loader->owner && loader->client)
        loader->client->soundTags(player_, loader->owner, data, n, code);
}

void PlayerContentHost::legacyLoadDone(ScriptPlayer* file, bool success) {
    player_.loading().importLevelLoaded(file, success);
    SoundLoader* loader = player_.loading().loads().soundLoaderOf(file);
    if (!loader) return;
    // The event sound is defined once its file is whole. Bytes that were no
    // MP3 (an error page, say) loaded nothing.
    if (success && !loader->streamed && loader->timeline) {
        loader->timeline->refreshFromOwner();
        loader->timeline->runTagsToFrame(0);
        const CharacterRecord* sound = file->findCharacter(1);
        success = sound && sound->kind == kSoundChar;
    } else if (success) {
        success = file->dataKind() == ScriptPlayer::kStreamedMp3;
    }
    if (loader->owner && loader->client) loader->client->soundLoaded(player_, loader->owner, success);
}

CriticalSection* PlayerContentHost::mixerLock() {
    return player_.sounds().soundMix() ? player_.sounds().soundMix()->lock() : nullptr;
}

void PlayerContentHost::releaseSoundData(const void* data) {
    if (player_.sounds().soundMix() && data) player_.sounds().soundMix()->stopDataOwner(data);
}

void PlayerDisplayHost::startButtonSound(DisplayList* list, CharacterRecord* sound, const SoundPlayInfo& info,
                                         SecurityContext* context, int32_t version) {
    (void)list;
    ScriptPlayer* file = sound ? sound->owner : nullptr;
    SoundCharacterData* data = file ? file->soundOf(sound) : nullptr;
    SoundMix* mix = player_.sounds().soundMix();
    MixerPlayer* owner = player_.sounds().mixerPlayer();
    if (!data || !mix || !owner || file->soundDisabled() || player_.closing()) return;
    auto* channel = new (std::nothrow) MixerChannel(owner, context);
    if (!channel) return;
    channel->addRef();
    data->character.exportName = sound->exportName;
    channel->soundCharacter = &data->character;
    channel->desc = &data->desc;
    channel->applyPlayInfo(info);
    // Every button's sounds play through the one transform SimpleButton
    // sets.
    if (!player_.views().buttonSoundTransform.isIdentity())
        channel->setTransform(player_.views().buttonSoundTransform);
    mix->addChannel(channel, version);
    channel->release();
}

} // namespace player
