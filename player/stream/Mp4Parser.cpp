#include "player/stream/Mp4Parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "player/stream/ByteStore.h"

namespace player {

namespace {

constexpr int64_t kNoLimit = INT64_MAX;
constexpr uint32_t kMaxTableEntries = 1398101;
constexpr uint32_t kMaxSizeEntries = 4194304;
constexpr uint32_t kMaxDescriptions = 155344;
constexpr uint32_t kMaxPdinPairs = 2097151;
constexpr uint64_t kMaxSamples = 1u << 24;
constexpr uint32_t kMaxText = 65535;
constexpr uint32_t kMaxPicture = 4194304;
// Containers deeper than this are refused (a file of nested boxes would
// otherwise run the walk's recursion out of stack).
constexpr int kMaxDepth = 32;

// Boxes of which a track or the movie takes one.
enum SeenBit : uint32_t {
    kSeenStsd = 1,
    kSeenStts = 2,
    kSeenCtts = 4,
    kSeenStsc = 8,
    kSeenStss = 16,
    kSeenStsz = 32,
    kSeenStco = 64,
};

bool isAvcFormat(uint32_t f) {
    return f == fourcc("avc1") || f == fourcc("H264") || f == fourcc("h264");
}
bool isVp6Format(uint32_t f) {
    return f == fourcc("VP60") || f == fourcc("VP61") || f == fourcc("VP62") || f == fourcc("VP6F") ||
           f == fourcc("VP6A");
}

uint8_t typeOfFormat(uint32_t f) {
    if (f == fourcc("qmf0")) return kMp4Qmf0;
    if (f == fourcc("qmf3")) return kMp4Qmf3;
    if (f == fourcc("VP6A")) return kMp4Vp6Alpha;
    if (isVp6Format(f)) return kMp4Vp6;
    if (isAvcFormat(f)) return kMp4Avc;
    if (f == fourcc(".mp3")) return kMp4Mp3;
    if (f == fourcc("mp4a")) return kMp4Aac;
    if (f == fourcc("tx3g") || f == fourcc("text")) return kMp4Text;
    if (f == fourcc("png ") || f == fourcc("jpeg") || f == fourcc("gif ")) return kMp4Image;
    return kMp4Skip;
}

const uint32_t kAacRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                16000, 12000, 11025, 8000,  0,     0,     0,     0};

const uint8_t kXmpUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                              0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

int64_t roundMs(int64_t units, uint32_t timescale) {
    return int64_t(std::nearbyint(double(units) / double(timescale) * 1000.0));
}

} // namespace

namespace mp4walk {

// Reads big-endian numbers and byte runs from a store through a window, at
// a store position the walk sets itself. The window's bytes are read
// through the toolkit's cursor, whose position is the reader's; a read the
// window does not hold refills it from the store at the position. A read
// that would cross the end of the box being read sets `tooShort` (the box
// is left at its end); one the store cannot satisfy sets `readError` (more
// data is needed).
struct BoxReader {
    BoxReader() = default;
    // The cursor points into the reader's own window, so a copy would read
    // the first reader's bytes.
    BoxReader(const BoxReader&) = delete;
    BoxReader& operator=(const BoxReader&) = delete;

    ByteStore* store = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    // The end of the box being read, a store position.
    int64_t limit = kNoLimit;
    bool readError = false;
    bool tooShort = false;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool failed() const { return readError || tooShort; }

    int64_t position() const { return windowStart_ + int64_t(in_.position()); }
    // Moves to a store position: within the window the cursor moves, else
    // the window starts empty there and the next read fills it.
    void moveTo(int64_t at) {
        if (at >= windowStart_ && uint64_t(at - windowStart_) <= in_.size()) {
            in_.seek(size_t(at - windowStart_));
            return;
        }
        windowStart_ = at;
        in_ = bytes::ByteCursor(window_, 0);
    }

    bool fits(uint64_t n) {
        if (failed()) return false;
        if (n > uint64_t(limit - position())) {
            tooShort = true;
            return false;
        }
        return true;
    }
    uint32_t u8() { return held(1) ? in_.u8() : 0; }
    uint32_t u16() { return held(2) ? in_.be16() : 0; }
    uint32_t u24() { return held(3) ? in_.be24() : 0; }
    uint32_t u32() { return held(4) ? in_.be32() : 0; }
    uint64_t u64() { return held(8) ? in_.be64() : 0; }
    // A number of 1 to 4 bytes.
    uint32_t number(uint32_t width) {
        return width == 1 ? u8() : width == 2 ? u16() : width == 3 ? u24() : u32();
    }
    void skip(uint64_t n) {
        if (fits(n)) moveTo(position() + int64_t(n));
    }
    // n bytes into out (read in pieces so a closing stream stops a long read).
    bool bytes(std::string& out, uint64_t n) {
        if (!fits(n)) return false;
        out.resize(size_t(n));
        uint64_t done = 0;
        while (done < n) {
            if (cancelled()) {
                readError = true;
                return false;
            }
            const uint32_t piece = uint32_t(std::min<uint64_t>(n - done, 1u << 20));
            if (in_.fits(piece)) {
                in_.copy(&out[done], piece);
            } else if (store->readAt(position(), &out[done], piece)) {
                moveTo(position() + piece);
            } else {
                readError = true;
                return false;
            }
            done += piece;
        }
        return true;
    }

private:
    // Whether the box and the window hold n bytes at the position, the
    // window refilled from the store when it does not.
    bool held(uint32_t n) {
        if (!fits(n)) return false;
        if (in_.fits(n)) return true;
        const int64_t at = position();
        int64_t reached = 0;
        uint32_t got = 0;
        if (store->seek(at, ByteStore::kFromStart, &reached) && reached == at)
            store->read(window_, sizeof window_, &got);
        windowStart_ = at;
        in_ = bytes::ByteCursor(window_, got);
        if (got < n) {
            readError = true;
            return false;
        }
        return true;
    }

    uint8_t window_[65536];
    int64_t windowStart_ = 0;
    bytes::ByteCursor in_{window_, 0};
};

} // namespace mp4walk

using mp4walk::BoxReader;

void Mp4Parser::reset() {
    videoTrack = audioTrack = -1;
    progressiveInfo.clear();
    chapters.clear();
    structureError = movieParsed = false;
    audioCodec = 0;
    hasAvc = hasVideo = hasDataTrack = hasText = hasImages = false;
    tags.clear();
    tracks.clear();
    movieTimescale = movieDuration = 0;
    sampleCount = 0;
    moovPosition = storeSize = 0;
    pictureBytes = 0;
    errorText = nullptr;
    pdinSeen_ = chplSeen_ = false;
    knownTotal_ = -1;
    // Never reallocated during a walk (handlers hold track pointers).
    tracks.reserve(kMaxTracks);
}

struct Mp4Parser::Walk {
    Mp4Parser& p;
    BoxReader r;
    int64_t total;
    bool moovSeen = false;
    bool done = false;
    int depth = 0;
    int track = -1;
    int description = -1;

    enum Result { kGoOn, kStop };

    Walk(Mp4Parser& parser, ByteStore* store, const std::atomic<bool>* cancel, int64_t knownTotal)
        : p(parser), total(knownTotal) {
        r.store = store;
        r.cancel = cancel;
    }

    Result error(const char* why) {
        p.structureError = true;
        if (!p.errorText) p.errorText = why;
        return kStop;
    }
    Mp4Track* currentTrack() { return track >= 0 ? &p.tracks[size_t(track)] : nullptr; }
    SampleDescription* currentDescription() {
        Mp4Track* t = currentTrack();
        return t && description >= 0 && size_t(description) < t->descriptions.size()
                   ? &t->descriptions[size_t(description)]
                   : nullptr;
    }

    // The boxes from the position to end. False when the walk stopped
    // (more data needed, an error, the movie done or a cancel).
    bool walk(int64_t end) {
        while (!r.cancelled()) {
            if (total >= 0 && r.position() >= total - 1 && !moovSeen) {
                error("the file ends without a movie box");
                return false;
            }
            if (r.position() >= end) return true;
            const int64_t start = r.position();
            const int64_t outer = r.limit;
            r.tooShort = false;
            uint64_t size = r.u32();
            const uint32_t type = r.u32();
            int64_t header = 8;
            if (!r.failed() && size == 1) {
                size = r.u64();
                header = 16;
                if (!r.failed() && int64_t(size) < 0) return error("negative box size"), false;
            }
            if (r.readError) return false;
            if (r.tooShort) {
                // Fewer than a header's bytes left in the container.
                r.limit = outer;
                r.moveTo(end);
                return true;
            }
            if (size == 0) {
                r.limit = outer;
                r.moveTo(end);
                return true;
            }
            if (size < uint64_t(header)) return error("box shorter than its header"), false;
            if (size > uint64_t(INT64_MAX - start)) return error("box size out of range"), false;
            const int64_t boxEnd = start + int64_t(size);
            r.limit = std::min(boxEnd, outer);
            if (++depth > kMaxDepth) return error("boxes nested too deeply"), false;
            const Result result = box(type, start, boxEnd);
            --depth;
            r.limit = outer;
            if (result == kStop || r.readError || p.structureError || done) return false;
            r.tooShort = false;
            r.moveTo(boxEnd);
        }
        return false;
    }

    bool fullBoxVersion(uint32_t* version) {
        *version = r.u8();
        return !r.failed();
    }

    Result box(uint32_t type, int64_t start, int64_t boxEnd) {
        Mp4Track* t = currentTrack();
        switch (type) {
        case fourcc("moov"):
            return moov(start, boxEnd);
        case fourcc("trak"): {
            if (p.tracks.size() >= kMaxTracks) {
                done = true; // no verdict
                return kStop;
            }
            p.tracks.emplace_back();
            p.tracks.back().timescale = p.movieTimescale;
            const int saved = track, savedDescription = description;
            track = int(p.tracks.size() - 1);
            description = -1;
            const bool ok = walk(boxEnd);
            track = saved;
            description = savedDescription;
            return ok ? kGoOn : kStop;
        }
        case fourcc("mdia"):
        case fourcc("minf"):
        case fourcc("stbl"):
        case fourcc("udta"):
            return walk(boxEnd) ? kGoOn : kStop;
        case fourcc("meta"):
            r.skip(4);
            if (r.failed()) return kGoOn;
            return walk(boxEnd) ? kGoOn : kStop;
        case fourcc("mvhd"):
            return mvhd();
        case fourcc("tkhd"):
            return tkhd(t);
        case fourcc("mdhd"):
            return mdhd(t);
        case fourcc("stsd"):
            return stsd(t);
        case fourcc("stts"):
            return timeTable(t, kSeenStts, t ? &t->times : nullptr, true);
        case fourcc("ctts"):
            return timeTable(t, kSeenCtts, t ? &t->compositions : nullptr, false);
        case fourcc("stsc"):
            return stsc(t);
        case fourcc("stss"):
            return stss(t);
        case fourcc("stsz"):
            return stsz(t);
        case fourcc("stco"):
            return stco(t, 4);
        case fourcc("co64"):
            return stco(t, 8);
        case fourcc("avcC"):
            return avcC(start, boxEnd);
        case fourcc("esds"):
            return esds();
        case fourcc("chpl"):
            return chpl(t);
        case fourcc("pdin"):
            return pdin(start, boxEnd);
        case fourcc("ilst"):
            return p.tags.size() < kMaxTags ? ilst(boxEnd) : kGoOn;
        case fourcc("titl"):
        case fourcc("dscp"):
        case fourcc("cprt"):
        case fourcc("auth"):
            return userString(type, start, boxEnd);
        default:
            return kGoOn;
        }
    }

    Result moov(int64_t start, int64_t boxEnd) {
        moovSeen = true;
        p.moovPosition = r.position();
        (void)start;
        if (boxEnd > p.storeSize) {
            if (total >= 0 && boxEnd > total) return error("the movie box runs past the end of the file");
            return kStop;
        }
        if (!walk(boxEnd)) return kStop;
        p.countSamples();
        if (p.sampleCount < kMaxSamples) p.movieParsed = true;
        done = true;
        return kStop;
    }

    Result mvhd() {
        if (p.movieTimescale != 0) return error("a second movie header");
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version > 1) return kGoOn;
        r.skip(version == 1 ? 19 : 11);
        const uint32_t timescale = r.u32();
        if (r.failed()) return kGoOn;
        p.movieTimescale = timescale;
        if (timescale != 0) p.movieDuration = uint32_t(version == 1 ? r.u64() : r.u32());
        return kGoOn;
    }

    Result tkhd(Mp4Track* t) {
        if (!t) return error("a track header outside a track");
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version > 1) return kGoOn;
        r.skip(3 + (version == 1 ? 32 : 20) + 16);
        int32_t matrix[9];
        for (int32_t& word : matrix) word = int32_t(r.u32());
        if (!r.failed()) std::memcpy(t->matrix, matrix, sizeof matrix);
        return kGoOn;
    }

    Result mdhd(Mp4Track* t) {
        if (!t) return error("a media header outside a track");
        if (t->duration != 0) return error("a second media header");
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version > 1) return kGoOn;
        r.skip(version == 1 ? 19 : 11);
        const uint32_t timescale = r.u32();
        const int64_t duration = version == 1 ? int64_t(r.u64()) : int64_t(r.u32());
        if (r.failed() || timescale == 0) return kGoOn;
        if (duration < 0) return error("negative media duration");
        t->timescale = timescale;
        t->duration = duration;
        if (duration != 0) {
            const uint32_t language = r.u16();
            if (r.failed()) return kGoOn;
            t->language = uint16_t(language);
            ++t->requiredBoxes;
        }
        return kGoOn;
    }

    // Version 0 only, a second box of the kind an error; false to leave
    // the box (another version or too short).
    bool tableHeader(Mp4Track* t, uint32_t bit, Result* result) {
        *result = kGoOn;
        if (!t) {
            *result = error("a sample table outside a track");
            return false;
        }
        if (t->seen & bit) {
            *result = error("a second sample table of one kind");
            return false;
        }
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version != 0) return false;
        t->seen |= bit;
        r.skip(3);
        return !r.failed();
    }

    // count entries of `width` bytes into raw bytes.
    bool readEntries(uint64_t count, uint32_t width, std::string& raw) { return r.bytes(raw, count * width); }
    static uint32_t be32(const std::string& raw, size_t at) { return bytes::loadBe32(raw.data() + at); }
    static uint64_t be64(const std::string& raw, size_t at) { return bytes::loadBe64(raw.data() + at); }

    Result timeTable(Mp4Track* t, uint32_t bit, std::vector<Mp4Track::TimeRun>* out, bool counted) {
        Result result;
        if (!tableHeader(t, bit, &result)) return result;
        const uint32_t count = r.u32();
        if (r.failed()) return kGoOn;
        if (count == 0 || count > kMaxTableEntries) return error("sample table entry count out of range");
        std::string raw;
        if (!readEntries(count, 8, raw)) return kGoOn;
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t value = int32_t(be32(raw, size_t(i) * 8 + 4));
            (*out)[i] = {be32(raw, size_t(i) * 8), counted && value < 0 ? 0 : value};
        }
        if (counted) ++t->requiredBoxes;
        return kGoOn;
    }

    Result stsc(Mp4Track* t) {
        Result result;
        if (!tableHeader(t, kSeenStsc, &result)) return result;
        const uint32_t count = r.u32();
        if (r.failed()) return kGoOn;
        if (count == 0 || count > kMaxTableEntries) return error("sample-to-chunk entry count out of range");
        std::string raw;
        if (!readEntries(count, 12, raw)) return kGoOn;
        t->chunkRuns.resize(count + 1);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = size_t(i) * 12;
            t->chunkRuns[i] = {be32(raw, at) - 1, be32(raw, at + 4), be32(raw, at + 8)};
            sum += t->chunkRuns[i].samplesPerChunk;
            if (sum >= kMaxSamples) return error("too many samples per chunk");
        }
        t->chunkRuns[count] = {0xFFFFFFFFu, 0, 0};
        ++t->requiredBoxes;
        return kGoOn;
    }

    Result stss(Mp4Track* t) {
        Result result;
        if (!tableHeader(t, kSeenStss, &result)) return result;
        const uint32_t count = r.u32();
        if (r.failed()) return kGoOn;
        if (count > kMaxTableEntries) return error("sync sample count out of range");
        std::string raw;
        if (!readEntries(count, 4, raw)) return kGoOn;
        t->syncs.resize(count);
        for (uint32_t i = 0; i < count; ++i) t->syncs[i] = {be32(raw, size_t(i) * 4), -1, -1};
        t->hasSyncTable = true;
        return kGoOn;
    }

    Result stsz(Mp4Track* t) {
        Result result;
        if (!tableHeader(t, kSeenStsz, &result)) return result;
        if (r.limit - r.position() < 20 - 12) return error("sample size box too short");
        const uint32_t sampleSize = r.u32();
        uint64_t count = r.u32();
        if (r.failed()) return kGoOn;
        count = std::min<uint64_t>(count, uint64_t(r.limit - r.position()) / 4);
        if ((sampleSize == 0 && count == 0) || count > kMaxSizeEntries || sampleSize > 0xFFFFFF)
            return error("sample size table out of range");
        if (sampleSize != 0) {
            t->sizes.assign(1, sampleSize);
        } else {
            std::string raw;
            if (!readEntries(count, 4, raw)) return kGoOn;
            t->sizes.resize(size_t(count));
            for (size_t i = 0; i < count; ++i) t->sizes[i] = be32(raw, i * 4);
        }
        ++t->requiredBoxes;
        return kGoOn;
    }

    Result stco(Mp4Track* t, uint32_t width) {
        Result result;
        if (!tableHeader(t, kSeenStco, &result)) return result;
        const uint32_t count = r.u32();
        if (r.failed()) return kGoOn;
        if (count == 0 || count > kMaxTableEntries) return error("chunk offset count out of range");
        std::string raw;
        if (!readEntries(count, width, raw)) return kGoOn;
        t->chunkOffsets.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t offset =
                width == 8 ? int64_t(be64(raw, size_t(i) * 8)) : int64_t(be32(raw, size_t(i) * 4));
            if (offset < 0) return error("negative chunk offset");
            t->chunkOffsets[i] = offset;
        }
        ++t->requiredBoxes;
        return kGoOn;
    }

    Result stsd(Mp4Track* t) {
        Result result;
        if (!tableHeader(t, kSeenStsd, &result)) return result;
        const uint32_t count = r.u32();
        if (r.failed()) return kGoOn;
        if (count == 0 || count > kMaxDescriptions) return error("sample description count out of range");
        const int64_t boxLimit = r.limit;
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t entryStart = r.position();
            const uint32_t size = r.u32();
            const uint32_t format = r.u32();
            if (r.failed()) break;
            if (size < 8) return error("sample description shorter than its header");
            const int64_t entryEnd = entryStart + size;
            r.limit = std::min(entryEnd, boxLimit);
            t->descriptions.emplace_back();
            t->descriptions.back().format = format;
            description = int(t->descriptions.size() - 1);
            r.skip(4);
            t->descriptions.back().dataReference = uint16_t(r.u32());
            Result entryResult = r.failed() ? kGoOn : sampleEntry(t, format, entryEnd);
            description = -1;
            t = currentTrack();
            r.limit = boxLimit;
            if (entryResult == kStop || r.readError || p.structureError) return kStop;
            r.tooShort = false;
            if (entryEnd > boxLimit) break;
            r.moveTo(entryEnd);
        }
        ++t->requiredBoxes;
        return kGoOn;
    }

    // Looks through the rest of the entry for a child box of the type and
    // walks from there to the end of the entry.
    Result findChild(uint32_t type, int64_t entryEnd) {
        const int64_t end = std::min(entryEnd, r.limit);
        if (end - r.position() < 8) return kGoOn;
        std::string rest;
        const int64_t from = r.position();
        if (!r.bytes(rest, uint64_t(end - from))) return kGoOn;
        const uint8_t code[4] = {uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)};
        for (size_t at = 4; at + 4 <= rest.size(); ++at) {
            if (std::memcmp(rest.data() + at, code, 4) != 0) continue;
            r.moveTo(from + int64_t(at) - 4);
            return walk(end) ? kGoOn : kStop;
        }
        return kGoOn;
    }

    Result sampleEntry(Mp4Track* t, uint32_t format, int64_t entryEnd) {
        SampleDescription* d = currentDescription();
        const int index = track;
        if (isAvcFormat(format) || isVp6Format(format)) {
            r.skip(16);
            const int64_t width = r.u16();
            const int64_t height = r.u16();
            if (r.failed()) return kGoOn;
            const int32_t* m = t->matrix;
            const auto scaled = [](int64_t v) {
                return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            };
            d->displayWidth = scaled((height * m[3] + width * m[0] + 0x8000) / 0x10000);
            d->displayHeight = scaled((height * m[4] + width * m[1] + 0x8000) / 0x10000);
            t->displayWidth = d->displayWidth;
            t->displayHeight = d->displayHeight;
            if (p.videoTrack < 0) p.videoTrack = index;
            t->isVideo = true;
            r.skip(8);
            const uint32_t zero = r.u32();
            const uint32_t frames = r.u16();
            r.skip(34);
            const uint32_t predefined = r.u16();
            if (r.failed() || zero != 0 || frames != 1 || predefined != 0xFFFF) return kGoOn;
            if (format == fourcc("avc1")) return findChild(fourcc("avcC"), entryEnd);
            t->isPlayable = true;
            p.hasVideo = true;
            if (p.videoTrack < 0 || !p.tracks[size_t(p.videoTrack)].isPlayable) p.videoTrack = index;
            return kGoOn;
        }
        if (format == fourcc("mp4a") || format == fourcc(".mp3")) {
            t->isAudio = true;
            const uint32_t version = r.u16();
            r.skip(6);
            d->channels = uint16_t(r.u16());
            d->sampleBits = uint16_t(r.u16());
            r.skip(4);
            d->sampleRate = double(r.u32()) / 65536.0;
            if (r.failed()) return kGoOn;
            if (format == fourcc(".mp3") && p.audioCodec == 0) {
                p.audioTrack = index;
                p.audioCodec = 8;
                t->isPlayable = true;
            }
            if (version == 1) r.skip(16);
            if (r.failed()) return kGoOn;
            return format == fourcc("mp4a") ? findChild(fourcc("esds"), entryEnd) : kGoOn;
        }
        if (format == fourcc("tx3g")) {
            t->isText = t->isPlayable = p.hasText = true;
            d->displayFlags = r.u32();
            d->horizontalJustification = uint8_t(r.u8());
            d->verticalJustification = uint8_t(r.u8());
            d->backgroundColor = r.u32();
            d->boxTop = uint16_t(r.u16());
            d->boxLeft = uint16_t(r.u16());
            d->boxBottom = uint16_t(r.u16());
            d->boxRight = uint16_t(r.u16());
            d->styleStart = uint16_t(r.u16());
            d->styleEnd = uint16_t(r.u16());
            d->styleFont = uint16_t(r.u16());
            d->styleFace = uint8_t(r.u8());
            d->styleSize = uint8_t(r.u8());
            d->styleColor = r.u32();
            r.u32();
            const uint32_t type = r.u32();
            if (r.failed() || type != fourcc("ftab")) return kGoOn;
            const uint32_t fonts = r.u16();
            for (uint32_t i = 0; i < fonts && !r.failed(); ++i) {
                TextFont font;
                font.id = uint16_t(r.u16());
                const uint32_t length = r.u8();
                if (!r.bytes(font.name, length)) break;
                d->fonts.push_back(std::move(font));
            }
            return kGoOn;
        }
        if (format == fourcc("text")) {
            t->isText = t->isPlayable = p.hasText = true;
            return kGoOn;
        }
        if (format == fourcc("qmf0") || format == fourcc("qmf3")) {
            if (!p.hasDataTrack) t->isPlayable = p.hasDataTrack = true;
            return kGoOn;
        }
        if (format == fourcc("png ") || format == fourcc("jpeg") || format == fourcc("gif ")) {
            t->isPlayable = p.hasImages = true;
            return kGoOn;
        }
        return kGoOn;
    }

    Result avcC(int64_t start, int64_t boxEnd) {
        Mp4Track* t = currentTrack();
        SampleDescription* d = currentDescription();
        if (!t || !d) return kGoOn;
        const int64_t payload = r.position();
        const int64_t end = std::min(boxEnd, r.limit);
        (void)start;
        const uint32_t version = r.u8();
        const uint32_t profile = r.u8();
        r.u8();
        const uint32_t level = r.u8();
        if (r.failed()) return kGoOn;
        if (version != 1) return error("AVC configuration of an unknown version");
        d->configPosition = payload;
        d->configSize = uint32_t(std::min<int64_t>(end - payload, 0xFFFFFFFF));
        t->avcProfile = uint8_t(profile);
        t->avcLevel = uint8_t(level);
        if (!p.hasAvc) {
            t->isPlayable = true;
            p.hasAvc = p.hasVideo = true;
            p.videoTrack = track;
        }
        return kGoOn;
    }

    uint32_t descriptorSize() {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t b = r.u8();
            size = size << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return size;
    }

    Result esds() {
        Mp4Track* t = currentTrack();
        SampleDescription* d = currentDescription();
        if (!t || !d) return kGoOn;
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version != 0) return kGoOn;
        r.skip(3);
        if (r.u8() == 3) {
            descriptorSize();
            r.skip(3);
        } else {
            r.skip(2);
        }
        if (r.u8() != 4 || r.failed()) return kGoOn;
        descriptorSize();
        r.skip(13);
        if (r.u8() != 5 || r.failed()) return kGoOn;
        const uint32_t size = descriptorSize();
        if (r.failed() || size >= (1u << 20)) return kGoOn;
        d->configPosition = r.position();
        // Never more than the box holds.
        d->configSize = uint32_t(std::min<int64_t>(size, std::max<int64_t>(r.limit - r.position(), 0)));
        uint8_t config[5] = {};
        for (uint32_t i = 0; i < std::min<uint32_t>(size, 5); ++i) config[i] = uint8_t(r.u8());
        if (r.failed() || size < 2) return kGoOn;
        const auto bits = [&](int from, int count) {
            uint32_t v = 0;
            for (int i = from; i < from + count; ++i) v = v << 1 | ((config[i / 8] >> (7 - i % 8)) & 1);
            return v;
        };
        t->aacObjectType = uint8_t(config[0] >> 3);
        if (t->aacObjectType == 1 || t->aacObjectType == 2 || t->aacObjectType == 5) {
            const uint32_t index = bits(5, 4);
            int channelsAt = 9;
            if (index == 15) {
                d->sampleRate = size >= 5 ? double(bits(9, 24)) : 0;
                channelsAt = 33;
            } else {
                d->sampleRate = kAacRates[index];
            }
            const uint32_t channels = size * 8 >= uint32_t(channelsAt + 4) ? bits(channelsAt, 4) : 0;
            if (channels) d->channels = uint16_t(channels);
        }
        if (p.audioCodec == 0) {
            p.audioCodec = 10;
            p.audioTrack = track;
            t->isPlayable = true;
        }
        return kGoOn;
    }

    Result chpl(Mp4Track* t) {
        if (!t && p.tracks.empty()) return error("chapters before any track");
        if (p.chplSeen_) return kGoOn;
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version != 0) return kGoOn;
        p.chplSeen_ = true;
        r.skip(3);
        const uint32_t count = r.u8();
        for (uint32_t i = 0; i < count && !r.failed(); ++i) {
            Mp4Chapter chapter;
            chapter.start = int64_t(r.u64());
            if (!r.failed() && chapter.start < 0) return error("negative chapter time");
            const uint32_t length = r.u8();
            if (r.failed()) break;
            if (!r.bytes(chapter.title, length)) {
                if (r.tooShort) return error("chapter title cut short");
                break;
            }
            p.chapters.push_back(std::move(chapter));
        }
        return kGoOn;
    }

    Result pdin(int64_t start, int64_t boxEnd) {
        if (p.pdinSeen_) return error("a second progressive download box");
        p.pdinSeen_ = true;
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version != 0) return kGoOn;
        r.skip(3);
        if (boxEnd - start < 12) return error("progressive download box too short");
        const int64_t rest = std::min(boxEnd, r.limit) - r.position();
        if (rest % 8 != 0) return kGoOn;
        const int64_t pairs = rest / 8;
        if (pairs < 1 || pairs > kMaxPdinPairs) return error("progressive download pairs out of range");
        std::string raw;
        if (!readEntries(uint64_t(pairs), 8, raw)) return kGoOn;
        for (int64_t i = 0; i < pairs; ++i)
            p.progressiveInfo.emplace_back(be32(raw, size_t(i) * 8), be32(raw, size_t(i) * 8 + 4));
        return kGoOn;
    }

    void addTag(Mp4Tag&& tag) {
        if (p.tags.size() < kMaxTags) p.tags.push_back(std::move(tag));
    }

    Result ilst(int64_t boxEnd) {
        const int64_t listEnd = std::min(boxEnd, r.limit);
        while (r.position() + 8 <= listEnd && p.tags.size() < kMaxTags && !r.cancelled()) {
            const int64_t itemStart = r.position();
            r.limit = listEnd;
            const uint32_t itemSize = r.u32();
            const uint32_t item = r.u32();
            if (r.failed()) break;
            if (itemSize < 8 || itemStart + itemSize > listEnd) break;
            const int64_t itemEnd = itemStart + itemSize;
            while (r.position() + 16 <= itemEnd && p.tags.size() < kMaxTags) {
                const int64_t dataStart = r.position();
                r.limit = itemEnd;
                const uint32_t dataSize = r.u32();
                const uint32_t type = r.u32();
                if (r.failed() || dataSize < 8 || dataStart + dataSize > itemEnd) break;
                const int64_t dataEnd = dataStart + dataSize;
                r.limit = dataEnd;
                if (type == fourcc("data")) dataBox(item, dataEnd);
                if (r.readError) return kStop;
                r.tooShort = false;
                r.moveTo(dataEnd);
            }
            r.tooShort = false;
            r.moveTo(itemEnd);
        }
        r.limit = boxEnd;
        return kGoOn;
    }

    void dataBox(uint32_t item, int64_t dataEnd) {
        uint32_t indicator = r.u32();
        if (item == fourcc("purl") || item == fourcc("egid")) indicator = 1;
        r.skip(4);
        if (r.failed()) return;
        const int64_t n = dataEnd - r.position();
        Mp4Tag tag;
        tag.name = item;
        tag.kind = indicator;
        if (indicator == 1) {
            if (!r.bytes(tag.text, uint64_t(std::min<int64_t>(n, kMaxText)))) return;
        } else if (indicator == 13 || indicator == 14) {
            if (n > kMaxPicture || p.pictureBytes + uint64_t(n) > kMetadataBudget) {
                tag.dropped = true;
            } else {
                if (!r.bytes(tag.bytes, uint64_t(n))) return;
                p.pictureBytes += uint64_t(n);
            }
        } else if (indicator == 0 && (item == fourcc("trkn") || item == fourcc("disk")) && n >= 6) {
            r.skip(2);
            tag.values.push_back(r.u16());
            tag.values.push_back(r.u16());
            if (r.failed()) return;
        } else if (indicator == 21 || indicator == 0) {
            if (n <= 0) return;
            const uint32_t width = uint32_t(std::min<int64_t>(n, 4));
            const int64_t count = std::min<int64_t>(n / width, 64);
            for (int64_t i = 0; i < count; ++i) tag.values.push_back(uint32_t(r.number(width)));
            if (r.failed()) return;
        } else {
            return;
        }
        addTag(std::move(tag));
    }

    Result userString(uint32_t type, int64_t start, int64_t boxEnd) {
        if (p.tags.size() >= kMaxTags) return kGoOn;
        uint32_t version = 0;
        if (!fullBoxVersion(&version) || version != 0) return kGoOn;
        if (boxEnd - start < 14) return error("user data string box too short");
        r.skip(3);
        Mp4Tag tag;
        tag.name = type;
        tag.kind = 1;
        tag.language = uint16_t(r.u16());
        const int64_t n = std::min<int64_t>(boxEnd - r.position(), kMaxText);
        if (r.failed()) return kGoOn;
        // Past the data so far the walk waits (the store has the rest later).
        if (!r.bytes(tag.text, uint64_t(n))) return r.readError ? kStop : kGoOn;
        addTag(std::move(tag));
        return kGoOn;
    }
};

int Mp4Parser::parse(ByteStore* store, const std::atomic<bool>* cancel, int64_t knownTotal, int64_t end) {
    if (!store) return 0;
    if (end == kTopLevel) {
        reset();
        int64_t ignored = 0;
        store->seek(0, ByteStore::kFromStart, &ignored);
        storeSize = store->currentSize();
        end = storeSize;
    }
    knownTotal_ = knownTotal;
    auto walk = std::make_unique<Walk>(*this, store, cancel, knownTotal);
    int64_t position = 0;
    store->tell(&position);
    walk->r.moveTo(position);
    const bool walked = walk->walk(end);
    return movieParsed ? 1 : walked && !structureError && end != storeSize ? 1 : 0;
}

void Mp4Parser::countSamples() {
    uint64_t total = 0;
    for (Mp4Track& t : tracks) {
        t.decodeTime = t.nextOffset = 0;
        t.chunk = t.sampleInChunk = t.sampleNumber = t.chunkRun = 0;
        t.compositionEntry = t.compositionRun = t.syncEntry = t.timeEntry = t.timeRun = t.samplesInChunk = 0;
        t.currentDescription = -1;
        t.typeCode = 0;
        t.videoSample = t.finished = t.endGiven = false;
        if (!t.usable() || t.chunkOffsets.empty() || t.chunkRuns.empty()) continue;
        bool trackSyncs = t.hasSyncTable && !t.syncs.empty();
        uint32_t run = 0;
        uint32_t sample = 0; // 0-based
        int64_t time = 0;
        uint32_t timeEntry = 0, timeRun = 0;
        size_t sync = 0;
        // The time and the bytes of n samples from the current one, in
        // steps of whole time runs and over the size table's entries only:
        // a small file may declare millions of samples, and only the sync
        // samples' times and offsets are wanted here.
        const auto advanceTime = [&](uint64_t n) {
            if (t.times.size() == 1) {
                time += int64_t(t.times[0].value) * int64_t(n);
                return;
            }
            while (n) {
                while (timeEntry < t.times.size() && timeRun >= t.times[timeEntry].count)
                    ++timeEntry, timeRun = 0;
                if (timeEntry >= t.times.size()) return;
                const uint64_t take = std::min<uint64_t>(n, t.times[timeEntry].count - timeRun);
                time += int64_t(t.times[timeEntry].value) * int64_t(take);
                timeRun += uint32_t(take);
                n -= take;
            }
        };
        const auto bytesOf = [&](uint64_t first, uint64_t n) -> int64_t {
            if (t.sizes.size() == 1) return int64_t(t.sizes[0]) * int64_t(n);
            int64_t sum = 0;
            for (uint64_t i = first; i < first + n && i < t.sizes.size(); ++i) sum += t.sizes[i];
            return sum;
        };
        for (uint32_t c = 0; c < t.chunkOffsets.size() && total < kMaxSamples; ++c) {
            while (t.chunkRuns[run + 1].firstChunk <= c) ++run;
            const uint32_t perChunk = t.chunkRuns[run].samplesPerChunk;
            if (!trackSyncs) {
                total += perChunk;
                continue;
            }
            int64_t offset = t.chunkOffsets[c];
            for (uint32_t s = 0; s < perChunk;) {
                while (sync < t.syncs.size() && t.syncs[sync].sample < sample + 1) ++sync;
                if (sync >= t.syncs.size()) {
                    // No sync sample ahead: the rest of the track is counted.
                    trackSyncs = false;
                    total += perChunk - s;
                    break;
                }
                // The samples before the next sync sample, in this chunk.
                const uint64_t gap =
                    std::min<uint64_t>(t.syncs[sync].sample - (uint64_t(sample) + 1), perChunk - s);
                if (gap) {
                    offset += bytesOf(sample, gap);
                    advanceTime(gap);
                    sample += uint32_t(gap), s += uint32_t(gap), total += gap;
                    continue;
                }
                t.syncs[sync].time = time;
                t.syncs[sync].offset = offset;
                offset += bytesOf(sample, 1);
                advanceTime(1);
                ++sample, ++s, ++total;
            }
        }
    }
    if (hasAvc) total += 2;
    if (audioCodec == 10) total += 1;
    sampleCount = total;
}

uint64_t Mp4Parser::samplesWithin(int64_t fileSize) const {
    uint64_t bound = 0;
    for (const Mp4Track& t : tracks) {
        if (t.sizes.size() == 1)
            bound += uint64_t(std::max<int64_t>(fileSize, 0)) / std::max<uint32_t>(t.sizes[0], 1) + 1;
        else
            bound += t.sizes.size();
        // A header may come at each change of description.
        bound += t.chunkRuns.size() + 1;
    }
    return bound;
}

uint64_t Mp4Parser::sampleSizeLimit() const {
    if (knownTotal_ < 0) return 16777216u;
    return knownTotal_ < (int64_t(1) << 32) ? uint64_t(knownTotal_) : UINT64_MAX;
}

bool Mp4Parser::nextSample(Mp4Sample* out) {
    for (;;) {
        Mp4Track* best = nullptr;
        size_t bestIndex = 0;
        for (size_t i = 0; i < tracks.size(); ++i) {
            Mp4Track& t = tracks[i];
            if (!t.usable() || !t.hasSamplesLeft() || t.chunkRuns.empty()) continue;
            if (!best ||
                (__int128)t.decodeTime * best->timescale < (__int128)best->decodeTime * t.timescale) {
                best = &t;
                bestIndex = i;
            }
        }
        bool ran = false;
        if (best) {
            Mp4Track& t = *best;
            if (t.sampleInChunk == 0) {
                while (t.chunkRuns[t.chunkRun + 1].firstChunk <= t.chunk) ++t.chunkRun;
                const Mp4Track::ChunkRun& run = t.chunkRuns[t.chunkRun];
                t.nextOffset = t.chunkOffsets[t.chunk];
                t.samplesInChunk = run.samplesPerChunk;
                if (t.samplesInChunk == 0) {
                    ++t.chunk;
                    continue;
                }
                const int32_t index = int32_t(run.description) - 1;
                if (index < 0 || size_t(index) >= t.descriptions.size()) {
                    t.typeCode = kMp4Skip;
                    t.currentDescription = -2;
                } else {
                    const SampleDescription& d = t.descriptions[size_t(index)];
                    const bool avc = isAvcFormat(d.format);
                    if (index != t.currentDescription && (avc || d.format == fourcc("mp4a")) &&
                        d.configSize) {
                        t.currentDescription = index;
                        t.typeCode = typeOfFormat(d.format);
                        out->offset = d.configPosition;
                        out->size = uint32_t(std::min<uint64_t>(d.configSize, sampleSizeLimit()));
                        out->timeMs = roundMs(t.decodeTime, t.timescale);
                        out->compositionOffsetMs = 0;
                        out->type = avc ? kMp4AvcHeader : kMp4AacHeader;
                        out->track = uint8_t(bestIndex);
                        out->flags = avc ? 1 : 2;
                        t.videoSample = avc;
                        return true;
                    }
                    t.currentDescription = index;
                    t.typeCode = typeOfFormat(d.format);
                }
                t.videoSample = t.typeCode == kMp4Avc || t.typeCode == kMp4Vp6 ||
                                t.typeCode == kMp4Vp6Alpha || t.typeCode == kMp4Image;
            }
            // Delta.
            int64_t delta = 0;
            bool exhausted = false;
            if (t.times.size() == 1) {
                delta = t.times[0].value;
            } else {
                while (t.timeEntry < t.times.size() && t.timeRun >= t.times[t.timeEntry].count)
                    ++t.timeEntry, t.timeRun = 0;
                if (t.timeEntry >= t.times.size())
                    exhausted = true;
                else
                    delta = t.times[t.timeEntry].value, ++t.timeRun;
            }
            // Size.
            uint32_t size = 0;
            if (!exhausted) {
                if (t.sizes.size() == 1)
                    size = t.sizes[0];
                else if (t.sampleNumber < t.sizes.size())
                    size = t.sizes[t.sampleNumber];
                else
                    exhausted = true;
            }
            // Composition.
            int64_t composition = 0;
            if (!exhausted && !t.compositions.empty()) {
                while (t.compositionEntry < t.compositions.size() &&
                       t.compositionRun >= t.compositions[t.compositionEntry].count)
                    ++t.compositionEntry, t.compositionRun = 0;
                if (t.compositionEntry >= t.compositions.size())
                    exhausted = true;
                else
                    composition = t.compositions[t.compositionEntry].value, ++t.compositionRun;
            }
            if (exhausted) {
                t.finished = true;
            } else {
                ran = true;
                const uint64_t limit = sampleSizeLimit();
                out->offset = t.nextOffset;
                out->size = uint32_t(std::min<uint64_t>(size, limit));
                out->timeMs = roundMs(t.decodeTime, t.timescale);
                out->compositionOffsetMs =
                    t.compositions.empty()
                        ? 0
                        : int32_t(roundMs(t.decodeTime + composition, t.timescale) - out->timeMs);
                out->type = t.typeCode;
                out->track = uint8_t(bestIndex);
                uint8_t flags = 0;
                if (t.hasSyncTable) {
                    while (t.syncEntry < t.syncs.size() && t.syncs[t.syncEntry].sample < t.sampleNumber + 1)
                        ++t.syncEntry;
                    if (t.syncEntry < t.syncs.size() && t.syncs[t.syncEntry].sample == t.sampleNumber + 1) {
                        flags = t.videoSample ? 1 : 2;
                        ++t.syncEntry;
                    }
                } else if (t.sampleNumber == 0 && t.typeCode == kMp4Avc) {
                    flags = 1;
                }
                out->flags = flags;
                t.nextOffset += size;
                t.decodeTime += delta;
                ++t.sampleNumber;
                if (++t.sampleInChunk >= t.samplesInChunk) {
                    t.sampleInChunk = 0;
                    ++t.chunk;
                }
                if (t.typeCode != kMp4Skip) return true;
                continue;
            }
        }
        (void)ran;
        // A finished video track of an AVC file closes its sequence.
        if (hasAvc) {
            for (size_t i = 0; i < tracks.size(); ++i) {
                Mp4Track& t = tracks[i];
                if (!t.usable() || !t.isVideo || t.hasSamplesLeft() || t.endGiven) continue;
                t.endGiven = true;
                *out = Mp4Sample{};
                out->timeMs = roundMs(t.decodeTime, t.timescale);
                out->type = kMp4AvcEnd;
                out->track = uint8_t(i);
                out->flags = 1;
                return true;
            }
        }
        if (!best) return false;
    }
}

// ---- XMP

int XmpBoxScanner::scan(ByteStore* store, const std::atomic<bool>* cancel, int64_t knownTotal, int64_t end) {
    if (!store) return 0;
    if (end == Mp4Parser::kTopLevel) {
        finished = found = afterMoov_ = false;
        packet.clear();
        position_ = 0;
        end_ = store->currentSize();
    } else {
        end_ = end;
    }
    if (finished) return 0;
    const int64_t storeSize = store->currentSize();
    uint8_t header[16];
    while (!(cancel && cancel->load(std::memory_order_relaxed))) {
        if (knownTotal >= 0 && position_ >= knownTotal - 1) {
            finished = true;
            return found;
        }
        if (position_ >= end_) return found;
        if (!store->readAt(position_, header, 8)) return 0;
        uint64_t size = bytes::loadBe32(header);
        const uint32_t type = bytes::loadBe32(header + 4);
        int64_t headerSize = 8;
        if (size == 1) {
            if (!store->readAt(position_ + 8, header + 8, 8)) return 0;
            size = bytes::loadBe64(header + 8);
            headerSize = 16;
        }
        if (size == 0 || size < uint64_t(headerSize) || size > uint64_t(INT64_MAX - position_)) {
            finished = true;
            return found;
        }
        const int64_t boxEnd = position_ + int64_t(size);
        if (afterMoov_ && type != fourcc("uuid")) {
            finished = true;
            return found;
        }
        if (type == fourcc("moov")) afterMoov_ = true;
        if (type == fourcc("uuid")) {
            if (boxEnd > storeSize) {
                if (knownTotal >= 0 && boxEnd > knownTotal) finished = true;
                return 0;
            }
            uint8_t id[16];
            const int64_t payload = int64_t(size) - headerSize - 16;
            if (payload >= 0 && payload < (int64_t(64) << 20) &&
                store->readAt(position_ + headerSize, id, 16) && std::memcmp(id, kXmpUuid, 16) == 0) {
                finished = true;
                if (uint64_t(payload) > budget) return 0;
                packet.resize(size_t(payload));
                if (!store->readAt(position_ + headerSize + 16, packet.data(), uint32_t(payload))) {
                    packet.clear();
                    finished = false;
                    return 0;
                }
                found = true;
                return 1;
            }
        }
        position_ = boxEnd;
    }
    return 0;
}

} // namespace player
