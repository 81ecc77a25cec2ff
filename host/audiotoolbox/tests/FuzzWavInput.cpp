// Any bytes as the WAV file the audio input captures from (a microphone's
// stand-in): written to a file and loaded as the input source. Checks: no
// crash, no hang; a file that loads holds at most as many samples as its
// bytes can carry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/audiotoolbox/AudioInputQueue.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_wav_input." + std::to_string(getpid()) +
               ".wav";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    hostaudio::InputConfig config;
    config.wavPath = scratchPath();
    config.paced = false;
    if (hostaudio::configureInput(config)) check(hostaudio::inputSamplesLeft() <= size / 2);
    std::remove(scratchPath().c_str());
    return 0;
}
