// Runs the mixer's arithmetic on requests read from standard input, one per
// line, and writes each answer as one line of integers, for mixer_model.py
// to compare with its numpy model:
//   concat A(5) B(5)                 -> the transform that applies A, then B
//   apply FORMAT FRAMES X(5) S(...)  -> the samples after applySoundXform
//   mix DEVICE N FRAMES G(5) then per channel HAS_X X(5) S(FRAMES * 2)
//                                    -> one device buffer of the N channels
//                                       (G the player's global transform)
// A transform is volume, left-to-left, right-to-left, left-to-right,
// right-to-right. Samples are signed 16-bit, or 0..255 for 8-bit formats.
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace player {
namespace {

class NullMix : public SoundMix {
public:
    NullMix(int format, int bytes) : format_(format), bytes_(bytes) {}
    bool deviceOpen(int) override { return open_ = true; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = format_;
        *count = 2;
        *bytes = bytes_;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord* r) override { last.assign(r->data, r->data + r->byteSize); }

    std::vector<uint8_t> last;

private:
    int format_;
    int bytes_;
    bool open_ = false;
};

class ModelPlayer : public MixerPlayer {
public:
    ~ModelPlayer() override {
        for (MixerChannel* c : completed) c->release();
    }
    void queueSoundComplete(MixerChannel* c) override { completed.push_back(c); }
    int32_t soundTimeMs() const override { return 0; }
    SoundXform globalSoundTransform() const override { return global; }

    std::vector<MixerChannel*> completed;
    SoundXform global;
};

SoundXform readXform(std::istream& in) {
    SoundXform x;
    in >> x.volume >> x.leftToLeft >> x.rightToLeft >> x.leftToRight >> x.rightToRight;
    return x;
}

void writeXform(const SoundXform& x) {
    std::printf("%d %d %d %d %d\n", x.volume, x.leftToLeft, x.rightToLeft, x.leftToRight, x.rightToRight);
}

void writeSamples(const std::vector<int>& v) {
    std::string line;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) line += ' ';
        line += std::to_string(v[i]);
    }
    std::printf("%s\n", line.c_str());
}

// Bytes of `count` samples of the format's width.
std::vector<uint8_t> readSamples(std::istream& in, int format, int count) {
    bool wide = soundformat::is16Bit(format);
    std::vector<uint8_t> bytes(size_t(count) * (wide ? 2 : 1));
    for (int i = 0; i < count; ++i) {
        int v = 0;
        in >> v;
        if (wide) {
            auto s = static_cast<int16_t>(v);
            std::memcpy(&bytes[size_t(i) * 2], &s, 2);
        } else {
            bytes[size_t(i)] = static_cast<uint8_t>(v);
        }
    }
    return bytes;
}

std::vector<int> samplesOf(const std::vector<uint8_t>& bytes, int format) {
    std::vector<int> out;
    if (soundformat::is16Bit(format)) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t s;
            std::memcpy(&s, &bytes[i], 2);
            out.push_back(s);
        }
    } else {
        out.assign(bytes.begin(), bytes.end());
    }
    return out;
}

void mixRequest(std::istream& in) {
    int device = 0, n = 0, frames = 0;
    in >> device >> n >> frames;
    ModelPlayer player;
    player.global = readXform(in);
    // Every channel carries one device buffer of PCM already in the device
    // format, so only the transform and the sum act on it.
    std::vector<std::unique_ptr<SoundDesc>> descs;
    std::vector<std::vector<uint8_t>> data;
    std::vector<int> answers;
    PlatformCriticalSection lock;
    {
        NullMix mix(device, frames * soundformat::bytesPerFrame(device));
        mix.init(&lock);
        for (int k = 0; k < n; ++k) {
            int hasX = 0;
            in >> hasX;
            SoundXform x = readXform(in);
            data.push_back(readSamples(in, device, frames * 2));
            auto desc = std::make_unique<SoundDesc>(device);
            desc->data = data.back().data();
            desc->dataLength = static_cast<int>(data.back().size());
            desc->sampleCount = frames;
            auto* c = new MixerChannel(&player, nullptr);
            c->addRef();
            c->desc = desc.get();
            if (hasX) c->setTransform(x);
            answers.push_back(mix.addChannel(c, 10));
            c->release();
            descs.push_back(std::move(desc));
        }
        for (int a : answers)
            if (a != 1) {
                std::printf("refused\n");
                mix.shutdown();
                return;
            }
        mix.fillBuffer(0, 0);
        writeSamples(samplesOf(mix.last, device));
        mix.shutdown();
    }
}

int run() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (op == "concat") {
            SoundXform a = readXform(in), b = readXform(in), out;
            SoundXform::concat(&out, a, b);
            writeXform(out);
        } else if (op == "apply") {
            int format = 0, frames = 0;
            in >> format >> frames;
            SoundXform x = readXform(in);
            if (!soundformat::is16Bit(format)) {
                std::fprintf(stderr, "apply takes 16-bit formats only\n");
                return 2;
            }
            std::vector<uint8_t> bytes = readSamples(in, format, frames * soundformat::channels(format));
            applySoundXform(reinterpret_cast<int16_t*>(bytes.data()), frames, format, x);
            writeSamples(samplesOf(bytes, format));
        } else if (op == "mix") {
            mixRequest(in);
        } else if (!op.empty()) {
            std::fprintf(stderr, "unknown request: %s\n", op.c_str());
            return 2;
        }
        if (!in) {
            std::fprintf(stderr, "malformed request: %s\n", op.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace
} // namespace player

int main() {
    return player::run();
}
