// The byte stores and the MP4 reader: files ffmpeg makes (MP4, MOV with
// MP3, 3GP with timed text), read through a memory store and a file store,
// against ffprobe's packets and streams and exiftool's XMP; movies built
// here box by box for the cases ffmpeg does not write; the metadata bodies
// against bodies encoded here from the oracles' values.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/media/FileByteQueue.h"
#include "player/media/MediaTempFile.h"
#include "player/stream/ByteStore.h"
#include "player/stream/Mp4Parser.h"
#include "player/stream/ProgressiveSource.h"
#include "player/stream/ScriptDataBuilder.h"
#include "tests/support/peer/Peer.h"

using namespace player;
using nimbra::test::commandOutput;
using nimbra::test::commandSucceeds;
using nimbra::test::programPresent;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A memory store filled in uneven pieces, as a download fills it.
std::unique_ptr<MemoryByteStore> memoryStore(const std::string& bytes, size_t piece = 7777) {
    auto store = std::make_unique<MemoryByteStore>();
    for (size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(store->write(bytes.data() + at, uint32_t(std::min(piece, bytes.size() - at))));
    int64_t ignored;
    store->seek(0, ByteStore::kFromStart, &ignored);
    return store;
}

std::vector<Mp4Sample> allSamples(Mp4Parser& parser) {
    std::vector<Mp4Sample> out;
    Mp4Sample s;
    while (parser.nextSample(&s) && out.size() < 1000000) out.push_back(s);
    return out;
}

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, by)) out.push_back(field);
    return out;
}

struct Packet {
    int stream;
    int64_t pts, dts;
    uint32_t size;
    int64_t pos;
    bool key;
};

// ffprobe's packets without the edit lists, so its times are the tables'.
std::vector<Packet> probePackets(const std::string& path) {
    std::vector<Packet> out;
    std::stringstream lines(commandOutput("ffprobe -v error -ignore_editlist 1 -show_entries "
                                          "packet=stream_index,pts,dts,size,pos,flags -of csv=p=0 '" +
                                          path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto f = split(line, ',');
        if (f.size() < 6) continue;
        out.push_back({std::stoi(f[0]), std::stoll(f[1]), std::stoll(f[2]), uint32_t(std::stoul(f[3])),
                       std::stoll(f[4]), f[5][0] == 'K'});
    }
    return out;
}

// One stream's fields by name.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path) {
    std::vector<std::map<std::string, std::string>> out;
    std::stringstream lines(
        commandOutput("ffprobe -v error -ignore_editlist 1 -show_entries "
                      "stream=index,codec_tag_string,time_base,duration_ts,profile,level,"
                      "sample_rate,channels,width,height,r_frame_rate:stream_tags=language "
                      "-of compact=p=0 '" +
                      path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        for (const auto& kv : split(line, '|')) {
            const size_t eq = kv.find('=');
            if (eq != std::string::npos) fields[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        out.push_back(fields);
    }
    return out;
}

uint32_t timescaleOf(const std::map<std::string, std::string>& stream) {
    return uint32_t(std::stoul(stream.at("time_base").substr(2)));
}

int64_t ms(int64_t units, uint32_t timescale) {
    return int64_t(std::nearbyint(double(units) * 1000.0 / timescale));
}

// The files ffmpeg makes once for the suite.
class Mp4Files : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/mp4-parser-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string video = "-f lavfi -i testsrc=size=64x48:rate=25 ";
        const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=";
        const std::string x264 = "-c:v libx264 -pix_fmt yuv420p -profile:v main -bf 2 -g 10 ";
        std::ofstream(dir_ + "/s.srt") << "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n"
                                          "2\n00:00:00,500 --> 00:00:00,900\nWorld\n";
        const std::string ff = "cd '" + dir_ + "' && ffmpeg -v error -y ";
        ok_ = commandSucceeds(ff + video + sine + "44100 -t 1 " + x264 +
                              "-c:a aac -metadata title=Hello a.mp4") &&
              commandSucceeds(ff + video + sine + "44100 -t 1 " + x264 + "-c:a libmp3lame b.mov") &&
              commandSucceeds(ff + video + sine + "22050 -i s.srt -t 1 -map 0 -map 1 -map 2 " + x264 +
                              "-c:a aac -c:s mov_text -metadata title=Drei c.3gp") &&
              commandSucceeds(ff + sine + "44100 " + sine + "22050 -t 0.5 -map 0 -map 1 -c:a aac two.m4a") &&
              commandSucceeds("cd '" + dir_ +
                              "' && cp a.mp4 x.mp4 && exiftool -q -overwrite_original "
                              "-XMP-dc:Title='Xmp title' -XMP-dc:Creator='Someone' x.mp4");
    }
    static void TearDownTestSuite() { commandSucceeds("rm -rf '" + dir_ + "'"); }

    void SetUp() override {
        for (const char* program : {"ffmpeg", "ffprobe", "exiftool"})
            NIMBRA_REQUIRE_PEER(programPresent(program), program);
        ASSERT_TRUE(ok_) << "ffmpeg or exiftool could not make the test files";
    }
    static std::string path(const char* name) { return dir_ + "/" + name; }

    static std::string dir_;
    static bool ok_;
};

std::string Mp4Files::dir_;
bool Mp4Files::ok_ = false;

// Checks the parser's samples against ffprobe's, track by track, and the
// order of all of them.
void expectSamplesAsProbed(Mp4Parser& parser, const std::string& file) {
    const auto streams = probeStreams(file);
    const auto packets = probePackets(file);
    ASSERT_EQ(parser.tracks.size(), streams.size());
    const auto samples = allSamples(parser);
    std::map<int, std::vector<Mp4Sample>> byTrack;
    for (const Mp4Sample& s : samples) byTrack[s.track].push_back(s);
    // Decode-time order, the lower track first at equal times.
    // (The end of the AVC sequence comes once every track is done.)
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].type != kMp4AvcEnd) {
            ASSERT_LE(samples[i - 1].timeMs, samples[i].timeMs) << "sample " << i;
        }
    for (size_t track = 0; track < streams.size(); ++track) {
        const uint32_t timescale = timescaleOf(streams[track]);
        std::vector<Packet> expected;
        for (const Packet& p : packets)
            if (p.stream == int(track)) expected.push_back(p);
        std::vector<Mp4Sample> got = byTrack[int(track)];
        const Mp4Track& t = parser.tracks[track];
        if (!t.usable()) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        const std::string tag = streams[track].at("codec_tag_string");
        size_t first = 0;
        if (tag == "avc1" || (tag == "mp4a" && parser.audioTrack == int(track))) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0].type, tag == "avc1" ? kMp4AvcHeader : kMp4AacHeader);
            EXPECT_EQ(got[0].flags, tag == "avc1" ? 1 : 2);
            EXPECT_EQ(got[0].offset, t.descriptions[0].configPosition);
            first = 1;
        }
        if (tag == "avc1") {
            ASSERT_EQ(got.back().type, kMp4AvcEnd);
            got.pop_back();
        }
        EXPECT_FALSE(expected.empty()) << file << " track " << track;
        ASSERT_EQ(got.size() - first, expected.size()) << file << " track " << track;
        for (size_t i = 0; i < expected.size(); ++i) {
            const Mp4Sample& s = got[first + i];
            const Packet& p = expected[i];
            SCOPED_TRACE(file + " track " + std::to_string(track) + " sample " + std::to_string(i));
            EXPECT_EQ(s.offset, p.pos);
            EXPECT_EQ(s.size, p.size);
            EXPECT_EQ(s.timeMs, ms(p.dts, timescale));
            EXPECT_EQ(s.compositionOffsetMs, ms(p.pts, timescale) - ms(p.dts, timescale));
            if (tag == "avc1") {
                EXPECT_EQ(s.flags, p.key ? 1 : 0);
            }
        }
    }
}

TEST_F(Mp4Files, SamplesOfMp4MovAnd3gpThroughBothStoresAreFfprobesPackets) {
    CTFileManager files;
    for (const char* name : {"a.mp4", "b.mov", "c.3gp"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readFile(path(name));
        auto memory = memoryStore(bytes);
        FileByteStore file(path(name).c_str(), &files);
        ASSERT_TRUE(file.open());
        for (ByteStore* store : {static_cast<ByteStore*>(memory.get()), static_cast<ByteStore*>(&file)}) {
            Mp4Parser parser;
            ByteStoreLock lock(*store, 1);
            ASSERT_EQ(parser.parse(store, nullptr, int64_t(bytes.size()), Mp4Parser::kTopLevel), 1);
            EXPECT_FALSE(parser.structureError);
            expectSamplesAsProbed(parser, path(name));
        }
    }
    Mp4Parser mov;
    auto store = memoryStore(readFile(path("b.mov")));
    ASSERT_EQ(mov.parse(store.get(), nullptr, -1, Mp4Parser::kTopLevel), 1);
    EXPECT_EQ(mov.audioCodec, 8);
    Mp4Parser text;
    store = memoryStore(readFile(path("c.3gp")));
    ASSERT_EQ(text.parse(store.get(), nullptr, -1, Mp4Parser::kTopLevel), 1);
    ASSERT_EQ(text.tracks.size(), 3u);
    EXPECT_TRUE(text.hasText && text.tracks[2].usable());
    int texts = 0;
    for (const Mp4Sample& s : allSamples(text)) texts += s.type == kMp4Text;
    EXPECT_GE(texts, 2);
}

// QMF0 written here, independently of the builder.
struct Qmf0 {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint32_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void key(const std::string& k) {
        u16(uint32_t(k.size()));
        b.insert(b.end(), k.begin(), k.end());
    }
    void num(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u8(0);
        u32(uint32_t(bits >> 32)), u32(uint32_t(bits));
    }
    void str(const std::string& s) {
        u8(2);
        key(s);
    }
    void prop(const std::string& k, double d) { key(k), num(d); }
    void prop(const std::string& k, const std::string& s) { key(k), str(s); }
    void end() { u16(0), u8(9); }
};

// The top-level box positions of a file, walked here.
int64_t moovPayloadPosition(const std::string& bytes) {
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const uint32_t size = uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (std::memcmp(p + 4, "moov", 4) == 0) return int64_t(at + 8);
        if (size < 8) break;
        at += size;
    }
    return -1;
}

TEST_F(Mp4Files, OnMetaDataIsTheBodyEncodedFromFfprobesValuesInItsOrder) {
    const std::string bytes = readFile(path("a.mp4"));
    auto store = memoryStore(bytes);
    Mp4Parser parser;
    ASSERT_EQ(parser.parse(store.get(), nullptr, int64_t(bytes.size()), Mp4Parser::kTopLevel), 1);
    const auto streams = probeStreams(path("a.mp4"));
    const auto packets = probePackets(path("a.mp4"));
    ASSERT_EQ(streams.size(), 2u);
    const auto& v = streams[0];
    const auto& a = streams[1];
    const std::map<std::string, int> profiles = {
        {"Constrained Baseline", 66}, {"Baseline", 66}, {"Main", 77}, {"High", 100}};
    const std::map<std::string, int> aacTypes = {{"LC", 2}, {"HE-AAC", 5}, {"Main", 1}};
    const auto num = [](const std::string& s) { return std::stod(s); };
    Qmf0 q;
    q.str("onMetaData");
    q.u8(8), q.u32(0);
    q.prop("duration",
           std::max(num(v.at("duration_ts")) / timescaleOf(v), num(a.at("duration_ts")) / timescaleOf(a)));
    q.prop("moovposition", double(moovPayloadPosition(bytes)));
    q.prop("width", num(v.at("width")));
    q.prop("height", num(v.at("height")));
    q.prop("videocodecid", v.at("codec_tag_string"));
    q.prop("audiocodecid", a.at("codec_tag_string"));
    q.prop("avcprofile", profiles.at(v.at("profile")));
    q.prop("avclevel", num(v.at("level")));
    q.prop("aacaot", aacTypes.at(a.at("profile")));
    const auto rate = split(v.at("r_frame_rate"), '/');
    q.prop("videoframerate", num(rate[0]) / num(rate[1]));
    std::vector<Packet> keys;
    for (const Packet& p : packets)
        if (p.stream == 0 && p.key) keys.push_back(p);
    q.key("seekpoints");
    q.u8(0x0A), q.u32(uint32_t(keys.size()));
    for (const Packet& p : keys) {
        q.u8(3);
        q.prop("time", double(ms(p.dts, timescaleOf(v))) / 1000.0);
        q.prop("offset", double(p.pos));
        q.end();
    }
    q.prop("audiosamplerate", num(a.at("sample_rate")));
    q.prop("audiochannels", num(a.at("channels")));
    // ffprobe lists the file's tags after the three of its type box, in
    // the file's order; ffmpeg names them in 'ilst' by these items.
    const std::string formatTags =
        commandOutput("ffprobe -v error -show_entries format_tags -of compact=p=0 '" + path("a.mp4") + "'");
    const std::map<std::string, std::string> items = {{"title", "\xC2\xA9nam"}, {"encoder", "\xC2\xA9too"}};
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& kv : split(formatTags.substr(0, formatTags.find('\n')), '|')) {
        const size_t eq = kv.find('=');
        const std::string name = kv.substr(4, eq - 4);
        if (items.count(name)) tags.emplace_back(items.at(name), kv.substr(eq + 1));
    }
    ASSERT_EQ(tags.size(), 2u) << formatTags;
    q.key("tags");
    q.u8(8), q.u32(uint32_t(tags.size()));
    for (const auto& [name, value] : tags) q.prop(name, value);
    q.end();
    q.key("trackinfo");
    q.u8(0x0A), q.u32(2);
    for (const auto& s : streams) {
        q.u8(3);
        q.prop("length", num(s.at("duration_ts")));
        q.prop("timescale", double(timescaleOf(s)));
        q.prop("language", s.at("tag:language"));
        q.key("sampledescription");
        q.u8(0x0A), q.u32(1);
        q.u8(3);
        q.prop("sampletype", s.at("codec_tag_string"));
        q.end();
        q.end();
    }
    q.end();
    ScriptDataBuilder builder(parser, false);
    EXPECT_EQ(builder.buildMetaDataObject(), q.b);
    ScriptDataBuilder qmf3(parser, true);
    const auto withZero = qmf3.buildMetaDataObject();
    ASSERT_FALSE(withZero.empty());
    EXPECT_EQ(withZero[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(withZero.begin() + 1, withZero.end()), q.b);
}

TEST_F(Mp4Files, TheXmpPacketExiftoolWroteComesBackWhole) {
    const std::string bytes = readFile(path("x.mp4"));
    const std::string expected = commandOutput("exiftool -b -XMP '" + path("x.mp4") + "'");
    ASSERT_NE(expected.find("Xmp title"), std::string::npos);
    auto store = memoryStore(bytes);
    XmpBoxScanner scanner;
    EXPECT_EQ(scanner.scan(store.get(), nullptr, int64_t(bytes.size()), -1), 1);
    EXPECT_EQ(scanner.packet, expected);
    Mp4Parser parser;
    ASSERT_EQ(parser.parse(store.get(), nullptr, int64_t(bytes.size()), Mp4Parser::kTopLevel), 1);
    Qmf0 q;
    q.str("onXMPData");
    q.u8(8), q.u32(0);
    q.prop("data", expected);
    q.end();
    EXPECT_EQ(ScriptDataBuilder(parser, false).buildXmpDataObject(scanner), q.b);
    // Over the budget the packet is not kept.
    XmpBoxScanner poor;
    poor.budget = expected.size() - 1;
    EXPECT_EQ(poor.scan(store.get(), nullptr, int64_t(bytes.size()), -1), 0);
    EXPECT_TRUE(poor.finished);
    EXPECT_TRUE(poor.packet.empty());
    // Only part of the file so far: no answer yet, and the same answer later.
    auto part = memoryStore(bytes.substr(0, bytes.find("uuid") + 100));
    XmpBoxScanner early;
    EXPECT_EQ(early.scan(part.get(), nullptr, int64_t(bytes.size()), -1), 0);
    EXPECT_FALSE(early.finished);
}

TEST_F(Mp4Files, OfTwoAudioTracksTheFirstPlays) {
    auto store = memoryStore(readFile(path("two.m4a")));
    Mp4Parser parser;
    ASSERT_EQ(parser.parse(store.get(), nullptr, -1, Mp4Parser::kTopLevel), 1);
    ASSERT_EQ(parser.tracks.size(), 2u);
    EXPECT_EQ(parser.audioTrack, 0);
    EXPECT_TRUE(parser.tracks[0].usable());
    EXPECT_FALSE(parser.tracks[1].usable());
    for (const Mp4Sample& s : allSamples(parser)) EXPECT_EQ(s.track, 0);
}

// ---- movies built box by box

std::string be(uint64_t v, int n) {
    std::string out;
    // Wider than the value: zeros before it.
    for (int i = n - 1; i >= 0; --i) out += char(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
    return out;
}
std::string box(const char* type, const std::string& payload) {
    return be(payload.size() + 8, 4) + type + payload;
}
std::string fullBox(const char* type, uint32_t version, const std::string& payload) {
    return box(type, be(version, 1) + be(0, 3) + payload);
}

struct TrackSpec {
    std::vector<std::string> entries; // sample entries
    std::vector<uint32_t> sizes;
    std::vector<std::pair<uint32_t, uint32_t>> deltas;
    std::vector<std::array<uint32_t, 3>> chunkRuns = {{1, 1, 1}};
    std::vector<uint32_t> syncs;
    bool withSyncs = false;
    std::vector<std::pair<uint32_t, int32_t>> compositions;
    uint32_t timescale = 1000;
    uint32_t duration = 1000;
};

std::string avcEntry(uint8_t profile = 77) {
    std::string e = be(0, 6) + be(1, 2) + be(0, 16) + be(64, 2) + be(48, 2) + be(0x480000, 4) +
                    be(0x480000, 4) + be(0, 4) + be(1, 2) + std::string(32, '\0') + be(0x18, 2) +
                    be(0xFFFF, 2);
    e += box("avcC", std::string("\x01", 1) + char(profile) + '\0' + char(30) + "\xFF\xE1" + be(0, 2));
    return box("avc1", e);
}
std::string aacEntry(uint8_t config0, uint8_t config1) {
    std::string e = be(0, 6) + be(1, 2) + be(0, 8) + be(2, 2) + be(16, 2) + be(0, 4) + be(44100u << 16, 4);
    std::string dec = std::string("\x05\x02", 2) + char(config0) + char(config1);
    std::string cfg =
        std::string("\x04", 1) + char(13 + dec.size()) + "\x40\x15" + be(0, 3) + be(0, 4) + be(0, 4) + dec;
    std::string es = std::string("\x03", 1) + char(3 + cfg.size()) + be(1, 2) + '\0' + cfg;
    e += fullBox("esds", 0, es);
    return box("mp4a", e);
}

// A movie of the tracks; every sample of a track is one byte per unit of
// its size in 'mdat' (one chunk run over chunks that follow each other).
std::string movie(const std::vector<TrackSpec>& tracks, bool moovFirst = false, bool largeMoov = false,
                  std::string moovExtra = {}) {
    std::string mdat;
    std::vector<std::vector<uint64_t>> chunkOffsets(tracks.size());
    const std::string ftyp = box("ftyp", "isom" + be(0, 4) + "isom");
    // Offsets relative to the mdat payload; fixed up once the layout is known.
    for (size_t t = 0; t < tracks.size(); ++t) {
        const TrackSpec& shape = tracks[t];
        size_t sample = 0;
        // Chunks per the runs: a run covers the chunks from its first to the next run's.
        size_t remaining = shape.sizes.size();
        for (uint32_t c = 1; remaining > 0; ++c) {
            uint32_t per = 0;
            for (const auto& run : shape.chunkRuns)
                if (run[0] <= c) per = run[1];
            chunkOffsets[t].push_back(mdat.size());
            for (uint32_t k = 0; k < per && remaining > 0; ++k, --remaining)
                mdat += std::string(shape.sizes[sample++], char('a' + t));
        }
    }
    const auto buildMoov = [&](uint64_t mdatPayload) {
        std::string traks;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const TrackSpec& s = tracks[t];
            std::string stsd = be(s.entries.size(), 4);
            for (const auto& e : s.entries) stsd += e;
            std::string stts = be(s.deltas.size(), 4);
            for (auto [n, d] : s.deltas) stts += be(n, 4) + be(d, 4);
            std::string stsc = be(s.chunkRuns.size(), 4);
            for (const auto& r : s.chunkRuns) stsc += be(r[0], 4) + be(r[1], 4) + be(r[2], 4);
            std::string stsz = be(0, 4) + be(s.sizes.size(), 4);
            for (uint32_t z : s.sizes) stsz += be(z, 4);
            std::string stco = be(chunkOffsets[t].size(), 4);
            for (uint64_t o : chunkOffsets[t]) stco += be(o + mdatPayload, 4);
            std::string stbl = fullBox("stsd", 0, stsd) + fullBox("stts", 0, stts) +
                               fullBox("stsc", 0, stsc) + fullBox("stsz", 0, stsz) + fullBox("stco", 0, stco);
            if (s.withSyncs) {
                std::string stss = be(s.syncs.size(), 4);
                for (uint32_t n : s.syncs) stss += be(n, 4);
                stbl += fullBox("stss", 0, stss);
            }
            if (!s.compositions.empty()) {
                std::string ctts = be(s.compositions.size(), 4);
                for (auto [n, o] : s.compositions) ctts += be(n, 4) + be(uint32_t(o), 4);
                stbl += fullBox("ctts", 0, ctts);
            }
            const std::string mdhd = fullBox(
                "mdhd", 0, be(0, 8) + be(s.timescale, 4) + be(s.duration, 4) + be(0x55C4, 2) + be(0, 2));
            const std::string tkhd = fullBox("tkhd", 0,
                                             be(0, 20) + be(0, 16) + be(0x10000, 4) + be(0, 12) +
                                                 be(0x10000, 4) + be(0, 12) + be(0x40000000, 4) + be(0, 8));
            traks += box("trak", tkhd + box("mdia", mdhd + box("minf", box("stbl", stbl))));
        }
        const std::string mvhd =
            fullBox("mvhd", 0, be(0, 8) + be(1000, 4) + be(1000, 4) + std::string(80, '\0'));
        const std::string payload = mvhd + traks + moovExtra;
        if (largeMoov) return be(1, 4) + "moov" + be(payload.size() + 16, 8) + payload;
        return box("moov", payload);
    };
    if (moovFirst) {
        const size_t moovSize = buildMoov(0).size();
        return ftyp + buildMoov(ftyp.size() + moovSize + 8) + box("mdat", mdat);
    }
    return ftyp + box("mdat", mdat) + buildMoov(ftyp.size() + 8);
}

TrackSpec videoTrack(size_t samples, std::vector<uint32_t> syncs, bool withSyncs = true) {
    TrackSpec t;
    t.entries = {avcEntry()};
    t.sizes.assign(samples, 10);
    t.deltas = {{uint32_t(samples), 40}};
    t.syncs = std::move(syncs);
    t.withSyncs = withSyncs;
    return t;
}

TrackSpec audioTrack(size_t samples, uint8_t c0 = 0x12, uint8_t c1 = 0x10) {
    TrackSpec t;
    t.entries = {aacEntry(c0, c1)};
    t.sizes.assign(samples, 7);
    t.deltas = {{uint32_t(samples), 1024}};
    t.timescale = 44100;
    t.duration = uint32_t(samples * 1024);
    return t;
}

struct Parsed {
    int result;
    Mp4Parser parser;
    std::vector<Mp4Sample> samples;
};
std::unique_ptr<Parsed> parseBytes(const std::string& bytes, int64_t known = -2) {
    auto out = std::make_unique<Parsed>();
    auto store = memoryStore(bytes, 1000);
    out->result = out->parser.parse(store.get(), nullptr, known == -2 ? int64_t(bytes.size()) : known,
                                    Mp4Parser::kTopLevel);
    if (out->result == 1) out->samples = allSamples(out->parser);
    return out;
}

TEST(Mp4ParserTest, SyncSamplesHeadersEndsAndTheOrderOfTwoTracks) {
    // With 'stss' its samples; without it only the first.
    auto with = parseBytes(movie({videoTrack(5, {1, 4})}));
    ASSERT_EQ(with->result, 1);
    ASSERT_EQ(with->samples.size(), 7u); // header, 5 samples, end
    EXPECT_EQ(with->samples[0].type, kMp4AvcHeader);
    std::vector<int> flags;
    for (size_t i = 1; i < 6; ++i) flags.push_back(with->samples[i].flags);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 1, 0}));
    EXPECT_EQ(with->samples[6].type, kMp4AvcEnd);
    EXPECT_EQ(with->samples[6].timeMs, 200);
    auto without = parseBytes(movie({videoTrack(5, {}, false)}));
    ASSERT_EQ(without->result, 1);
    flags.clear();
    for (size_t i = 1; i < 6; ++i) flags.push_back(without->samples[i].flags);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 0, 0}));

    // Video every 40 ms, audio every 1024/44100 s: at 0 both, the video
    // (track 0) first; then by time.
    auto both = parseBytes(movie({videoTrack(3, {1}), audioTrack(4)}));
    ASSERT_EQ(both->result, 1);
    std::vector<std::pair<int, int64_t>> order;
    for (const Mp4Sample& s : both->samples) order.emplace_back(s.type, s.timeMs);
    const std::vector<std::pair<int, int64_t>> expected = {
        {kMp4AvcHeader, 0}, {kMp4Avc, 0},  {kMp4AacHeader, 0}, {kMp4Aac, 0},  {kMp4Aac, 23},
        {kMp4Avc, 40},      {kMp4Aac, 46}, {kMp4Aac, 70},      {kMp4Avc, 80}, {kMp4AvcEnd, 120}};
    EXPECT_EQ(order, expected);
    // Equal times: the lower track first, whichever kind it is.
    auto swapped = parseBytes(movie({audioTrack(1), videoTrack(1, {1})}));
    ASSERT_EQ(swapped->result, 1);
    EXPECT_EQ(swapped->samples[0].type, kMp4AacHeader);
    EXPECT_EQ(swapped->samples[1].type, kMp4Aac);
    EXPECT_EQ(swapped->samples[2].type, kMp4AvcHeader);

    // A second description in the track: its own header before its first sample.
    TrackSpec change = videoTrack(4, {1, 3});
    change.entries = {avcEntry(77), avcEntry(100)};
    change.chunkRuns = {{1, 2, 1}, {2, 2, 2}};
    auto changed = parseBytes(movie({change}));
    ASSERT_EQ(changed->result, 1);
    std::vector<int> types;
    for (const Mp4Sample& s : changed->samples) types.push_back(s.type);
    EXPECT_EQ(types, (std::vector<int>{6, 5, 5, 6, 5, 5, 7}));
    EXPECT_NE(changed->samples[0].offset, changed->samples[3].offset);

    // Composition offsets in ms, from the table.
    TrackSpec shifted = videoTrack(3, {1});
    shifted.compositions = {{1, 80}, {2, 40}};
    auto composed = parseBytes(movie({shifted}));
    ASSERT_EQ(composed->result, 1);
    EXPECT_EQ(composed->samples[1].compositionOffsetMs, 80);
    EXPECT_EQ(composed->samples[2].compositionOffsetMs, 40);
}

TEST(Mp4ParserTest, TrackRulesOfTheMediaHeaderAndTheAacConfiguration) {
    // A media duration of 0 leaves the track out; the walk goes on.
    TrackSpec silent = audioTrack(3);
    silent.duration = 0;
    auto out = parseBytes(movie({silent, videoTrack(2, {1})}));
    ASSERT_EQ(out->result, 1);
    EXPECT_FALSE(out->parser.tracks[0].usable());
    EXPECT_TRUE(out->parser.tracks[1].usable());
    for (const Mp4Sample& s : out->samples) EXPECT_EQ(s.track, 1);
    // Frequency index 12 (0x16 0x10: LC, index 12, 2 channels) gives rate 0;
    // index 4 gives 44,100.
    auto twelve = parseBytes(movie({audioTrack(2, 0x16, 0x10)}));
    ASSERT_EQ(twelve->result, 1);
    EXPECT_EQ(twelve->parser.tracks[0].descriptions[0].sampleRate, 0);
    EXPECT_EQ(twelve->parser.tracks[0].aacObjectType, 2);
    auto four = parseBytes(movie({audioTrack(2, 0x12, 0x10)}));
    EXPECT_EQ(four->parser.tracks[0].descriptions[0].sampleRate, 44100);
    EXPECT_EQ(four->parser.tracks[0].descriptions[0].channels, 2);
}

TEST(Mp4ParserTest, WhereTheMovieBoxLiesAndHowItEnds) {
    const std::string late = movie({videoTrack(3, {1})});
    const size_t moovAt = size_t(moovPayloadPosition(late)) - 8;
    // 'moov' after 'mdat': no verdict until all of it is in; an error when
    // the known size ends inside it.
    for (size_t cut : {moovAt - 3, moovAt + 20, late.size() - 1}) {
        auto part = parseBytes(late.substr(0, cut), int64_t(late.size()));
        EXPECT_EQ(part->result, 0) << cut;
        EXPECT_FALSE(part->parser.structureError) << cut;
    }
    EXPECT_EQ(parseBytes(late)->result, 1);
    auto cut = parseBytes(late.substr(0, late.size() - 4));
    EXPECT_EQ(cut->result, 0);
    EXPECT_TRUE(cut->parser.structureError);
    // A known size that ends without a movie box.
    auto none = parseBytes(late.substr(0, moovAt));
    EXPECT_TRUE(none->parser.structureError);

    // A 64-bit 'moov' is walked to its end: the track after it is not its child.
    const std::string strayTrack = box("trak", box("tkhd", std::string(84, '\0')));
    auto large = parseBytes(movie({videoTrack(3, {1})}, false, true) + strayTrack);
    ASSERT_EQ(large->result, 1);
    EXPECT_EQ(large->parser.tracks.size(), 1u);
    EXPECT_EQ(large->samples.size(), 5u);
    EXPECT_EQ(large->parser.moovPosition, int64_t(moovAt) + 16);
}

// An audio track whose tables declare nearly 2^24 samples of 7 bytes in one
// chunk (one size for all, one time run) over a file of a few hundred
// bytes: the sample index of a source that plays it is sized by what the
// file holds, not by what its tables declare.
TEST(Mp4ParserTest, ASampleIndexIsSizedByWhatTheFileHolds) {
    constexpr uint32_t kDeclared = (1u << 24) - 100;
    TrackSpec track = audioTrack(1);
    track.deltas = {{kDeclared, 1024}};
    track.chunkRuns = {{1, kDeclared, 1}};
    std::string bytes = movie({track}, true) + std::string(700, 'b');
    // The one size entry becomes the size of every sample (the entry's four
    // bytes stay as padding the box reader leaves alone).
    const size_t stsz = bytes.find("stsz");
    ASSERT_NE(stsz, std::string::npos);
    bytes.replace(stsz + 8, 8, be(7, 4) + be(kDeclared, 4));
    auto parsed = parseBytes(bytes);
    ASSERT_EQ(parsed->result, 1);
    EXPECT_GE(parsed->parser.sampleCount, kDeclared);
    EXPECT_LE(parsed->parser.samplesWithin(int64_t(bytes.size())), bytes.size() / 7 + 8);

    char pattern[] = "/tmp/mp4-declared-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    const bool ownHeap = !HXgc::GCHeap::instance();
    if (ownHeap) {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
    }
    auto* source = new ProgressiveSource(nullptr, nullptr, 11);
    source->open(std::string("file://") + pattern, pattern);
    for (int i = 0; i < 5000 && !(source->flags() & ProgressiveSource::kPlayStarted); ++i) usleep(2000);
    EXPECT_TRUE(source->flags() & ProgressiveSource::kPlayStarted);
    // Every sample whose bytes are in the file, and its header; room for no
    // more than the file could hold.
    EXPECT_LE(source->sampleIndexCapacity(), bytes.size() / 7 + 8);
    EXPECT_GE(source->sampleIndexCapacity(), 700u / 7);
    source->release();
    if (ownHeap) HXgc::GCHeap::destroy();
    unlink(pattern);
}

TEST(Mp4ParserTest, BadBoxesGiveAStructureErrorOrAreLeftAtTheirEnd) {
    const std::string good = movie({videoTrack(3, {1})});
    // The bytes at an offset from where the box type stands.
    const auto replaced = [&](const char* type, long skip, const std::string& bytes) {
        std::string copy = good;
        const size_t at = size_t(long(copy.find(type)) + skip);
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        const char* what;
        std::string file;
        bool error;
    };
    const Case cases[] = {
        {"second 'stsz'", replaced("stco", 0, "stsz"), true},
        {"'stts' with no entries", replaced("stts", 8, be(0, 4)), true},
        {"'stsc' entry count past its limit", replaced("stsc", 8, be(1398102, 4)), true},
        {"'avcC' of version 2", replaced("avcC", 4, "\x02"), true},
        {"box shorter than its header", replaced("stbl", -4, be(4, 4)), true},
        {"'stsz' sample size past 24 bits", replaced("stsz", 8, be(0x1000000, 4)), true},
        {"'stts' of version 1 is left alone", replaced("stts", 4, "\x01"), false},
    };
    for (const Case& c : cases) {
        auto out = parseBytes(c.file);
        EXPECT_EQ(out->parser.structureError, c.error) << c.what;
        EXPECT_EQ(out->result, c.error ? 0 : 1) << c.what;
    }
    // A 'tkhd' shorter than its fields is left at its end: the matrix stays
    // the identity and the movie plays.
    std::string shortHeader = good;
    const size_t tkhd = shortHeader.find("tkhd") - 4;
    const std::string stub = fullBox("tkhd", 0, be(0, 20));
    const std::string filler = box("free", std::string(92 - stub.size() - 8, '\x7F'));
    shortHeader.replace(tkhd, 92, stub + filler);
    auto lenient = parseBytes(shortHeader);
    ASSERT_EQ(lenient->result, 1);
    EXPECT_EQ(lenient->parser.tracks[0].matrix[0], 0x10000);
    EXPECT_EQ(lenient->parser.tracks[0].matrix[8], 0x40000000);
    EXPECT_EQ(lenient->samples.size(), 5u);
    // Deep nesting is refused, not a crash.
    std::string deep = box("free", "");
    for (int i = 0; i < 5000; ++i) deep = box("udta", deep);
    auto nested = parseBytes(box("ftyp", "isom") + deep);
    EXPECT_TRUE(nested->parser.structureError);
}

TEST(Mp4ParserTest, MetadataTagsPicturesTextsAndTimedTextBodies) {
    const std::string jpeg1(300, '\x11'), jpeg2(200, '\x22');
    const auto data = [](uint32_t kind, const std::string& bytes) {
        return box("data", be(kind, 4) + be(0, 4) + bytes);
    };
    const std::string utf16 = std::string("\xFE\xFF\x00h\x00\xE9\x20\xAC", 8);
    std::string longName(70000, 'k');
    const std::string ilst = box("covr", data(13, jpeg1) + data(13, jpeg2)) + box("\xA9nam", data(1, utf16)) +
                             box("trkn", data(0, be(0, 2) + be(3, 2) + be(9, 2) + be(0, 2))) +
                             box("tmpo", data(21, be(120, 2)));
    const std::string udta =
        box("udta", fullBox("meta", 0, box("hdlr", std::string(25, '\0')) + box("ilst", ilst)));
    auto out = parseBytes(movie({videoTrack(2, {1})}, false, false, udta));
    ASSERT_EQ(out->result, 1);
    ASSERT_EQ(out->parser.tags.size(), 5u);

    ScriptDataBuilder qmf3(out->parser, true);
    const auto body = qmf3.buildMetaDataObject();
    Qmf0 tags;
    tags.key("tags");
    tags.u8(8), tags.u32(5);
    // Two pictures of one name: the first holds both, the second only its own.
    const auto pictures = [&](std::initializer_list<const std::string*> list) {
        tags.key("covr");
        tags.u8(0x0A), tags.u32(uint32_t(list.size()));
        for (const std::string* p : list) {
            tags.u8(0x11), tags.u8(0x0C);
            const uint32_t v = uint32_t(p->size()) * 2 + 1;
            tags.u8(uint8_t(0x80 | v >> 7)), tags.u8(uint8_t(v & 0x7F));
            tags.b.insert(tags.b.end(), p->begin(), p->end());
        }
    };
    pictures({&jpeg1, &jpeg2});
    pictures({&jpeg2});
    tags.prop("\xC2\xA9nam", std::string("h\xC3\xA9\xE2\x82\xAC"));
    tags.key("trkn");
    tags.u8(0x0A), tags.u32(2), tags.num(3), tags.num(9);
    tags.prop("tmpo", 120.0);
    tags.end();
    const std::string bodyText(body.begin(), body.end());
    EXPECT_NE(bodyText.find(std::string(tags.b.begin(), tags.b.end())), std::string::npos);
    // Without the QMF3 flavour pictures are the Number 0.
    const auto plain = ScriptDataBuilder(out->parser, false).buildMetaDataObject();
    Qmf0 zero;
    zero.prop("covr", 0.0);
    zero.prop("covr", 0.0);
    EXPECT_NE(std::string(plain.begin(), plain.end()).find(std::string(zero.b.begin(), zero.b.end())),
              std::string::npos);

    // A key past 65,535 bytes is cut to 65,535.
    ScriptDataBuilder raw(out->parser, false);
    raw.key(longName);
    const auto cut = raw.take();
    EXPECT_EQ(cut.size(), 2u + 65535u);
    EXPECT_EQ(cut[0], 0xFF);
    EXPECT_EQ(cut[1], 0xFF);

    // A timed-text sample: UTF-16 text to UTF-8, then its modifier boxes.
    const std::string sample =
        be(utf16.size(), 2) + utf16 + box("hlit", be(1, 2) + be(2, 2)) + box("twrp", "\x01");
    const auto text =
        ScriptDataBuilder(out->parser, false)
            .buildTextDataObject(0, reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
    Qmf0 t;
    t.str("onTextData");
    t.u8(8), t.u32(0);
    t.prop("trackid", 0.0);
    t.prop("text", std::string("h\xC3\xA9\xE2\x82\xAC"));
    t.key("highlight");
    t.u8(3), t.prop("startchar", 1.0), t.prop("endchar", 2.0), t.end();
    t.prop("wrapflag", 1.0);
    t.end();
    EXPECT_EQ(text, t.b);
    // Samples cut short: a number keeps the bytes there (the rest 0) and
    // later reads answer 0; a box whose reads ran off the end is still
    // followed by the next one, read from where its declared size ends.
    const auto textOf = [&](const std::string& bytes) {
        return ScriptDataBuilder(out->parser, false)
            .buildTextDataObject(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    const auto head = [] {
        Qmf0 h;
        h.str("onTextData");
        h.u8(8), h.u32(0);
        h.prop("trackid", 0.0);
        h.prop("text", std::string());
        return h;
    };
    Qmf0 partial = head();
    partial.prop("dropshadowalpha", 256.0);
    partial.end();
    EXPECT_EQ(textOf(be(0, 2) + box("drpt", "\x01")), partial.b);
    Qmf0 zeros = head();
    zeros.key("hypertext");
    zeros.u8(3), zeros.prop("startchar", 1.0), zeros.prop("endchar", 0.0);
    zeros.prop("url", std::string()), zeros.prop("alt", std::string()), zeros.end();
    zeros.end();
    EXPECT_EQ(textOf(be(0, 2) + box("href", be(1, 2))), zeros.b);
    Qmf0 again = head();
    again.key("hypertext");
    again.u8(3), again.prop("startchar", 0.0), again.prop("endchar", 9.0);
    again.prop("url", std::string("wrp\x01")), again.prop("alt", std::string()), again.end();
    again.prop("wrapflag", 1.0);
    again.end();
    EXPECT_EQ(textOf(be(0, 2) + be(8, 4) + "href" + box("twrp", "\x01")), again.b);
    // Image data: QMF0 carries only the track.
    Qmf0 image;
    image.str("onImageData");
    image.u8(8), image.u32(0);
    image.prop("trackid", 0.0);
    image.end();
    EXPECT_EQ(ScriptDataBuilder(out->parser, false).buildImageDataObject(0, nullptr, 0), image.b);
    EXPECT_TRUE(ScriptDataBuilder(out->parser, false).buildTextDataObject(1, nullptr, 0).empty());
}

TEST(Mp4ParserTest, PicturesShareTheMetadataBudget) {
    const std::string big(4u << 20, '\x33');
    std::string items;
    for (int i = 0; i < 5; ++i) items += box("covr", box("data", be(14, 4) + be(0, 4) + big));
    const std::string udta = box("udta", fullBox("meta", 0, box("ilst", items)));
    auto out = parseBytes(movie({videoTrack(1, {1})}, false, false, udta));
    ASSERT_EQ(out->result, 1);
    ASSERT_EQ(out->parser.tags.size(), 5u);
    int kept = 0;
    for (const Mp4Tag& tag : out->parser.tags) kept += !tag.dropped;
    EXPECT_EQ(kept, 4); // four of 4 MiB fill the 16 MiB
    EXPECT_LE(out->parser.pictureBytes, Mp4Parser::kMetadataBudget);
}

// ---- stores

TEST(ByteStoreTest, LocksPositionsWritesAndReadsAtTheEnd) {
    MemoryByteStore memory;
    const std::string bytes(600000, 'x');
    ASSERT_TRUE(memory.write(bytes.data(), uint32_t(bytes.size())));
    int64_t at = 0;
    memory.seek(1000, ByteStore::kFromStart, &at);
    // A reader lock without a saved position records it and does not seek.
    EXPECT_EQ(memory.savedPosition(), -1);
    memory.lock(1);
    EXPECT_EQ(memory.savedPosition(), 1000);
    memory.seek(5000, ByteStore::kFromStart, &at);
    memory.unlock(1);
    EXPECT_EQ(memory.savedPosition(), 5000);
    // A writer under a plain lock appends; the reader's place comes back.
    memory.lock(0);
    memory.seek(0, ByteStore::kFromEnd, &at);
    ASSERT_TRUE(memory.write("tail", 4));
    memory.unlock(0);
    memory.lock(1);
    memory.tell(&at);
    EXPECT_EQ(at, 5000);
    memory.unlock(1);
    // A write inside the data shortens it to the end of the write, across
    // a chunk boundary.
    memory.seek(262140, ByteStore::kFromStart, &at);
    ASSERT_TRUE(memory.write("0123456789", 10));
    int64_t size = 0;
    memory.size(&size);
    EXPECT_EQ(size, 262150);
    char back[10];
    ASSERT_TRUE(memory.readAt(262140, back, 10));
    EXPECT_EQ(std::string(back, 10), "0123456789");
    // Seeks clamp; a read at the end gives 0 bytes and success.
    memory.seek(10, ByteStore::kFromEnd, &at);
    EXPECT_EQ(at, size);
    uint32_t got = 7;
    EXPECT_TRUE(memory.read(back, 10, &got));
    EXPECT_EQ(got, 0u);
    memory.seek(-10, ByteStore::kFromStart, &at);
    EXPECT_EQ(at, 0);
    // Past 16,384 chunks a write is refused and the data stays.
    memory.seek(0, ByteStore::kFromEnd, &at);
    // (A write that would pass 4 GiB is refused before any byte is taken.)
    EXPECT_FALSE(memory.write(nullptr, 0xFFFFFFFFu));
    memory.size(&size);
    EXPECT_EQ(size, 262150);

    CTFileManager files;
    const std::string path = "/tmp/mp4-store-" + std::to_string(getpid());
    std::ofstream(path) << "abcdef";
    FileByteStore file(path.c_str(), &files);
    EXPECT_FALSE(file.write("z", 1));
    EXPECT_FALSE(file.isOpen());
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(file.write("z", 1));
    EXPECT_TRUE(file.readAt(2, back, 4));
    EXPECT_EQ(std::string(back, 4), "cdef");
    got = 9;
    EXPECT_TRUE(file.read(back, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.currentSize(), 6);
    unlink(path.c_str());
    FileByteStore missing("/nonexistent/x.mp4", &files);
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.read(back, 1, &got));

    TempFileByteStore temp(&files);
    EXPECT_TRUE(temp.reset()); // nothing open: nothing to do
    ASSERT_TRUE(temp.open());
    ASSERT_TRUE(temp.write("hello", 5));
    EXPECT_EQ(temp.currentSize(), 5);
    ASSERT_TRUE(temp.reset());
    EXPECT_EQ(temp.currentSize(), 0);
}

// A download's reader takes the bytes the store held when it looked at its
// size without the store's lock, while the download appends past them: the
// bytes come back as written, the store's position stays where it was, and
// a range past what is held is refused whole.
TEST(ByteStoreTest, HeldBytesReadBesideAnAppendingWriter) {
    CTFileManager files;
    MemoryByteStore memory;
    TempFileByteStore temp(&files), staged(&files, 65536);
    ASSERT_TRUE(temp.open());
    ASSERT_TRUE(staged.open());
    constexpr uint32_t kChunk = 4099, kChunks = 240;
    const auto byteAt = [](int64_t at) { return uint8_t(at * 131 + (at >> 11)); };
    for (ByteStore* store : {static_cast<ByteStore*>(&memory), static_cast<ByteStore*>(&temp),
                             static_cast<ByteStore*>(&staged)}) {
        SCOPED_TRACE(store == &memory ? "memory"
                     : store == &temp ? "temporary file"
                                      : "staged temporary file");
        // A failure on either side stops both, so the test fails rather
        // than waits.
        std::atomic<bool> failed{false};
        std::thread writer([&] {
            std::vector<uint8_t> chunk(kChunk);
            for (uint32_t c = 0; c < kChunks && !failed; ++c) {
                for (uint32_t i = 0; i < kChunk; ++i) chunk[i] = byteAt(int64_t(c) * kChunk + i);
                ByteStoreLock lock(*store, 0);
                int64_t at = 0;
                if (!store->seek(0, ByteStore::kFromEnd, &at) || !store->write(chunk.data(), kChunk)) {
                    ADD_FAILURE() << "append " << c << " refused";
                    failed = true;
                }
            }
        });
        std::vector<uint8_t> back(3 * kChunk);
        int64_t checked = 0, held = 0;
        int reads = 0;
        while (held < int64_t(kChunk) * kChunks && !failed) {
            {
                ByteStoreLock lock(*store, 1);
                held = store->currentSize();
            }
            const int64_t from = held > int64_t(back.size()) ? held - int64_t(back.size()) - reads % 977 : 0;
            const uint32_t n = uint32_t(std::min<int64_t>(held - std::max<int64_t>(from, 0), back.size()));
            if (n == 0) continue;
            if (!store->readHeld(std::max<int64_t>(from, 0), back.data(), n)) {
                ADD_FAILURE() << "held bytes refused at " << held;
                failed = true;
                break;
            }
            for (uint32_t i = 0; i < n && !failed; ++i)
                if (back[i] != byteAt(std::max<int64_t>(from, 0) + i)) {
                    ADD_FAILURE() << "wrong byte at " << from + i;
                    failed = true;
                }
            checked += n;
            ++reads;
        }
        writer.join();
        ASSERT_FALSE(failed);
        EXPECT_GT(checked, 0);
        // Past the end: refused, the position untouched.
        int64_t at = 0;
        store->seek(100, ByteStore::kFromStart, &at);
        EXPECT_FALSE(store->readHeld(held - 10, back.data(), 11));
        EXPECT_FALSE(store->readHeld(-1, back.data(), 1));
        EXPECT_TRUE(store->readHeld(held - 10, back.data(), 10));
        EXPECT_EQ(back[9], byteAt(held - 1));
        store->tell(&at);
        EXPECT_EQ(at, 100);
    }
}

// A store with a stage keeps what it is given exactly as one without: a
// download's appends of any size, reads and seeks from either end across
// the line between the file and the stage, writes inside the bytes; a
// volume that fills refuses the append that needed the file, the bytes
// taken before it still there and read back.
TEST(ByteStoreTest, AStagedStoreKeepsEveryByteAndReportsAFullVolume) {
    struct Volume : CTFileManager {
        bool full = false;
        bool getVolumeSpace(const char*, double* freeBytes, double* totalBytes) override {
            *totalBytes = 1e9;
            *freeBytes = full ? 1e6 : 5e8;
            return true;
        }
    } files;
    constexpr uint32_t kStage = 65536;
    TempFileByteStore store(&files, kStage);
    ASSERT_TRUE(store.open());
    std::string model;
    std::mt19937 random(11);
    std::vector<char> chunk(200000), back(200000);
    int64_t at = 0;
    for (int step = 0; step < 400; ++step) {
        const uint32_t n = random() % 3 == 0 ? random() % 150000 : random() % 5000;
        for (uint32_t i = 0; i < n; ++i) chunk[i] = char(random());
        if (step % 37 == 36 && model.size() > 10) {
            // A write inside the bytes.
            const int64_t inside = int64_t(random() % (model.size() - 10));
            const uint32_t m = std::min<uint32_t>(n, uint32_t(model.size() - inside));
            ASSERT_TRUE(store.seek(inside, ByteStore::kFromStart, &at));
            ASSERT_TRUE(store.write(chunk.data(), m));
            model.replace(size_t(inside), m, chunk.data(), m);
            store.tell(&at);
            ASSERT_EQ(at, inside + m);
        } else {
            ASSERT_TRUE(store.seek(0, ByteStore::kFromEnd, &at));
            ASSERT_EQ(at, int64_t(model.size()));
            ASSERT_TRUE(store.write(chunk.data(), n));
            model.append(chunk.data(), n);
        }
        ASSERT_EQ(store.currentSize(), int64_t(model.size()));
        // A read from a place near the end runs across the stage's start.
        const int64_t from =
            int64_t(model.size()) - int64_t(random() % std::min<size_t>(model.size() + 1, 150000));
        ASSERT_TRUE(store.seek(from - int64_t(model.size()), ByteStore::kFromEnd, &at));
        ASSERT_EQ(at, from);
        uint32_t total = 0, got = 0;
        const uint32_t want = uint32_t(model.size() - from);
        while (total < want && store.read(back.data() + total, want - total, &got) && got > 0) total += got;
        ASSERT_EQ(total, want);
        ASSERT_EQ(std::string(back.data(), want), model.substr(size_t(from))) << "step " << step;
    }
    EXPECT_FALSE(store.seek(-int64_t(model.size()) - 1, ByteStore::kFromEnd, &at));
    ASSERT_TRUE(store.finishWrites());
    ASSERT_TRUE(store.readHeld(0, back.data(), uint32_t(std::min<size_t>(model.size(), back.size()))));
    EXPECT_EQ(std::string(back.data(), std::min<size_t>(model.size(), back.size())),
              model.substr(0, back.size()));

    // The volume fills (noticed once the room of its last look is used):
    // appends the stage takes go through, the one that needs the file is
    // refused; what was taken stays and reads back.
    files.full = true;
    const size_t before = model.size();
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        for (uint32_t j = 0; j < 4000; ++j) chunk[j] = char(random());
        ASSERT_TRUE(store.seek(0, ByteStore::kFromEnd, &at));
        refused = !store.write(chunk.data(), 4000);
        if (!refused) model.append(chunk.data(), 4000);
    }
    ASSERT_TRUE(refused);
    const int64_t kept = store.currentSize();
    EXPECT_GE(kept, int64_t(model.size()));
    const size_t tail = std::min<size_t>(model.size() - before, back.size());
    ASSERT_TRUE(store.readAt(int64_t(model.size() - tail), back.data(), uint32_t(tail)));
    EXPECT_EQ(std::string(back.data(), tail), model.substr(model.size() - tail));
    EXPECT_FALSE(store.finishWrites());
    EXPECT_EQ(store.currentSize(), kept);
}

// A volume whose piece writes wait at a gate the test opens, and whose
// writes fail with an I/O error from a place on while it is bad.
struct SlowVolume {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool open = true;
    static inline int waiting = 0;
    static inline int passed = 0;
    static inline uint64_t badFrom = UINT64_MAX;
    static int probe(uint64_t offset, uint32_t length, bool) {
        std::unique_lock<std::mutex> guard(lock);
        if (offset + length > badFrom) return EIO;
        ++waiting;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(20), [] { return open; });
        --waiting;
        ++passed;
        return 0;
    }
    static void set(bool isOpen) {
        std::lock_guard<std::mutex> guard(lock);
        open = isOpen;
        changed.notify_all();
    }
    // Writes reaching past from fail from now on (UINT64_MAX: none fails).
    static void refuseFrom(uint64_t from) {
        std::lock_guard<std::mutex> guard(lock);
        badFrom = from;
    }
    // Waits until a write is held at the gate.
    static bool holding() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [] { return waiting > 0; });
    }
    explicit SlowVolume(bool isOpen) {
        std::lock_guard<std::mutex> guard(lock);
        open = isOpen;
        waiting = passed = 0;
        badFrom = UINT64_MAX;
        CTFileOperations::pieceWriteProbe.store(&probe);
    }
    ~SlowVolume() {
        set(true);
        CTFileOperations::pieceWriteProbe.store(nullptr);
    }
};

// Every byte of a store, read at a spread of places through the store's
// position and without its lock, against the model.
void expectStoreHolds(TempFileByteStore& store, const std::string& model) {
    ASSERT_EQ(store.currentSize(), int64_t(model.size()));
    std::vector<char> back(model.size());
    const uint32_t steps[] = {4096, 65536, 100003};
    for (const uint32_t step : steps) {
        for (size_t at = 0; at < model.size(); at += step) {
            const uint32_t n = uint32_t(std::min<size_t>(step, model.size() - at));
            ASSERT_TRUE(store.readAt(int64_t(at), back.data(), n)) << "at " << at;
            ASSERT_EQ(std::memcmp(back.data(), model.data() + at, n), 0) << "at " << at;
            ASSERT_TRUE(store.readHeld(int64_t(at), back.data(), n)) << "held at " << at;
            ASSERT_EQ(std::memcmp(back.data(), model.data() + at, n), 0) << "held at " << at;
        }
    }
    // One read from the start to the end, across the file, the kept
    // pieces and the stage.
    int64_t at = 0;
    uint32_t total = 0, got = 0;
    ASSERT_TRUE(store.seek(0, ByteStore::kFromStart, &at));
    while (total < model.size() && store.read(back.data() + total, uint32_t(model.size() - total), &got) &&
           got > 0)
        total += got;
    ASSERT_EQ(total, model.size());
    EXPECT_EQ(std::memcmp(back.data(), model.data(), model.size()), 0);
}

std::string appendBlocks(TempFileByteStore& store, std::string& model, size_t bytes, std::mt19937& random) {
    std::string block;
    while (bytes > 0) {
        block.resize(std::min<size_t>(bytes, 65536));
        for (char& c : block) c = char(random());
        int64_t at = 0;
        if (!store.seek(0, ByteStore::kFromEnd, &at) || !store.write(block.data(), uint32_t(block.size()))) {
            // A refused write may have left its bytes on the stage.
            if (store.currentSize() == int64_t(model.size() + block.size())) model += block;
            return "refused at " + std::to_string(model.size());
        }
        model += block;
        bytes -= block.size();
    }
    return "";
}

// A slow volume: the writing thread hands each whole piece to the store's
// writer and goes on, and waits only once every kept slot holds a piece the
// writer has yet to write. Meanwhile every byte reads back from memory;
// once the volume goes on, from the file as well.
TEST(ByteStoreTest, ASlowVolumeTakesAppendsAtOnceUntilEveryKeptSlotWaits) {
    constexpr uint32_t kStage = 262144;
    constexpr size_t kAhead = size_t(kStage) * TempFileByteStore::kKeptPieces;
    CTFileManager files;
    SlowVolume volume(false);
    std::mt19937 random(5);
    std::string model;
    {
        TempFileByteStore store(&files, kStage);
        ASSERT_TRUE(store.open());
        // The kept slots and all but the last block of the stage: no write
        // of the volume has ended.
        ASSERT_EQ(appendBlocks(store, model, kAhead - 65536, random), "");
        ASSERT_TRUE(SlowVolume::holding());
        EXPECT_EQ(SlowVolume::passed, 0);
        expectStoreHolds(store, model);
        // The block that fills the stage waits for the writer's first piece.
        std::string next = model;
        auto filling =
            std::async(std::launch::async, [&] { return appendBlocks(store, next, 65536, random); });
        EXPECT_EQ(filling.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        SlowVolume::set(true);
        ASSERT_EQ(filling.get(), "");
        model = next;
        ASSERT_EQ(appendBlocks(store, model, 3 * size_t(kStage) + 12345, random), "");
        expectStoreHolds(store, model);
        ASSERT_TRUE(store.finishWrites());
        expectStoreHolds(store, model);
        // A write inside the bytes after the writer's pieces.
        std::string inside(70000, 'w');
        int64_t at = 0;
        ASSERT_TRUE(store.seek(kStage - 100, ByteStore::kFromStart, &at));
        ASSERT_TRUE(store.write(inside.data(), uint32_t(inside.size())));
        model.replace(kStage - 100, inside.size(), inside);
        ASSERT_EQ(appendBlocks(store, model, kStage, random), "");
        expectStoreHolds(store, model);
    }
    EXPECT_GE(SlowVolume::passed, 7);
}

// The writer's failure reaches the writes: a piece the volume cannot take
// is kept in memory and tried again through the cache with the next write,
// which fails as a refused write does while the volume still refuses; the
// bytes taken before read back, and once the volume takes writes again
// nothing is missing.
TEST(ByteStoreTest, AFailureOfTheWriterReachesTheWritesAndLosesNothing) {
    constexpr uint32_t kStage = 65536;
    CTFileManager files;
    SlowVolume volume(true);
    std::mt19937 random(9);
    std::string model;
    TempFileByteStore store(&files, kStage);
    ASSERT_TRUE(store.open());
    ASSERT_EQ(appendBlocks(store, model, 5 * size_t(kStage), random), "");
    SlowVolume::refuseFrom(6 * kStage);
    std::string refusal;
    for (int i = 0; i < 20 && refusal.empty(); ++i) refusal = appendBlocks(store, model, kStage, random);
    EXPECT_NE(refusal, "");
    const int64_t kept = store.currentSize();
    EXPECT_EQ(kept, int64_t(model.size()));
    EXPECT_FALSE(store.finishWrites());
    expectStoreHolds(store, model);
    SlowVolume::refuseFrom(UINT64_MAX);
    ASSERT_EQ(appendBlocks(store, model, 2 * size_t(kStage) + 777, random), "");
    ASSERT_TRUE(store.finishWrites());
    expectStoreHolds(store, model);
}

// A write inside the file while a piece the volume refused is still only
// in memory: the write is refused and every byte stays where it was.
TEST(ByteStoreTest, AWriteInsideTheFileWhileAPieceIsRefusedLosesNothing) {
    constexpr uint32_t kStage = 65536;
    CTFileManager files;
    SlowVolume volume(true);
    std::mt19937 random(5);
    std::string model;
    TempFileByteStore store(&files, kStage);
    ASSERT_TRUE(store.open());
    SlowVolume::refuseFrom(0);
    appendBlocks(store, model, size_t(kStage) + 100, random);
    ASSERT_EQ(store.currentSize(), int64_t(model.size()));
    int64_t at = 0;
    ASSERT_TRUE(store.seek(0, ByteStore::kFromStart, &at));
    const char ten[10] = {};
    EXPECT_FALSE(store.write(ten, 10));
    expectStoreHolds(store, model);
    SlowVolume::refuseFrom(UINT64_MAX);
    ASSERT_TRUE(store.seek(0, ByteStore::kFromStart, &at));
    ASSERT_TRUE(store.write(ten, 10));
    model.replace(0, 10, std::string(10, '\0'));
    expectStoreHolds(store, model);
}

// Closing and resetting a store while its writer is held in a write: the
// close waits for the piece in hand and the next file starts empty; the
// end of the writes waits for every piece, and the file then holds them.
TEST(ByteStoreTest, TeardownAndTheEndOfTheWritesWaitForThePieceInHand) {
    constexpr uint32_t kStage = 65536;
    CTFileManager files;
    SlowVolume volume(false);
    std::mt19937 random(3);
    std::thread opener;
    std::atomic<bool> opened{false};
    {
        std::string model;
        TempFileByteStore store(&files, kStage);
        ASSERT_TRUE(store.open());
        ASSERT_EQ(appendBlocks(store, model, 3 * size_t(kStage) + 100, random), "");
        ASSERT_TRUE(SlowVolume::holding());
        auto ending = std::async(std::launch::async, [&] { return store.finishWrites(); });
        EXPECT_EQ(ending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        SlowVolume::set(true);
        ASSERT_TRUE(ending.get());
        // The three pieces and the stage's rest after them.
        EXPECT_EQ(SlowVolume::passed, 4);
        expectStoreHolds(store, model);

        // Back to whole pieces (the bytes up to the next piece's start go to
        // the file from the writing thread).
        ASSERT_EQ(appendBlocks(store, model, kStage - 100, random), "");
        SlowVolume::set(false);
        ASSERT_EQ(appendBlocks(store, model, 2 * size_t(kStage), random), "");
        ASSERT_TRUE(SlowVolume::holding());
        auto resetting = std::async(std::launch::async, [&] { return store.reset(); });
        EXPECT_EQ(resetting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        SlowVolume::set(true);
        ASSERT_TRUE(resetting.get());
        model.clear();
        EXPECT_EQ(store.currentSize(), 0);
        ASSERT_EQ(appendBlocks(store, model, 2 * size_t(kStage) + 5, random), "");
        expectStoreHolds(store, model);

        // Destroyed while the writer is held.
        ASSERT_TRUE(store.finishWrites());
        ASSERT_EQ(appendBlocks(store, model, kStage - 5, random), "");
        SlowVolume::set(false);
        ASSERT_EQ(appendBlocks(store, model, 2 * size_t(kStage), random), "");
        ASSERT_TRUE(SlowVolume::holding());
        opener = std::thread([&opened] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            opened = true;
            SlowVolume::set(true);
        });
    }
    // The store's end waited for the piece in hand, so for the gate.
    EXPECT_TRUE(opened.load());
    opener.join();
    std::lock_guard<std::mutex> guard(SlowVolume::lock);
    EXPECT_EQ(SlowVolume::waiting, 0);
}

// A download's store asks for its blocks ahead once a step: a volume too
// full for them is asked again only when the writes have passed half the
// step, not with every block.
// A volume of this room that counts how often it is asked.
struct CountedVolume : CTFileManager {
    CountedVolume(double freeBytes, double totalBytes) : room(freeBytes), size(totalBytes) {}
    bool getVolumeSpace(const char*, double* freeBytes, double* totalBytes) override {
        ++asked;
        *freeBytes = room;
        *totalBytes = size;
        return true;
    }
    const double room, size;
    int asked = 0;
};

TEST(ByteStoreTest, AReservationTheVolumeRefusedIsAskedAgainOnlyAStepLater) {
    CountedVolume files(20e6, 1e9); // room for the writes, not for 4 x 8 MiB ahead
    TempFileByteStore temp(&files);
    ASSERT_TRUE(temp.open());
    const int before = files.asked;
    for (int i = 0; i < 5; ++i) temp.reserveAhead(8 << 20);
    EXPECT_EQ(files.asked - before, 1);
    const std::string block(5 << 20, 'x');
    ASSERT_TRUE(temp.write(block.data(), uint32_t(block.size())));
    const int written = files.asked;
    temp.reserveAhead(8 << 20);
    temp.reserveAhead(8 << 20);
    EXPECT_EQ(files.asked - written, 1);
    EXPECT_EQ(temp.currentSize(), int64_t(block.size()));
}

// The writer asks for room only when its bytes would pass what was asked
// for (a reader thread that had no turn yet): it never asks with every
// block, and never lets a write land past the room asked for.
TEST(ByteStoreTest, TheWriterAsksForRoomOnlyWhenItsBytesWouldPassIt) {
    CountedVolume files(1e12, 2e12);
    TempFileByteStore temp(&files, 262144);
    ASSERT_TRUE(temp.open());
    const std::string block(65536, 'x');
    const int64_t step = 8 << 20;
    struct Case {
        int64_t written; // the store's size before the block
        int asks;        // volume questions the writer's reservation adds
    };
    // The first block asks for 8 MiB ahead; the blocks up to its end ask
    // nothing; the block that would pass it asks again.
    const Case cases[] = {{0, 1}, {65536, 0}, {step - 65536, 0}, {step, 1}, {step + 65536, 0}};
    for (const Case& c : cases) {
        while (temp.currentSize() < c.written) ASSERT_TRUE(temp.write(block.data(), uint32_t(block.size())));
        ASSERT_EQ(temp.currentSize(), c.written);
        const int before = files.asked;
        temp.reserveBefore(int64_t(block.size()), step);
        EXPECT_EQ(files.asked - before, c.asks) << "at " << c.written;
    }
}

// The slabs of a store that went serve the next store: it reads back only
// what it wrote itself, in its own order, and nothing past its end.
TEST(ByteStoreTest, AStoreAfterAnotherReadsOnlyWhatItWrote) {
    const std::string old(6 << 20, 'a');
    {
        MemoryByteStore first;
        first.reserveAhead(8 << 20);
        ASSERT_TRUE(first.write(old.data(), uint32_t(old.size())));
    }
    MemoryByteStore second;
    second.reserveAhead(8 << 20);
    std::string written(3 << 20, 'b');
    for (size_t i = 0; i < written.size(); i += 4093) written[i] = char(i / 4093);
    for (size_t at = 0; at < written.size(); at += 100000)
        ASSERT_TRUE(
            second.write(written.data() + at, uint32_t(std::min<size_t>(100000, written.size() - at))));
    EXPECT_EQ(second.currentSize(), int64_t(written.size()));
    std::string back(written.size(), '\0');
    ASSERT_TRUE(second.readAt(0, back.data(), uint32_t(back.size())));
    EXPECT_TRUE(back == written);
    uint32_t got = 7;
    char past[16];
    EXPECT_TRUE(second.read(past, sizeof past, &got));
    EXPECT_EQ(got, 0u);
}

// With the streams linked in, a media byte queue keeps its bytes in a
// temporary-file store: written, read back at any place, consumed, reset.
TEST(ByteStoreTest, MediaByteQueuesKeepTheirBytesInATemporaryFileStore) {
    std::unique_ptr<MediaTempFile> file = MediaTempFile::create();
    ASSERT_TRUE(file);
    EXPECT_EQ(nullptr, dynamic_cast<PrivateTempFile*>(file.get()));
    FileByteQueue q;
    ASSERT_TRUE(q.hasFile());
    std::vector<uint8_t> in(300000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7 + (i >> 9));
    ASSERT_EQ(q.append(in.data(), int(in.size())), 1);
    EXPECT_EQ(q.available(), 300000);
    std::vector<uint8_t> out(1000);
    ASSERT_EQ(q.read(out.data(), 1000, false), 1000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    q.setReadPosition(262140);
    ASSERT_EQ(q.read(out.data(), 20, false), 20);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20, in.begin() + 262140));
    EXPECT_EQ(q.consume(1 << 30), 1);
    EXPECT_TRUE(q.isEmpty());
    q.reset();
    EXPECT_EQ(q.writePosition(), 0);
    EXPECT_EQ(q.read(out.data(), 10, false), 0);
    ASSERT_EQ(q.append(in.data() + 5, 10), 1);
    ASSERT_EQ(q.read(out.data(), 10, false), 10);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, in.begin() + 5));
}

} // namespace
