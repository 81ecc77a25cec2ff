// The MP4 reader of progressive streams: the box walk over a byte store
// (MP4, MOV-style, 3GP and Q4V files), the movie and track headers, the
// sample tables and the metadata that onMetaData is made from, and then the
// samples of the playable tracks in the order of their decode times. The
// data may still be arriving: a walk that runs out of bytes ends without a
// verdict and is run again from the start later; a malformed file sets
// `structureError`, which is final. Every table is read into one array
// sized from its entry count; sample offsets and times are worked out as
// the samples are handed out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace player {

class ByteStore;

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Sample type codes.
enum Mp4SampleType : uint8_t {
    kMp4Skip = 0,
    kMp4Qmf0 = 1,
    kMp4Qmf3 = 2,
    kMp4Vp6 = 3,
    kMp4Vp6Alpha = 4,
    kMp4Avc = 5,
    kMp4AvcHeader = 6,
    kMp4AvcEnd = 7,
    kMp4Mp3 = 8,
    kMp4AacHeader = 9,
    kMp4Aac = 10,
    kMp4Text = 11,
    kMp4Image = 12,
};

struct Mp4Sample {
    int64_t offset = 0;
    uint32_t size = 0;
    int64_t timeMs = 0;
    int32_t compositionOffsetMs = 0;
    uint8_t type = 0;
    uint8_t track = 0;
    // Bits 0-1: 0 none, 1 video sync sample or video sequence header, 2
    // other sync sample or audio sequence header.
    uint8_t flags = 0;
};

struct TextFont {
    uint16_t id = 0;
    std::string name;
};

struct SampleDescription {
    uint32_t format = 0;
    uint16_t dataReference = 0;
    uint16_t channels = 0;
    uint16_t sampleBits = 0;
    double sampleRate = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    int64_t configPosition = 0;
    uint32_t configSize = 0;
    // Timed text ('tx3g').
    uint32_t displayFlags = 0;
    uint8_t horizontalJustification = 0;
    uint8_t verticalJustification = 0;
    uint32_t backgroundColor = 0;
    uint16_t boxTop = 0, boxLeft = 0, boxBottom = 0, boxRight = 0;
    uint16_t styleStart = 0, styleEnd = 0, styleFont = 0;
    uint8_t styleFace = 0, styleSize = 0;
    uint32_t styleColor = 0;
    std::vector<TextFont> fonts;
};

struct Mp4Track {
    struct ChunkRun {
        uint32_t firstChunk; // 0-based; the closing entry has 0xFFFFFFFF
        uint32_t samplesPerChunk;
        uint32_t description;
    };
    struct TimeRun {
        uint32_t count;
        int32_t value;
    };
    struct SyncRecord {
        uint32_t sample; // 1-based
        int64_t time;
        int64_t offset;
    };

    bool isVideo = false, isAudio = false, isText = false, isPlayable = false;
    int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    int requiredBoxes = 0;
    std::vector<SampleDescription> descriptions;
    std::vector<ChunkRun> chunkRuns;
    std::vector<uint32_t> sizes;
    std::vector<int64_t> chunkOffsets;
    std::vector<TimeRun> times;
    std::vector<TimeRun> compositions;
    std::vector<SyncRecord> syncs;
    bool hasSyncTable = false;
    uint32_t timescale = 0;
    int64_t duration = 0;
    uint16_t language = 0;
    uint8_t avcProfile = 0, avcLevel = 0, aacObjectType = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    // Boxes of which a second is a structure error.
    uint32_t seen = 0;

    // Iteration.
    int64_t decodeTime = 0;
    int64_t nextOffset = 0;
    uint32_t chunk = 0;
    uint32_t sampleInChunk = 0;
    uint32_t sampleNumber = 0;
    uint32_t chunkRun = 0;
    uint32_t compositionEntry = 0, compositionRun = 0;
    uint32_t syncEntry = 0;
    uint32_t timeEntry = 0, timeRun = 0;
    uint32_t samplesInChunk = 0;
    int32_t currentDescription = -1;
    uint8_t typeCode = 0;
    bool videoSample = false;
    bool finished = false;
    bool endGiven = false;

    bool usable() const { return requiredBoxes == 6 && isPlayable; }
    bool hasSamplesLeft() const { return !finished && chunk < chunkOffsets.size(); }
};

struct Mp4Tag {
    uint32_t name = 0;
    uint32_t kind = 0;
    std::vector<uint32_t> values;
    std::string text;
    std::string bytes;
    // A picture past the byte budget is kept as its name only.
    bool dropped = false;
    uint16_t language = 0;
};

struct Mp4Chapter {
    int64_t start = 0;
    std::string title;
};

class Mp4Parser {
public:
    static constexpr int64_t kTopLevel = -1;
    static constexpr size_t kMaxTracks = 64;
    static constexpr size_t kMaxTags = 256;
    // Pictures of 'ilst' and the XMP packet share this many bytes.
    static constexpr uint64_t kMetadataBudget = 16u << 20;

    Mp4Parser() { reset(); }
    virtual ~Mp4Parser() = default;
    void reset();

    // end kTopLevel: a new walk of the whole store (1 once the movie box is
    // parsed); otherwise the boxes from the position to end. knownTotal is
    // the file's size when known, else -1.
    virtual int parse(ByteStore* store, const std::atomic<bool>* cancel, int64_t knownTotal, int64_t end);
    // The next sample in playing order; false at the end.
    bool nextSample(Mp4Sample* sample);
    void countSamples();

    int videoTrack = -1, audioTrack = -1;
    std::vector<std::pair<uint32_t, uint32_t>> progressiveInfo;
    std::vector<Mp4Chapter> chapters;
    bool structureError = false;
    bool movieParsed = false;
    int audioCodec = 0;
    bool hasAvc = false, hasVideo = false, hasDataTrack = false, hasText = false, hasImages = false;
    std::vector<Mp4Tag> tags;
    std::vector<Mp4Track> tracks;
    uint32_t movieTimescale = 0;
    uint32_t movieDuration = 0;
    uint64_t sampleCount = 0;
    int64_t moovPosition = 0;
    int64_t storeSize = 0;
    // Bytes of pictures kept; what is left of the budget goes to XMP.
    uint64_t pictureBytes = 0;
    // Why the walk set structureError (for logs and tests).
    const char* errorText = nullptr;

    // The most samples a file of `fileSize` bytes holds by its sample
    // tables (a table entry for each sample, or the bytes of samples of one
    // size), with the sequence headers its descriptions give: a bound for
    // an index sized before the samples are walked.
    uint64_t samplesWithin(int64_t fileSize) const;

private:
    struct Walk;
    friend struct Walk;
    // The largest sample size handed out: the file's known size below
    // 4 GiB, 16 MiB while the size is not known.
    uint64_t sampleSizeLimit() const;
    int64_t knownTotal_ = -1;
    bool pdinSeen_ = false;
    bool chplSeen_ = false;
};

// Looks for the file's XMP packet ('uuid' box BE7ACFCB-97A9-42E8-9C71-
// 999491E3AFAC) among the top-level boxes.
class XmpBoxScanner {
public:
    // end -1: a new scan from 0. 1 once the packet is found.
    int scan(ByteStore* store, const std::atomic<bool>* cancel, int64_t knownTotal, int64_t end);
    bool finished = false;
    bool found = false;
    // The packet's bytes.
    std::string packet;
    // Packets longer than this are not kept (the metadata budget).
    uint64_t budget = Mp4Parser::kMetadataBudget;

private:
    int64_t position_ = 0;
    int64_t end_ = 0;
    bool afterMoov_ = false;
};

} // namespace player
