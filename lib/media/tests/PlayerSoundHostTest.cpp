// The sound host a player installs: it stands for the player towards the
// natives and the mixer, runs the player's sound completions until its
// sounds stop, keeps the player's sound buffer time, and lets content
// reach the sounds of the security contexts it may access.
#include <gtest/gtest.h>

#include "api/media/PlayerSoundHost.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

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
        return player()->securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1, nullptr, 0,
                                                           nullptr, true);
    }

    PlatformCriticalSection lock;
    NullSoundMix mix;
};

TEST_F(PlayerSoundHostTest, StandsForThePlayerUntilItsSoundsStop) {
    auto host = std::make_unique<PlayerSoundHost>(player(), &mix);
    EXPECT_EQ(soundHostOf(player()), host.get());
    EXPECT_EQ(player()->soundCompletionRunner(), host.get());
    EXPECT_EQ(host->soundMix(), &mix);
    // The buffer time is the player's own, which the legacy property shares.
    host->setSoundBufferTime(7);
    EXPECT_EQ(player()->soundBufferTime(), 7);
    EXPECT_EQ(host->soundBufferTime(), 7);
    host->stopSounds();
    EXPECT_EQ(player()->soundCompletionRunner(), nullptr);
    EXPECT_EQ(soundHostOf(player()), host.get());
    host.reset();
    EXPECT_EQ(soundHostOf(player()), nullptr);
}

TEST_F(PlayerSoundHostTest, ContentReachesTheSoundsOfContextsItMayAccess) {
    PlayerSoundHost host(player(), &mix);
    ASSERT_TRUE(player()->enterPlayer([&] {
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
    ASSERT_TRUE(player()->enterPlayer([&] {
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

} // namespace
} // namespace player::testing
