// The shell's audio-session module over the audio stand-in's session: what
// it asks of the platform (the stand-in's call log) for each mode, route
// and microphone state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/audiotoolbox/AudioOutput.h"
#include "host/audiotoolbox/AudioSession.h"
#include "player/media/PlatformSoundMix.h"
#include "shell/player/CTAudioSession.h"

namespace ctshell {
namespace {

using namespace hostaudio;
using Calls = std::vector<std::string>;

class AudioSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSession();
        player::AudioSessionService::install(&session);
    }
    void TearDown() override {
        player::AudioSessionService::addActiveMicrophones(-recording);
        player::AudioSessionService::install(nullptr);
        resetSession();
    }
    void record() {
        player::AudioSessionService::addActiveMicrophones(1);
        recording++;
    }
    // The calls since the last look.
    Calls calls() {
        Calls made = sessionCalls();
        clearSessionCalls();
        return made;
    }
    uint32_t value(uint32_t property) {
        uint32_t v = 0, size = sizeof v;
        EXPECT_EQ(AudioSessionGetProperty(property, &size, &v), 0);
        clearSessionCalls();
        return v;
    }

    CTAudioSession session;
    int recording = 0;
};

TEST_F(AudioSessionTest, InitialisesOnceAndRetriesAFailure) {
    failNextSessionInitialize(-12986);
    session.initAudioSession();
    EXPECT_FALSE(session.audioSessionInitialised());
    EXPECT_EQ(calls(), Calls{"initialize"});
    session.initAudioSession();
    session.initAudioSession();
    EXPECT_TRUE(session.audioSessionInitialised());
    EXPECT_EQ(calls(), (Calls{"initialize", "get rout", "set acat medi", "set cmix 1", "get ovrd"}));
    EXPECT_EQ(value(kAudioSessionProperty_AudioCategory), kAudioSessionCategory_MediaPlayback);

    // A session someone else initialised counts as initialised.
    CTAudioSession second;
    second.initAudioSession();
    EXPECT_TRUE(second.audioSessionInitialised());
}

TEST_F(AudioSessionTest, RecordingInMediaModeUsesTheSpeakerOnlyWithoutHeadphones) {
    setAudioRoute("Headphone");
    session.initAudioSession();
    EXPECT_TRUE(session.headphonesPlugged());
    EXPECT_EQ(session.listenForRouteChanges(), 1);
    EXPECT_EQ(session.listenForRouteChanges(), 1);
    record();
    calls();
    EXPECT_EQ(session.updateSpeakerRoute(), 0);
    EXPECT_EQ(calls(), Calls{"get ovrd"}) << "headphones: no loudspeaker";

    changeAudioRoute("Speaker", kAudioSessionRouteChangeReason_OldDeviceUnavailable);
    EXPECT_FALSE(session.headphonesPlugged());
    EXPECT_EQ(calls(), (Calls{"get ovrd", "set ovrd spkr"}));
    changeAudioRoute("Speaker", 3);
    EXPECT_EQ(calls(), Calls{}) << "other reasons change nothing";
    changeAudioRoute("Headphone", kAudioSessionRouteChangeReason_NewDeviceAvailable);
    EXPECT_EQ(calls(), (Calls{"get ovrd", "set ovrd 0"}));

    // A category change while recording leaves the category and only
    // re-evaluates the route.
    EXPECT_EQ(session.setAudioCategory(kAudioSessionCategory_AmbientSound), 0);
    EXPECT_EQ(calls(), Calls{"get ovrd"});
    EXPECT_EQ(value(kAudioSessionProperty_AudioCategory), kAudioSessionCategory_MediaPlayback);
}

TEST_F(AudioSessionTest, VoiceModeFollowsTheSpeakerSetting) {
    session.initAudioSession();
    session.setAudioPlaybackMode(CTAudioSession::kModeVoice);
    session.setUseSpeakerForVoice(true);
    session.updateSpeakerRoute();
    EXPECT_EQ(value(kAudioSessionProperty_OverrideAudioRoute), kAudioSessionOverrideAudioRoute_Speaker);
    session.setUseSpeakerForVoice(false);
    calls();
    session.updateSpeakerRoute();
    EXPECT_EQ(calls(), (Calls{"get ovrd", "set ovrd 0"})) << "none, though no headphones are plugged";

    // An unreadable override is set whatever it holds; an unknown mode
    // changes nothing and answers the read's status.
    failNextSessionPropertyCall(kAudioSessionProperty_OverrideAudioRoute, -50);
    session.updateSpeakerRoute();
    EXPECT_EQ(calls(), (Calls{"get ovrd", "set ovrd 0"}));
    session.setAudioPlaybackMode(7);
    failNextSessionPropertyCall(kAudioSessionProperty_OverrideAudioRoute, -50);
    EXPECT_EQ(session.updateSpeakerRoute(), -50);
    EXPECT_EQ(calls(), Calls{"get ovrd"});
}

TEST_F(AudioSessionTest, CategoriesAndFailuresStopAtTheFailingCall) {
    session.initAudioSession();
    calls();
    EXPECT_EQ(session.setAudioCategory(kAudioSessionCategory_PlayAndRecord), 0);
    EXPECT_EQ(calls(), (Calls{"set acat plar", "set cmix 1", "set cblu 1", "get ovrd"}));
    EXPECT_EQ(session.setAudioCategory(kAudioSessionCategory_AmbientSound), 0);
    EXPECT_EQ(calls(), (Calls{"set acat ambi", "get ovrd"}));
    failNextSessionPropertyCall(kAudioSessionProperty_OverrideCategoryMixWithOthers, -7);
    EXPECT_EQ(session.setAudioCategory(kAudioSessionCategory_MediaPlayback), -7);
    EXPECT_EQ(calls(), (Calls{"set acat medi", "set cmix 1"}));

    failNextSessionPropertyCall(kAudioSessionProperty_AudioRouteChange, -9);
    EXPECT_EQ(session.listenForRouteChanges(), -9);
    EXPECT_EQ(session.listenForRouteChanges(), 1);
    EXPECT_EQ(session.listenForRouteChanges(), 1);
    EXPECT_EQ(calls(), (Calls{"listen roch", "listen roch"}));
}

std::vector<std::string> heard;
void hearA(void* data, uint32_t state) {
    heard.push_back("a" + std::to_string(state) + (data ? "+" : ""));
}
void hearB(void*, uint32_t state) {
    heard.push_back("b" + std::to_string(state));
}

TEST_F(AudioSessionTest, InterruptionsReachEveryListenerOfThePairs) {
    heard.clear();
    session.initAudioSession();
    int data = 0;
    session.addInterruptionListener(hearA, &data);
    session.addInterruptionListener(hearA, &data);
    session.addInterruptionListener(hearB, nullptr);
    session.removeInterruptionListener(hearB, &data);
    EXPECT_EQ(session.interruptionListenerCount(), 3u) << "one pair twice is two listeners";
    beginInterruption();
    EXPECT_EQ(heard, (std::vector<std::string>{"a1+", "a1+", "b1"}));
    session.removeInterruptionListener(hearA, &data);
    heard.clear();
    endInterruption();
    EXPECT_EQ(heard, (std::vector<std::string>{"a0+", "b0"}));
}

TEST_F(AudioSessionTest, TheMixersVoiceModeSelectsPlayAndRecord) {
    player::PlatformSoundMix mix;
    session.initAudioSession();
    mix.setAudioPlaybackMode(1);
    EXPECT_EQ(session.audioPlaybackMode(), 1);
    EXPECT_EQ(value(kAudioSessionProperty_AudioCategory), kAudioSessionCategory_PlayAndRecord);
    mix.setSpeakerphoneForVoice(true);
    EXPECT_EQ(value(kAudioSessionProperty_OverrideAudioRoute), kAudioSessionOverrideAudioRoute_Speaker);
    mix.setAudioPlaybackMode(2);
    EXPECT_EQ(value(kAudioSessionProperty_AudioCategory), kAudioSessionCategory_AmbientSound);
}

} // namespace
} // namespace ctshell
