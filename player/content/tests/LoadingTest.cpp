#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ContentTestSupport.h"
#include "host/mach/HostKernel.h"
#include "player/content/ContentDecompressor.h"
#include "tools/qvfbuild/QvfBuilder.h"

using namespace contenttest;
using player::ScriptAtom;
using player::ScriptPlayer;

namespace {

// A movie with `frames` show frames and a body tag of `payload` bytes.
qvfbuild::QvfBuilder movie(const std::string& sig, uint8_t version, size_t payload = 0, int frames = 2) {
    qvfbuild::QvfBuilder b;
    b.setSignature(sig);
    b.setVersion(version);
    if (payload) {
        std::vector<uint8_t> body(payload);
        std::mt19937 rng(7);
        for (size_t i = 0; i < payload; ++i) body[i] = uint8_t(i % 97 < 40 ? rng() : i);
        b.addTag(87, body);
    }
    for (int i = 0; i < frames; ++i) b.addTag(1, std::vector<uint8_t>{});
    return b;
}

struct Loaded {
    std::vector<uint8_t> buffer;
    player::SRECT rect;
    double rate;
    int32_t frameCount;
    int32_t framesLoaded;
    int16_t status;
    // The frames counted as arrived before the whole file was there.
    int framesSeenEarly;
};

Loaded load(const std::vector<uint8_t>& file, std::vector<size_t> pieces) {
    FakeHost host;
    ScriptPlayer p(&host);
    p.initRoot();
    int early = 0;
    size_t at = 0, i = 0;
    while (at < file.size()) {
        const size_t n = std::min(pieces[std::min(i++, pieces.size() - 1)], file.size() - at);
        const int32_t before = p.framesLoaded();
        p.pushData(file.data() + at, int32_t(n), 0);
        at += n;
        if (p.framesLoaded() != ScriptPlayer::kAllFramesLoaded && p.framesLoaded() > before)
            early += p.framesLoaded() - before;
    }
    return {bufferOf(p), p.frameRect(), p.frameRate(), p.frameCount(), p.framesLoaded(), p.status(), early};
}

} // namespace

// One file in pieces of 5 then 30, byte by byte and whole ends in the same
// state, and its CQV and ZQV forms (compressed by Python) decompress to the
// UQV form exactly.
TEST(ContentLoading, PushSplitsAndCompressionsGiveOneBuffer) {
    std::vector<uint8_t> uqv = readFixture("movie.uqv");
    ASSERT_GT(uqv.size(), 100u);
    for (const char* name : {"movie.uqv", "movie.cqv", "movie.zqv"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = readFixture(name);
        ASSERT_FALSE(file.empty());
        Loaded whole = load(file, {file.size()});
        EXPECT_EQ(whole.status, 0);
        EXPECT_EQ(whole.buffer, uqv);
        EXPECT_EQ(whole.framesLoaded, ScriptPlayer::kAllFramesLoaded);
        EXPECT_EQ(whole.frameCount, 3);
        EXPECT_EQ((whole.rect == player::SRECT{0, 6400, 0, 4800}), true);
        EXPECT_DOUBLE_EQ(whole.rate, 24.0);
        for (std::vector<size_t> pieces : {std::vector<size_t>{5, 30, 7}, std::vector<size_t>{1}}) {
            Loaded split = load(file, pieces);
            EXPECT_EQ(split.status, 0);
            EXPECT_EQ(split.buffer, whole.buffer);
            EXPECT_EQ((split.rect == whole.rect), true);
            EXPECT_EQ(split.frameCount, whole.frameCount);
            EXPECT_EQ(split.framesLoaded, ScriptPlayer::kAllFramesLoaded);
            // Byte by byte every frame arrives before the end does.
            if (pieces[0] == 1 && std::string(name) == "movie.uqv") {
                EXPECT_EQ(split.framesSeenEarly, 3);
            }
        }
    }
}

TEST(ContentLoading, HeaderCompletesOnSecondPushAndBodyLandsAtEight) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    ScriptPlayer p(&host);
    p.pushData(file.data(), 5, 0);
    EXPECT_EQ(p.expectedLength(), -1);
    p.pushData(file.data() + 5, 30, 0);
    EXPECT_EQ(p.expectedLength(), int32_t(file.size()));
    EXPECT_EQ(p.dataLimit(), 35);
    EXPECT_EQ(0, std::memcmp(p.reader().data() + 8, file.data() + 8, 27));
    EXPECT_EQ(p.contentVersion(), 13);
    EXPECT_TRUE(p.caseSensitiveNames());
}

// Large bodies in 64 KB pieces: the decompressors keep state across pushes.
TEST(ContentLoading, LargeCompressedBodiesAcrossPushes) {
    for (const char* sig : {"CQV", "ZQV"}) {
        SCOPED_TRACE(sig);
        qvfbuild::QvfBuilder b = movie(sig, 20, 300000, 4);
        std::vector<uint8_t> plain = b.buildUncompressed();
        Loaded l = load(b.build(), {65536});
        EXPECT_EQ(l.status, 0);
        EXPECT_EQ(l.buffer, plain);
        // The preamble split across the first pushes.
        Loaded tiny = load(b.build(), {3, 5, 4, 65536});
        EXPECT_EQ(tiny.buffer, plain);
    }
}

TEST(ContentLoading, StatusTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        size_t firstPush; // 0: whole
        int16_t status;
    };
    auto lower = movie("uqv", 10).build();
    auto zqv12 = movie("ZQV", 12).build();
    // Declared shorter than the body inflates to.
    qvfbuild::QvfBuilder overB = movie("CQV", 10, 200000);
    overB.setDeclaredFileLength(1000);
    auto over = overB.build();
    auto version0 = movie("UQV", 0).build();
    qvfbuild::QvfBuilder shortB = movie("UQV", 10);
    shortB.setDeclaredFileLength(7);
    qvfbuild::QvfBuilder hugeB = movie("UQV", 10);
    hugeB.setDeclaredFileLength(0x7FFFFFF0u);
    std::vector<uint8_t> corruptZ = movie("CQV", 10, 5000).build();
    for (size_t i = 20; i < corruptZ.size(); i += 7) corruptZ[i] ^= 0x5A;
    std::vector<Case> cases = {
        {"lower-case signature", lower, 0, -1},       {"version 0", version0, 0, -1},
        {"declared length 7", shortB.build(), 0, -1}, {"declared past the cap", hugeB.build(), 0, -2},
        {"ZQV of version 12", zqv12, 0, -4},          {"corrupt zlib", corruptZ, 0, -4},
    };
    EXPECT_TRUE(ScriptPlayer::checkSignature(lower.data(), lower.size()));
    EXPECT_FALSE(ScriptPlayer::checkSignature(lower.data(), 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        host.cap = size_t(1) << 30;
        ScriptPlayer p(&host);
        p.pushData(c.file.data(), int32_t(c.file.size()), 0);
        EXPECT_EQ(p.status(), c.status);
        // Later pushes are ignored.
        int32_t limit = p.dataLimit();
        p.pushData(c.file.data(), int32_t(c.file.size()), 0);
        EXPECT_EQ(p.dataLimit(), limit);
        EXPECT_EQ(p.status(), c.status);
    }
    // Inflating past the declared length fails only at the next push.
    FakeHost host;
    ScriptPlayer p(&host);
    size_t half = over.size() / 2;
    p.pushData(over.data(), int32_t(half), 0);
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.dataLimit(), 1000);
    p.pushData(over.data() + half, int32_t(over.size() - half), 0);
    EXPECT_EQ(p.status(), -4);
}

TEST(ContentLoading, AttachmentIsRefused) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    const std::string headers = "Content-Type: application/octet-stream\r\nContent-Disposition: Attachment; "
                                "filename=\"m.qvf\"\r\n";
    {
        FakeHost host;
        FakeLoader loader;
        ScriptPlayer p(&host);
        p.setUrl("http://example.com/m.qvf");
        p.setFinalUrl("http://cdn.example.com/m.qvf");
        p.setLoader(&loader);
        p.setResponseHeaders(headers);
        EXPECT_TRUE(p.isAttachment());
        p.pushData(file.data(), int32_t(file.size()), 0);
        EXPECT_EQ(p.status(), -5);
        EXPECT_TRUE(p.refused());
        ASSERT_EQ(loader.errors.size(), 1u);
        EXPECT_EQ(loader.errors[0].first, 2190);
        EXPECT_EQ(loader.errors[0].second, "http://cdn.example.com/m.qvf");
        EXPECT_EQ(p.dataLimit(), 0);
    }
    {
        FakeHost host;
        ScriptPlayer p(&host);
        p.setUrl("http://example.com/m.qvf");
        p.setResponseHeaders(headers);
        p.pushData(file.data(), int32_t(file.size()), 0);
        EXPECT_EQ(p.status(), -5);
        ASSERT_EQ(host.logs.size(), 1u);
        EXPECT_EQ(host.logs[0].first, 100);
        EXPECT_EQ(host.logs[0].second, "http://example.com/m.qvf");
    }
    FakeHost host;
    ScriptPlayer p(&host);
    p.setResponseHeaders("Content-Type: text/plain\r\nX-Note: attachment\r\n");
    EXPECT_FALSE(p.isAttachment());
}

TEST(ContentLoading, FirstTagStep) {
    auto ql3Movie = [](uint8_t version) {
        qvfbuild::TagWriter w;
        w.u32(0x08);
        qvfbuild::QvfBuilder c;
        c.setVersion(version);
        c.addTag(69, w);
        c.addTag(1, std::vector<uint8_t>{});
        return c.build();
    };
    for (uint8_t version : {8, 9}) {
        SCOPED_TRACE(int(version));
        std::vector<uint8_t> f = ql3Movie(version);
        FakeHost host;
        ScriptPlayer p(&host);
        p.initRoot();
        p.pushData(f.data(), int32_t(f.size()), 0);
        EXPECT_EQ(host.contentErrors, version == 8 ? 1 : 0);
        EXPECT_TRUE(p.usesQL3());
        EXPECT_EQ(p.fileAttributes(), 0x28u);
    }
    // A long-form tag 69 still incomplete after 35 bytes: the step waits.
    qvfbuild::QvfBuilder b;
    qvfbuild::TagWriter w;
    w.u32(0x08);
    for (int i = 0; i < 40; ++i) w.u8(0);
    b.addTag(69, w, {true, std::nullopt});
    b.addTag(1, std::vector<uint8_t>{});
    std::vector<uint8_t> f = b.build();
    FakeHost host;
    ScriptPlayer p(&host);
    p.pushData(f.data(), 40, 0);
    EXPECT_EQ(p.dataLimit(), 40);
    EXPECT_FALSE(p.parseStarted());
    EXPECT_FALSE(p.headerParsed());
    p.pushData(f.data() + 40, int32_t(f.size() - 40), 0);
    EXPECT_TRUE(p.parseStarted());
    EXPECT_EQ(p.fileAttributes(), 0x28u);
    EXPECT_EQ(p.framesLoaded(), ScriptPlayer::kAllFramesLoaded);
}

TEST(ContentLoading, MalformedTagsFlagTheContentError) {
    qvfbuild::QvfBuilder b = movie("UQV", 10);
    b.addTag(1, std::vector<uint8_t>{});
    b.addTag(12, std::vector<uint8_t>(8), {true, 0x80000001u});
    b.addTag(1, std::vector<uint8_t>{});
    std::vector<uint8_t> f = b.build();
    FakeHost host;
    ScriptPlayer p(&host);
    // All but the last byte, so that the frames are counted tag by tag.
    p.pushData(f.data(), int32_t(f.size() - 1), 0);
    EXPECT_GE(host.contentErrors, 1);
    EXPECT_EQ(p.framesLoaded(), 2);
}

TEST(ContentLoading, SniffingByVersionAndKind) {
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    // Two MPEG-1 layer III frames of 417 bytes (128 kbit/s, 44.1 kHz).
    std::vector<uint8_t> mp3(834, 0);
    for (size_t at : {size_t(0), size_t(417)}) {
        mp3[at] = 0xFF;
        mp3[at + 1] = 0xFB;
        mp3[at + 2] = 0x90;
        mp3[at + 3] = 0x00;
    }
    std::vector<uint8_t> riff = mp3;
    std::memcpy(riff.data(), "RIFF", 4);
    std::vector<uint8_t> riffLate(4 + mp3.size());
    std::memcpy(riffLate.data(), "riff", 4);
    std::memcpy(riffLate.data() + 4, mp3.data(), mp3.size());
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int version;
        uint32_t flags;
        int32_t kind;
    };
    const Case cases[] = {
        {"JPEG at 7", &jpeg, 7, 0, ScriptPlayer::kJpeg},
        {"PNG at 7", &png, 7, 0, ScriptPlayer::kUndecided},
        {"PNG at 8", &png, 8, 0, ScriptPlayer::kPng},
        {"GIF at 7", &gif, 7, 0, ScriptPlayer::kUndecided},
        {"GIF at 9", &gif, 9, 0, ScriptPlayer::kGif},
        {"MP3 sound load", &mp3, 9, 0x1000, ScriptPlayer::kMp3},
        {"MP3 streamed", &mp3, 9, 0x800, ScriptPlayer::kStreamedMp3},
        {"MP3 not a sound load", &mp3, 9, 0, ScriptPlayer::kUndecided},
        {"RIFF never MP3", &riff, 9, 0x1000, ScriptPlayer::kUndecided},
        {"riff before frames", &riffLate, 9, 0x1000, ScriptPlayer::kUndecided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        FakeNode parent, node;
        parent.version = c.version;
        node.parent = &parent;
        ScriptPlayer p(&host);
        p.setNode(&node);
        p.setRequestFlags(c.flags);
        ASSERT_EQ(p.contentVersion(), c.version);
        p.pushData(c.bytes->data(), int32_t(c.bytes->size()), 0);
        EXPECT_EQ(p.dataKind(), c.kind);
        p.finishSniffedData();
        if (c.kind == ScriptPlayer::kStreamedMp3) {
            EXPECT_EQ(host.streamedSound, *c.bytes);
            EXPECT_TRUE(host.wrapped.empty());
        } else if (c.kind != ScriptPlayer::kUndecided) {
            EXPECT_EQ(host.wrapped, std::vector<int>{c.kind});
        } else {
            EXPECT_TRUE(host.wrapped.empty());
        }
    }
}

TEST(ContentLoading, SniffedMovieInSmallPiecesTakesTheMovieRoute) {
    std::vector<uint8_t> file = readFixture("movie.cqv");
    Loaded l = load(file, {2, 1, 1, 9});
    EXPECT_EQ(l.buffer, readFixture("movie.uqv"));
}

TEST(ContentLoading, TextGoesToTheDataRoute) {
    FakeHost host;
    host.useMixer = true;
    ScriptPlayer p(&host);
    const std::string text = "<?xml version=\"1.0\"?><a/>";
    p.setLoadTarget(ScriptAtom::fromInt(0, nullptr));
    for (size_t i = 0; i < 3; ++i)
        p.pushData(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), 0);
    EXPECT_EQ(p.dataKind(), ScriptPlayer::kMovieOrText);
    EXPECT_EQ(p.dataLimit(), int32_t(3 * text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.reader().data()), text.size()), text);
    // Grown once, to the bytes + 2048 + 1, under the mixer's lock.
    EXPECT_EQ(p.expectedLength(), int32_t(text.size()) + 2048 + 1);
    EXPECT_EQ(host.mixer.locks, 1);
    EXPECT_EQ(host.mixer.depth, 0);
}

TEST(ContentLoading, UrlQueryVariables) {
    struct Case {
        const char* url;
        std::map<std::string, std::string> vars;
    };
    const Case cases[] = {
        {"http://example.com/m.qvf#top?x=1", {}},
        {"http://example.com/m.qvf?x=1&y=2", {{"x", "1"}, {"y", "2"}}},
        {"http://example.com/m.qvf?a%20b=c+d&flag#frag", {{"a b", "c d"}, {"flag", ""}}},
    };
    std::vector<uint8_t> file = readFixture("movie.uqv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        FakeHost host;
        ScriptPlayer p(&host);
        p.setUrl(c.url);
        p.pushData(file.data(), int32_t(file.size()), 0);
        EXPECT_EQ(host.variables, c.vars);
    }
    // Version 8 content gets them at every push from the one that started
    // the parse on: a file that comes in one push has them too.
    std::vector<uint8_t> eight = movie("UQV", 8).build();
    FakeHost host;
    ScriptPlayer p(&host);
    p.setUrl("http://example.com/m.qvf?v=8&w=x%26y");
    p.pushData(eight.data(), int32_t(eight.size()), 0);
    EXPECT_EQ(host.variables, (std::map<std::string, std::string>{{"v", "8"}, {"w", "x&y"}}));
}

TEST(ContentLoading, HeaderFieldsAndFrameSize) {
    qvfbuild::QvfBuilder b = movie("UQV", 10);
    b.setFrameRect({0, 11000, 0, 8010});
    b.setFrameRate(0);
    std::vector<uint8_t> f = b.build();
    FakeHost host;
    ScriptPlayer p(&host);
    int w = -1, h = -1;
    EXPECT_FALSE(p.frameSizePixels(&w, &h));
    p.pushData(f.data(), int32_t(f.size()), 0);
    ASSERT_TRUE(p.frameSizePixels(&w, &h));
    EXPECT_EQ(w, 550);
    EXPECT_EQ(h, 400);
    EXPECT_DOUBLE_EQ(p.frameDuration(), 1.0);
}

// A file declaring a gigabyte costs only the pages its bytes reach.
TEST(ContentLoading, FileBufferCommitsOnlyWhatArrives) {
    qvfbuild::QvfBuilder b = movie("UQV", 10);
    b.setDeclaredFileLength(1u << 30);
    std::vector<uint8_t> f = b.build();
    FakeHost host;
    ScriptPlayer p(&host);
    p.pushData(f.data(), int32_t(f.size()), 0);
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.expectedLength(), 1 << 30);
    // At most one large page (the buffer asks for them) plus a few.
    size_t resident =
        size_t(hostkernel::residentPagesIn(const_cast<uint8_t*>(p.reader().data()), size_t(1) << 30)) *
        hostkernel::systemPageSize();
    EXPECT_GE(resident, hostkernel::systemPageSize());
    EXPECT_LE(resident, (size_t(2) << 20) + 4 * hostkernel::systemPageSize());
    // Under a smaller cap the same file is refused.
    FakeHost capped;
    capped.cap = 1 << 20;
    ScriptPlayer q(&capped);
    q.pushData(f.data(), int32_t(f.size()), 0);
    EXPECT_EQ(q.status(), -2);
    EXPECT_EQ(q.reader().data(), nullptr);
}

TEST(ContentLoading, DecompressorRefusesInputPastTheEnd) {
    std::vector<uint8_t> z = qvfbuild::QvfBuilder::zlibCompress(std::vector<uint8_t>(100, 7));
    player::ContentDecompressor d(player::ContentDecompressor::kZlib);
    std::vector<uint8_t> out(100);
    size_t produced = 0;
    ASSERT_TRUE(d.inflateStep(z.data(), z.size(), out.data(), out.size(), &produced));
    EXPECT_EQ(produced, 100u);
    EXPECT_TRUE(d.finished());
    // A finished stream produces nothing more.
    EXPECT_TRUE(d.inflateStep(z.data(), z.size(), out.data(), out.size(), &produced));
    EXPECT_EQ(produced, 0u);

    uint8_t props[5];
    std::vector<uint8_t> raw = qvfbuild::QvfBuilder::lzmaCompress(std::vector<uint8_t>(100, 7), props);
    std::vector<uint8_t> pre(9);
    uint32_t len = uint32_t(raw.size());
    std::memcpy(pre.data(), &len, 4);
    std::memcpy(pre.data() + 4, props, 5);
    pre.insert(pre.end(), raw.begin(), raw.end());
    // Room for exactly the bytes: the end mark is found by the probe.
    player::ContentDecompressor l(player::ContentDecompressor::kLzma);
    ASSERT_TRUE(l.lzmaStep(pre.data(), pre.size(), out.data(), out.size(), &produced));
    EXPECT_EQ(produced, 100u);
    EXPECT_TRUE(l.finished());
    // Room for fewer: the rest is not an end mark.
    player::ContentDecompressor s(player::ContentDecompressor::kLzma);
    EXPECT_FALSE(s.lzmaStep(pre.data(), pre.size(), out.data(), 60, &produced));
}

// The five property bytes may ask for a dictionary of up to 4 GB, which the
// decoder allocates when it is made: the declared output bounds it, and the
// stream decodes as before.
TEST(ContentLoading, AnLzmaDictionaryLargerThanTheFileIsNotAllocated) {
    uint8_t props[5];
    const std::vector<uint8_t> plain(3000, 9);
    std::vector<uint8_t> raw = qvfbuild::QvfBuilder::lzmaCompress(plain, props);
    std::vector<uint8_t> pre(9);
    const uint32_t len = uint32_t(raw.size());
    std::memcpy(pre.data(), &len, 4);
    std::memcpy(pre.data() + 4, props, 5);
    const uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(pre.data() + 5, &huge, 4);
    pre.insert(pre.end(), raw.begin(), raw.end());
    player::ContentDecompressor d(player::ContentDecompressor::kLzma, plain.size());
    std::vector<uint8_t> out(plain.size());
    size_t produced = 0;
    ASSERT_TRUE(d.lzmaStep(pre.data(), pre.size(), out.data(), out.size(), &produced));
    EXPECT_EQ(produced, plain.size());
    EXPECT_EQ(out, plain);
    EXPECT_LT(d.lzmaMemory(), uint64_t(1) << 20);
}

// The refusals a script loader hears of: code import, legacy content and
// flagged content; each closes the loader and stops the load.
TEST(ContentLoading, LoaderRefusals) {
    struct Host : FakeHost {
        int api = 13;
        int legacy = 2;
        int apiLevel() override { return api; }
        int legacyContentSetting() override { return legacy; }
    };
    struct Loader : FakeLoader {
        bool imports = true, forbids = false;
        bool allowsCodeImport() const override { return imports; }
        bool forbidsFlaggedContent() const override { return forbids; }
    };
    qvfbuild::QvfBuilder flagged = movie("UQV", 10);
    {
        qvfbuild::TagWriter w;
        w.u32(0x1000000);
        qvfbuild::QvfBuilder b;
        b.addTag(69, w);
        b.addTag(1, std::vector<uint8_t>{});
        flagged = b;
    }
    struct Case {
        const char* what;
        int api, legacy;
        bool imports, forbids, useFlagged;
        int event;
    };
    const Case cases[] = {
        {"code import", 13, 2, false, false, false, 3226},
        {"code import, API level 7", 7, 2, false, false, false, 3015},
        {"legacy content", 13, 1, true, false, false, 2111},
        {"flagged content", 13, 2, true, true, true, 3764},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        host.api = c.api;
        host.legacy = c.legacy;
        Loader loader;
        loader.imports = c.imports;
        loader.forbids = c.forbids;
        ScriptPlayer p(&host);
        p.setLoader(&loader);
        std::vector<uint8_t> f = c.useFlagged ? flagged.build() : movie("UQV", 10).build();
        p.pushData(f.data(), int32_t(f.size()), 0);
        EXPECT_TRUE(loader.closed);
        EXPECT_EQ(loader.events, std::vector<int>{c.event});
        EXPECT_FALSE(p.headerParsed());
        EXPECT_EQ(loader.progress, 0);
    }
    // Without a refusal the loader hears the total and the progress.
    Host host;
    Loader loader;
    ScriptPlayer p(&host);
    p.setLoader(&loader);
    std::vector<uint8_t> f = movie("UQV", 10).build();
    p.setBytesTotal(int32_t(f.size()));
    pushInPieces(p, f, {10});
    EXPECT_EQ(loader.total, int32_t(f.size()));
    EXPECT_EQ(loader.progress, int32_t(f.size()));
    EXPECT_FALSE(loader.closed);
    EXPECT_EQ(p.framesLoaded(), ScriptPlayer::kAllFramesLoaded);
}

// The announced total sizes the sniff buffer only up to the cap, and bytes
// past the cap refuse the load instead of growing without end.
TEST(ContentLoading, SniffBufferStaysUnderTheCap) {
    FakeHost host;
    host.cap = 64;
    ScriptPlayer p(&host);
    p.setBytesTotal(0x7FFFFFFF);
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    for (int i = 0; i < 6; ++i) p.pushData(jpeg.data(), int32_t(jpeg.size()), 0);
    EXPECT_EQ(p.dataKind(), ScriptPlayer::kJpeg);
    EXPECT_EQ(p.sniffBuffer().size(), 60u);
    EXPECT_LE(p.sniffBuffer().capacity(), 64u);
    EXPECT_EQ(p.status(), 0);
    p.pushData(jpeg.data(), int32_t(jpeg.size()), 0);
    EXPECT_EQ(p.status(), -2);
    EXPECT_EQ(p.sniffBuffer().size(), 60u);
}

// A streamed sound's wrapped frames go through the ring to the data route:
// the buffer is sized from the announced total at once, and the header and
// the frames that arrived are read while the stream loads.
TEST(ContentLoading, StreamedSoundTakesTheDataRoute) {
    std::vector<uint8_t> mp3(834, 0);
    for (size_t at : {size_t(0), size_t(417)}) {
        const uint8_t header[] = {0xFF, 0xFB, 0x90, 0x00};
        std::memcpy(mp3.data() + at, header, 4);
    }
    // What the wrapper writes: a stream movie of 1000 frames, fed in parts.
    qvfbuild::QvfBuilder b;
    b.setVersion(8);
    b.setFrameCount(1000);
    b.setNoEnd(true);
    b.addTag(18, std::vector<uint8_t>{0x2F, 0x2F, 0x40, 0x02, 0, 0});
    for (int i = 0; i < 3; ++i) {
        b.addTag(19, std::vector<uint8_t>(40, uint8_t(i)), {true, std::nullopt});
        b.addTag(1, std::vector<uint8_t>{});
    }
    const std::vector<uint8_t> wrapped = b.build();
    struct Host : FakeHost {
        const std::vector<uint8_t>* wrapped = nullptr;
        size_t fed = 0;
        void wrapStreamedSound(ScriptPlayer* p, const uint8_t*, size_t) override {
            ASSERT_NE(p->createStreamRing(), nullptr);
            size_t n = fed ? wrapped->size() - fed : wrapped->size() - 60;
            bool stop = false;
            p->parseData(wrapped->data() + fed, int32_t(n), &stop, 1);
            fed += n;
        }
    } host;
    host.wrapped = &wrapped;
    ScriptPlayer p(&host);
    p.setRequestFlags(0x1800);
    p.setBytesTotal(5000);
    p.pushData(mp3.data(), 417, 0); // one whole frame: recognised at once
    ASSERT_EQ(p.dataKind(), ScriptPlayer::kStreamedMp3);
    ASSERT_NE(p.streamRing(), nullptr);
    EXPECT_EQ(p.expectedLength(), 6001);
    EXPECT_EQ(p.dataLimit(), int32_t(wrapped.size() - 60));
    EXPECT_TRUE(p.headerParsed());
    EXPECT_EQ(p.frameCount(), 1000);
    EXPECT_EQ(p.framesLoaded(), 0); // the first of three frames
    p.pushData(mp3.data() + 417, 417, 0);
    EXPECT_EQ(p.dataLimit(), int32_t(wrapped.size()));
    EXPECT_EQ(p.framesLoaded(), 2);
    EXPECT_EQ(0, std::memcmp(p.reader().data(), wrapped.data(), wrapped.size()));
    p.reset();
    EXPECT_EQ(p.streamRing(), nullptr);
}

// The host lists its files in the order their headers were read, each once;
// a file leaves the list when its content is taken away, when it is reset
// and when it is deleted, and every change moves the list's generation.
TEST(ContentLoading, LoadedMoviesInLoadOrderUntilTheyGo) {
    const std::vector<uint8_t> file = movie("UQV", 10).build();
    FakeHost host;
    using List = std::vector<ScriptPlayer*>;
    auto first = std::make_unique<ScriptPlayer>(&host);
    auto second = std::make_unique<ScriptPlayer>(&host);
    auto third = std::make_unique<ScriptPlayer>(&host);
    first->initRoot();
    EXPECT_EQ(host.loadedMovies(), List{});
    // The second file's header arrives first, the first's in two pieces.
    second->pushData(file.data(), int32_t(file.size()), 0);
    pushInPieces(*first, file, {5, 3});
    EXPECT_EQ(host.loadedMovies(), (List{second.get(), first.get()}));
    // A header too short to read lists nothing yet.
    third->pushData(file.data(), 12, 0);
    EXPECT_EQ(host.loadedMovies().size(), 2u);
    third->pushData(file.data() + 12, int32_t(file.size()) - 12, 0);
    EXPECT_EQ(host.loadedMovies(), (List{second.get(), first.get(), third.get()}));

    // Unloaded: gone, and more data brings it no place back.
    uint32_t generation = host.loadedMoviesGeneration();
    second->leaveLoadedMovies();
    EXPECT_EQ(host.loadedMovies(), (List{first.get(), third.get()}));
    EXPECT_NE(host.loadedMoviesGeneration(), generation);
    second->leaveLoadedMovies();
    second->pushData(file.data(), int32_t(file.size()), 0);
    EXPECT_EQ(host.loadedMovies(), (List{first.get(), third.get()}));
    // Reset, a file is loaded afresh and goes to the end.
    second->reset();
    second->pushData(file.data(), int32_t(file.size()), 0);
    EXPECT_EQ(host.loadedMovies(), (List{first.get(), third.get(), second.get()}));
    // Deleted: no entry is left behind.
    generation = host.loadedMoviesGeneration();
    third.reset();
    EXPECT_EQ(host.loadedMovies(), (List{first.get(), second.get()}));
    EXPECT_NE(host.loadedMoviesGeneration(), generation);
    first->reset();
    EXPECT_EQ(host.loadedMovies(), List{second.get()});
    second.reset();
    EXPECT_EQ(host.loadedMovies(), List{});
}
