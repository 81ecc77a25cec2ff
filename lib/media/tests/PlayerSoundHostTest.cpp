// The sound host a player installs: it stands for the player towards the
// natives and the mixer, runs the player's sound completions until its
// sounds stop, keeps the player's sound buffer time, and lets content
// reach the sounds of the security contexts it may access.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "api/media/PlayerSoundHost.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/ContentLoads.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace player::testing {
namespace {

class PlayerSoundHostTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        mix.init(&lock);
    }
    void TearDown() override {
        mix.shutdown();
        CorePlayerTest::TearDown();
    }
    SecurityContext* context(const char* url) {
        return player()->settings().securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1,
                                                                      nullptr, 0, nullptr, true);
    }

    // Starts a channel of `player` on `desc` in context `owner`; the mixer
    // holds the only reference.
    MixerChannel* play(MixerPlayer* player, SoundDesc* desc, const void* owner,
                       SoundChannelObject* object = nullptr) {
        auto* c = new MixerChannel(player, owner);
        c->addRef();
        c->desc = desc;
        c->scriptObject = object;
        if (object) object->addRef();
        EXPECT_EQ(mix.addChannel(c, 10), 1);
        c->release();
        return c;
    }
    bool playing(const MixerChannel* channel) {
        for (MixerChannel* c = mix.firstChannel(); c; c = c->next)
            if (c == channel) return true;
        return false;
    }

    PlatformCriticalSection lock;
    NullSoundMix mix;
    std::vector<uint8_t> silence = std::vector<uint8_t>(4 * 4410);
};

// A script sound's channel object, made by the code of one content file.
struct ContentSoundObject : SoundChannelObject {
    ContentSoundObject(const void* file, MixerPlayer* by) : file(file), by(by) {}
    void addRef() override { ++refs; }
    void release() override { --refs; }
    const void* content() const override { return file; }
    MixerPlayer* player() const override { return by; }
    const void* file;
    MixerPlayer* by;
    int refs = 0;
};

SoundDesc silentDesc(std::vector<uint8_t>& samples, const void* dataOwner = nullptr) {
    SoundDesc desc(0x3F); // little-endian PCM, 44.1 kHz, 16-bit, stereo
    desc.data = samples.data();
    desc.dataLength = int(samples.size());
    desc.sampleCount = int(samples.size() / 4);
    desc.dataOwner = dataOwner;
    return desc;
}

TEST_F(PlayerSoundHostTest, StandsForThePlayerUntilItsSoundsStop) {
    auto host = std::make_unique<PlayerSoundHost>(player(), &mix);
    EXPECT_EQ(soundHostOf(player()), host.get());
    EXPECT_EQ(player()->frameTick().soundCompletionRunner(), host.get());
    EXPECT_EQ(host->soundMix(), &mix);
    // Content files grow and free the bytes the mixer's thread reads stream
    // sound from under the lock that thread mixes under.
    EXPECT_EQ(player()->contentHost().mixerLock(), static_cast<CriticalSection*>(&lock));
    // The buffer time is the player's own, which the legacy property shares.
    host->setSoundBufferTime(7);
    EXPECT_EQ(player()->legacy().soundBufferTime(), 7);
    EXPECT_EQ(host->soundBufferTime(), 7);
    host->stopSounds();
    EXPECT_EQ(player()->frameTick().soundCompletionRunner(), nullptr);
    EXPECT_EQ(soundHostOf(player()), host.get());
    host.reset();
    EXPECT_EQ(soundHostOf(player()), nullptr);
    EXPECT_EQ(player()->contentHost().mixerLock(), nullptr);
}

TEST_F(PlayerSoundHostTest, ContentReachesTheSoundsOfContextsItMayAccess) {
    PlayerSoundHost host(player(), &mix);
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        SecurityContext* a = context("http://a.example/one.qvf");
        SecurityContext* sameDomain = context("http://a.example/two.qvf");
        SecurityContext* other = context("http://b.example/three.qvf");
        const struct {
            SecurityContext* from;
            SecurityContext* owner;
            bool allowed;
        } rows[] = {
            {a, a, true},      {a, sameDomain, true}, {a, other, false},
            {other, a, false}, {a, nullptr, false},   {nullptr, nullptr, true},
        };
        for (const auto& row : rows)
            EXPECT_EQ(host.soundAccessAllowed(row.from, row.owner), row.allowed)
                << (row.from ? row.from->urlText() : "none") << " -> "
                << (row.owner ? row.owner->urlText() : "none");
    }));
    host.stopSounds();
}

// stopAll: the channels of contexts the caller may reach stop (its own and
// its domain's); another domain's channel plays on and stays out of reach
// until the player's sounds stop.
TEST_F(PlayerSoundHostTest, StoppingAllStopsWhatTheCallerMayReach) {
    PlayerSoundHost host(player(), &mix);
    std::vector<uint8_t> silence(4 * 4410);
    SoundDesc desc(0x3F); // little-endian PCM, 44.1 kHz, 16-bit, stereo
    desc.data = silence.data();
    desc.dataLength = int(silence.size());
    desc.sampleCount = 4410;
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        SecurityContext* a = context("http://a.example/one.qvf");
        SecurityContext* sameDomain = context("http://a.example/two.qvf");
        SecurityContext* other = context("http://b.example/three.qvf");
        for (SecurityContext* owner : {a, sameDomain, other}) {
            auto* c = new MixerChannel(&host, owner);
            c->addRef();
            c->desc = &desc;
            EXPECT_EQ(mix.addChannel(c, 10), 1);
            c->release();
        }
        EXPECT_TRUE(mix.areSoundsInaccessible(a, &host));
        mix.stopAccessible(a, &host);
        ASSERT_EQ(mix.channelCount(), 1);
        EXPECT_EQ(mix.firstChannel()->securityContext, other);
        EXPECT_TRUE(mix.areSoundsInaccessible(a, &host));
        EXPECT_FALSE(mix.areSoundsInaccessible(other, &host));
    }));
    host.stopSounds();
    EXPECT_EQ(mix.channelCount(), 0);
}

// Unloading a level stops what its content plays: its script sounds, the
// sounds of the context that is its own and those read from its bytes. A
// context the level shares with other loaded content stops nothing, and
// the other levels' sounds play on.
TEST_F(PlayerSoundHostTest, UnloadingALevelStopsItsSounds) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sound-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string url = "file://" + (dir / "level.qvf").string();
    {
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(24 << 8);
        builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> bytes = builder.build();
        std::ofstream(dir / "level.qvf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    PlayerSoundHost host(player(), &mix);
    inCollector(gc, [&] {
        for (int level : {1, 2, 3}) {
            std::unique_ptr<RequestRecord> record;
            ASSERT_NE(player()->loading().loadUrl(url, ScriptAtom::fromInt(level, gc), 0, record), nullptr);
        }
    });
    ASSERT_TRUE(platform->timerFired(100000));
    ScriptPlayer* one = player()->loading().loads().findLevel(1);
    ScriptPlayer* two = player()->loading().loads().findLevel(2);
    ScriptPlayer* three = player()->loading().loads().findLevel(3);
    ASSERT_TRUE(one && two && three);
    ASSERT_NE(one->reader().data(), nullptr);
    ASSERT_NE(one->securityContext(), two->securityContext());
    // Level 3 runs in level 2's context.
    three->setSecurityContext(two->securityContext());

    SoundDesc plain = silentDesc(silence);
    SoundDesc fromBytes = silentDesc(silence, one->reader().data());
    ContentSoundObject ofOne(one, &host), ofTwo(two, &host);
    SecurityContext* elsewhere = context("http://b.example/other.qvf");
    std::vector<MixerChannel*> stopped, kept;
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        stopped = {play(&host, &plain, elsewhere, &ofOne), play(&host, &plain, one->securityContext()),
                   play(&host, &fromBytes, elsewhere)};
        kept = {play(&host, &plain, elsewhere, &ofTwo), play(&host, &plain, two->securityContext()),
                play(&host, &plain, elsewhere)};
        for (MixerChannel* c : stopped) c->addRef();
        player()->loading().unloadLevel(1);
        player()->loading().unloadLevel(3);
    }));
    EXPECT_EQ(player()->loading().loads().findLevel(1), nullptr);
    EXPECT_EQ(mix.channelCount(), 3);
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(playing(kept[i])) << "kept " << i;
    for (size_t i = 0; i < stopped.size(); ++i) {
        EXPECT_EQ(stopped[i]->mixer, nullptr) << "stopped " << i;
        stopped[i]->release();
    }
    EXPECT_EQ(ofOne.refs, 0);
    host.stopSounds();
    EXPECT_EQ(ofTwo.refs, 0);
    std::filesystem::remove_all(dir);
}

// Pausing the player closes the device its sounds alone keep open; resuming
// opens it for them again, fading in. While another player's sound plays
// the device stays open.
TEST_F(PlayerSoundHostTest, PausingThePlayerClosesTheDeviceItAloneUses) {
    PlayerSoundHost host(player(), &mix);
    SoundDesc desc = silentDesc(silence);
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        MixerChannel* c = play(&host, &desc, nullptr);
        ASSERT_TRUE(mix.deviceIsOpen());
        c->fadeIn = false;
        player()->lifecycle().pause();
        EXPECT_FALSE(mix.deviceIsOpen());
        player()->lifecycle().resume();
        EXPECT_TRUE(mix.deviceIsOpen());
        EXPECT_TRUE(c->fadeIn);

        TestMixerPlayer other;
        MixerChannel* theirs = play(&other, &desc, nullptr);
        player()->lifecycle().pause();
        EXPECT_TRUE(mix.deviceIsOpen());
        // The device stays for the other player's sound; the mix skips this
        // player's own while it is paused.
        const int mine = c->position, others = theirs->position;
        mix.render();
        EXPECT_EQ(c->position, mine);
        EXPECT_GT(theirs->position, others);
        player()->lifecycle().resume();
        mix.render();
        EXPECT_GT(c->position, mine);
        mix.stopPlayer(&other);
    }));
    host.stopSounds();
}

// The player counts its sounds at each service: the last one stopping
// throttles a player in the background, the next one starting lifts it.
TEST_F(PlayerSoundHostTest, AHiddenPlayerThrottlesWhenItsLastSoundStops) {
    PlayerSoundHost host(player(), &mix);
    SoundDesc desc = silentDesc(silence);
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        play(&host, &desc, nullptr);
        host.serviceChannels();
        EXPECT_GT(player()->lifecycle().soundCount(), 0);
        player()->lifecycle().setInBackground(true);
        EXPECT_FALSE(player()->lifecycle().isThrottled())
            << "a sounding player in the background keeps its pace";
        mix.stopPlayer(&host);
        host.serviceChannels();
        EXPECT_EQ(player()->lifecycle().soundCount(), 0);
        EXPECT_TRUE(player()->lifecycle().isThrottled());
        play(&host, &desc, nullptr);
        host.serviceChannels();
        EXPECT_FALSE(player()->lifecycle().isThrottled());
        mix.stopPlayer(&host);
        host.serviceChannels();
        player()->lifecycle().setInBackground(false);
    }));
    host.stopSounds();
}

// The player's tick closes a device that the platform lets close once ten
// seconds of buffers sounded nothing; this platform's device stays open.
TEST_F(PlayerSoundHostTest, TheTickClosesADeviceLongIdleWhereThePlatformAllows) {
    struct ClosingMix : NullSoundMix {
        bool mayCloseWhenIdle() override { return allowed; }
        bool allowed = true;
    };
    for (bool allowed : {true, false}) {
        ClosingMix closing;
        closing.allowed = allowed;
        closing.init(&lock);
        PlayerSoundHost host(player(), &closing);
        SoundDesc desc = silentDesc(silence);
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            auto* c = new MixerChannel(&host, nullptr);
            c->desc = &desc;
            c->addRef();
            ASSERT_EQ(closing.addChannel(c, 10), 1);
            c->release();
            closing.stopAll();
            // 441,000 samples are 430.7 buffers of 1,024.
            for (int i = 0; i < 430; ++i) closing.render();
            host.serviceChannels();
            EXPECT_TRUE(closing.deviceIsOpen());
            closing.render();
            host.serviceChannels();
            EXPECT_EQ(closing.deviceIsOpen(), !allowed) << "allowed " << allowed;
        }));
        host.stopSounds();
        closing.shutdown();
    }
}

} // namespace
} // namespace player::testing
