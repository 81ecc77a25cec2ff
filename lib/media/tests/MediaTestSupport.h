// What the sound tests run over: a mixer on a null device, the player as
// the mixer sees it (completions kept for the test to deliver), a fake URL
// loader that the test feeds, and a sound host tying them to the player,
// which notes every raised event as an "event TYPE ..." line and hands it to
// the player's dispatching sink, so script listeners hear it. MediaFixture
// runs the case block's code in a content file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/media/SoundEventDispatch.h"
#include "api/media/SoundEvents.h"
#include "api/media/SoundHost.h"
#include "api/media/SoundObject.h"
#include "api/system/PlayerToplevelMaker.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "tests/support/peer/Peer.h"
#include "vm/core/Atom.h"

namespace qvmplus {
class ByteArrayObject;
class ClassClosure;
class ScriptObject;
class Toplevel;
} // namespace qvmplus

namespace player::testing {

class NullSoundMix : public SoundMix {
public:
    bool deviceOpen(int) override { return open_ = true; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = 0xF; // 44.1 kHz, 16-bit, stereo
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord* r) override {
        last.assign(reinterpret_cast<int16_t*>(r->data), reinterpret_cast<int16_t*>(r->data + r->byteSize));
    }
    // Renders the next device buffer (1,024 frames, the two buffers in
    // turn, each reported played when it is filled again), sweeps the
    // channels that ended, and returns its samples.
    std::vector<int16_t> render() {
        fillBuffer(index_, 0);
        setBufferPlayTime(index_, 1);
        index_ ^= 1;
        sweep();
        return last;
    }
    std::vector<int16_t> last;

private:
    bool open_ = false;
    int index_ = 0;
};

class TestMixerPlayer : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { completed.push_back(c); }
    SoundXform globalSoundTransform() const override { return global; }
    SoundXform global;
    ~TestMixerPlayer() override {
        for (MixerChannel* c : completed) c->release();
    }
    std::vector<MixerChannel*> completed;
};

class FakeSoundLoader : public SoundStreamLoader {
public:
    explicit FakeSoundLoader(bool* cancelled) : cancelled_(cancelled) {}
    void cancel() override { *cancelled_ = true; }

private:
    bool* cancelled_;
};

class FakeSoundHost : public SoundHost, public SoundEventSink {
public:
    FakeSoundHost() { mix.init(&lock); }
    ~FakeSoundHost() override { mix.shutdown(); }

    SoundMix* soundMix() override { return withMixer ? &mix : nullptr; }
    MixerPlayer* mixerPlayer() override { return &mixerPlayerImpl; }
    int32_t rootContentVersion() override { return contentVersion; }
    SoundEventSink* soundEvents() override { return this; }
    bool embeddedSound(qvmplus::Toplevel*, qvmplus::Traits* traits, EmbeddedSound& out) override;
    int32_t classifySoundUrl(const std::string& url, SecurityContext*) override {
        auto it = verdicts.find(url);
        return it == verdicts.end() ? 1 : it->second;
    }
    std::unique_ptr<SoundStreamLoader> startSoundLoad(qvmplus::SoundObject* sound, const std::string& url,
                                                      ScriptLoadRequest*, bool checkPolicyFile) override {
        loads.push_back({sound, url, checkPolicyFile});
        loaderCancelled = false;
        return std::make_unique<FakeSoundLoader>(&loaderCancelled);
    }
    void dispatchSoundEvent(qvmplus::ScriptObject* target, const SoundEvent& event) override;
    bool hasSoundListener(qvmplus::ScriptObject* target, const char* type) override {
        if (std::string(type) == "sampleData" && onSampleData) return true;
        return dispatching.hasSoundListener(target, type);
    }
    bool localFileProtection() override { return protectLocalFiles; }
    void setGlobalSoundTransform(const SoundXform& x) override { mixerPlayerImpl.global = x; }
    int32_t soundBufferTime() override { return bufferTime; }
    void setSoundBufferTime(int32_t value) override { bufferTime = value; }
    SecurityContext* stageOwnerContext() override { return stageOwner; }
    bool canAccessStage(SecurityContext* caller) override { return !stageOwner || caller == stageOwner; }
    SecurityContext* contextForSoundUrl(const std::string& url) override {
        auto it = urlContexts.find(url);
        return it == urlContexts.end() ? nullptr : it->second;
    }

    struct Load {
        qvmplus::SoundObject* sound;
        std::string url;
        bool checkPolicyFile;
    };
    DispatchingSoundEventSink dispatching;
    PlatformCriticalSection lock;
    NullSoundMix mix;
    TestMixerPlayer mixerPlayerImpl;
    bool withMixer = true;
    int32_t contentVersion = 10;
    std::map<std::string, int32_t> verdicts;
    std::map<std::string, SecurityContext*> urlContexts;
    // Sounds linked to classes, by class name.
    std::map<std::string, SoundDesc> embedded;
    std::vector<Load> loads;
    bool loaderCancelled = false;
    bool protectLocalFiles = true;
    int32_t bufferTime = 5;
    // Null: every caller may reach the stage.
    SecurityContext* stageOwner = nullptr;
    // The lines of the raised events, in order.
    std::vector<std::string> events;
    // The "sampleData" listener of every sound (none while empty); the
    // positions of the events it received.
    std::function<void(qvmplus::ScriptObject* target, const SoundEvent& event)> onSampleData;
    std::vector<double> sampleDataPositions;
};

// What a command (run by the shell) writes to its standard output, without
// the final line breaks.
std::string commandOutput(const std::string& command);

// The named rows of a file of fixtures/ (written by make-sound-fixtures):
// each line "NAME COUNT V1 V2 ...".
std::map<std::string, std::vector<double>> readSoundFixture(const std::string& file);

// A player, its core over the player library, a content file and the
// case block loaded into it, with the sound host installed.
class MediaFixture : public CorePlayerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs f inside the player, with the case block's code context current;
    // false (and a test failure) when a script error escaped.
    bool inContent(const std::function<void()>& f);
    // A class of the case block by its name.
    qvmplus::ClassClosure* caseClass(const std::string& name);
    // Calls a static function of a case class with arguments.
    qvmplus::Atom callStatic(const std::string& className, const char* function,
                             std::vector<qvmplus::Atom> args = {});
    // The traced text so far.
    std::string traced();
    // Delivers the completions the mixer queued.
    void deliverCompletions();
    qvmplus::Atom str(const char* s);
    qvmplus::Atom num(double d);
    qvmplus::SoundObject* soundAt(qvmplus::Atom a);
    qvmplus::ByteArrayObject* newBytes();
    // How many event lines of that text the host wrote.
    size_t count(const std::string& event);

    // The sound of the case block's EmbeddedTone class: 4,410 frames (100 ms)
    // of 16-bit stereo PCM at 44.1 kHz, left 10,000 and right -10,000; of
    // EmbeddedLowTone: 2,205 frames at 22.05 kHz, mono, 8-bit 0xC0.
    static constexpr int kToneFrames = 4410;
    static constexpr int16_t kToneLeft = 10000;
    std::vector<uint8_t> tone;
    std::vector<uint8_t> lowTone;

    FakeSoundHost host;
    PlayerToplevelMaker maker;
    std::unique_ptr<ScriptPlayer> file;
    qvmplus::Toplevel* toplevel = nullptr;

private:
    struct State;
    std::shared_ptr<State> state_;
    FILE* traceStream_ = nullptr;
    char* traceBuffer_ = nullptr;
    size_t traceSize_ = 0;
};

} // namespace player::testing

// Skips (fails under CI=true) when a tool the check reads with is missing:
// the PROBE command (a std::string or literal) must succeed.
#define REQUIRE_TOOL(probe, what) NIMBRA_REQUIRE_PEER(::nimbra::test::commandSucceeds(probe), what)
