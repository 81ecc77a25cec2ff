#include "runner/RunnerSoundMix.h"

#include "host/audiotoolbox/AudioOutput.h"
#include "player/foundation/CTGlobals.h"
#include "player/media/PlatformSoundMix.h"
#include "runner/ClockSoundMix.h"
#include "shell/player/CTAudioSession.h"

namespace player {

RunnerSoundMix::RunnerSoundMix(CTGlobals* globals, bool wantsDevice, FILE* err, const char* who) {
    bool device = false;
    if (wantsDevice) {
        std::string reason;
        device = hostaudio::probeSdlOutput(&reason);
        if (!device) {
            std::fprintf(err, "%s: no sound output (%s): playing without sound\n", who,
                         reason.empty() ? "no audio device" : reason.c_str());
            std::fflush(err);
        }
    }
    if (device) {
        // The queues play on SDL's device, and the shell's audio session
        // carries the device's interruptions to the mixer.
        hostaudio::configureOutput({hostaudio::OutputSink::Sdl, ""});
        sdlSink_ = true;
        ctshell::CTAudioSession::shared();
        globals->soundMixFactory = [](CTGlobals* g) { return PlatformSoundMix::create(g); };
    } else {
        globals->soundMixFactory = [](CTGlobals*) -> SoundMix* { return new ClockSoundMix; };
    }
    globals->soundMixRelease = [](SoundMix* m) {
        m->close();
        delete m;
    };
    mix_ = globals->soundMix();
    clock_ = dynamic_cast<ClockSoundMix*>(mix_);
    device_ = dynamic_cast<PlatformSoundMix*>(mix_);
}

RunnerSoundMix::~RunnerSoundMix() {
    // The globals delete the mixer; later queues play on the default sink.
    if (sdlSink_) hostaudio::configureOutput({});
}

bool RunnerSoundMix::openWav(const std::string& path) {
    if (clock_) return clock_->openWav(path);
    return device_ && device_->openWav(path);
}

void RunnerSoundMix::renderUntil(double ms) {
    if (clock_) clock_->renderUntil(ms);
}

bool RunnerSoundMix::finish(double ms) {
    if (clock_) return clock_->finish(ms);
    return !device_ || device_->finishWav();
}

} // namespace player
