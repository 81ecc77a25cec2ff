#include "tools/qvfbuild/AssetCodecs.h"

#include <png.h>

#include <cstring>
#include <string>

#include "bytes/ByteOrder.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace qvfbuild {

Image decodePng(const std::vector<uint8_t>& png) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size()))
        throw BuildError(std::string("PNG: ") + img.message);
    img.format = PNG_FORMAT_RGBA;
    if (img.width > 0xFFFF || img.height > 0xFFFF) {
        png_image_free(&img);
        throw BuildError("PNG: image larger than 65535 pixels");
    }
    Image out;
    out.width = img.width;
    out.height = img.height;
    out.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        std::string msg = img.message;
        png_image_free(&img);
        throw BuildError("PNG: " + msg);
    }
    return out;
}

std::vector<uint8_t> losslessPixels(const Image& im, bool withAlpha) {
    std::vector<uint8_t> out;
    out.reserve(im.rgba.size());
    for (size_t i = 0; i + 3 < im.rgba.size(); i += 4) {
        uint32_t r = im.rgba[i], g = im.rgba[i + 1], b = im.rgba[i + 2], a = im.rgba[i + 3];
        if (withAlpha) {
            // Rounded premultiplication, as image libraries do it.
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
        } else {
            a = 255;
        }
        out.insert(out.end(), {uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b)});
    }
    return out;
}

namespace {

int rateCode(uint32_t hz, bool allow5k) {
    switch (hz) {
    case 5512:
    case 5513:
        return allow5k ? 0 : -1;
    case 11025:
        return 1;
    case 22050:
        return 2;
    case 44100:
        return 3;
    default:
        return -1;
    }
}

} // namespace

SoundData parseWav(const std::vector<uint8_t>& w, int codec) {
    if (codec != 0 && codec != 3) throw BuildError("WAV: codec must be 0 or 3");
    if (w.size() < 12 || std::memcmp(w.data(), "RIFF", 4) || std::memcmp(w.data() + 8, "WAVE", 4))
        throw BuildError("WAV: not a RIFF WAVE file");
    uint32_t channels = 0, rate = 0, bits = 0, fmtTag = 0;
    const uint8_t* data = nullptr;
    uint32_t dataLen = 0;
    size_t p = 12;
    while (p + 8 <= w.size()) {
        uint32_t len = bytes::loadLe32(&w[p + 4]);
        if (len > w.size() - p - 8) len = uint32_t(w.size() - p - 8);
        if (!std::memcmp(&w[p], "fmt ", 4) && len >= 16) {
            fmtTag = bytes::loadLe16(&w[p + 8]);
            channels = bytes::loadLe16(&w[p + 10]);
            rate = bytes::loadLe32(&w[p + 12]);
            bits = bytes::loadLe16(&w[p + 22]);
        } else if (!std::memcmp(&w[p], "data", 4)) {
            data = &w[p + 8];
            dataLen = len;
        }
        p += 8 + size_t(len) + (len & 1);
    }
    if (fmtTag != 1 && fmtTag != 0xFFFE) throw BuildError("WAV: only PCM is accepted");
    if (!data) throw BuildError("WAV: no data chunk");
    if (channels != 1 && channels != 2) throw BuildError("WAV: 1 or 2 channels only");
    if (bits != 8 && bits != 16) throw BuildError("WAV: 8 or 16 bits only");
    int rc = rateCode(rate, true);
    if (rc < 0)
        throw BuildError("WAV: rate " + std::to_string(rate) + " is not 5512, 11025, 22050 or 44100 Hz");
    SoundData s;
    s.format = uint8_t(codec << 4 | rc << 2 | (bits == 16 ? 2 : 0) | (channels == 2 ? 1 : 0));
    uint32_t frame = channels * bits / 8;
    s.sampleCount = dataLen / frame;
    s.data.assign(data, data + size_t(s.sampleCount) * frame);
    return s;
}

namespace {

struct Mp3Frame {
    uint32_t length = 0, rate = 0, samples = 0, channels = 0;
};

// The frame at p, or length 0 when there is no valid header there.
Mp3Frame mp3Frame(const uint8_t* p, size_t left) {
    Mp3Frame f;
    if (left < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return f;
    int version = (p[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = (p[1] >> 1) & 3;   // 1 layer III
    int bitIdx = p[2] >> 4, rateIdx = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitIdx == 0 || bitIdx == 15 || rateIdx == 3) return f;
    static const int br1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int br2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[] = {44100, 48000, 32000};
    uint32_t rate = uint32_t(rates[rateIdx]) >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    uint32_t kbps = uint32_t(version == 3 ? br1[bitIdx] : br2[bitIdx]);
    f.samples = version == 3 ? 1152 : 576;
    f.length = (f.samples / 8 * kbps * 1000) / rate + uint32_t(pad);
    f.rate = rate;
    f.channels = (p[3] >> 6) == 3 ? 1 : 2;
    return f;
}

// The offset of the "Xing" or "Info" tag in an information frame, or 0.
uint32_t infoTag(const uint8_t* p, const Mp3Frame& f) {
    for (uint32_t i = 4; i + 4 <= f.length && i < 40; ++i)
        if (!std::memcmp(p + i, "Xing", 4) || !std::memcmp(p + i, "Info", 4)) return i;
    return 0;
}

// The LAME extension's encoder delay (12 bits at byte 21 of it) plus the
// decoder delay, or -1.
int32_t lameStartSkip(const uint8_t* p, const Mp3Frame& f) {
    for (uint32_t i = 4; i + 24 <= f.length; ++i)
        if (!std::memcmp(p + i, "LAME", 4)) return int32_t(uint32_t(p[i + 21]) << 4 | p[i + 22] >> 4) + 529;
    return -1;
}

} // namespace

SoundData parseMp3(const std::vector<uint8_t>& m) {
    size_t p = 0;
    if (m.size() >= 10 && !std::memcmp(m.data(), "ID3", 3)) {
        p = 10 + (size_t(m[6] & 0x7F) << 21 | size_t(m[7] & 0x7F) << 14 | size_t(m[8] & 0x7F) << 7 |
                  (m[9] & 0x7F));
        if (m[5] & 0x10) p += 10;
    }
    size_t end = m.size();
    if (end >= 128 && !std::memcmp(&m[end - 128], "TAG", 3)) end -= 128;
    SoundData s;
    uint32_t rate = 0, channels = 0;
    bool first = true;
    while (p < end) {
        Mp3Frame f = mp3Frame(&m[p], end - p);
        if (!f.length) {
            if (first) {
                ++p; // junk before the first frame
                continue;
            }
            break;
        }
        if (f.length > end - p) break; // a cut last frame is left out
        if (first) {
            rate = f.rate;
            channels = f.channels;
            first = false;
            if (infoTag(&m[p], f)) {
                s.startSkip = lameStartSkip(&m[p], f);
                p += f.length;
                continue;
            }
        } else if (f.rate != rate) {
            throw BuildError("MP3: the sample rate changes between frames");
        }
        s.data.insert(s.data.end(), m.begin() + long(p), m.begin() + long(p + f.length));
        s.sampleCount += f.samples;
        p += f.length;
    }
    if (s.data.empty()) throw BuildError("MP3: no MPEG audio layer III frames");
    int rc = rateCode(rate, false);
    if (rc < 0) throw BuildError("MP3: rate " + std::to_string(rate) + " is not 11025, 22050 or 44100 Hz");
    s.format = uint8_t(2 << 4 | rc << 2 | 2 | (channels == 2 ? 1 : 0));
    return s;
}

} // namespace qvfbuild
