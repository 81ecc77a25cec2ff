#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "player/content/ContentMediaStream.h"
#include "player/content/GatherLoader.h"
#include "player/content/MediaStreamLoader.h"
#include "player/content/PolicyFileLoader.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/content/ScriptThread.h"
#include "player/content/SideLoader.h"

using namespace contenttest;
using player::ScriptAtom;
using player::ScriptPlayer;

TEST(ContentLoaderVariants, PolicyFileGrowsItsBufferAndDeliversTheText) {
    FakeHost host;
    auto* loader = new player::PolicyFileLoader(&host);
    std::string text;
    for (int i = 0; i < 5; ++i) {
        std::string piece(1000, char('a' + i));
        text += piece;
        loader->pushData(reinterpret_cast<const uint8_t*>(piece.data()), 1000, 0);
        const int32_t expected[] = {3049, 3049, 3049, 6049, 6049};
        EXPECT_EQ(loader->capacity(), expected[i]) << i;
    }
    EXPECT_EQ(loader->dataKind(), 0);
    loader->loadComplete(true, 10);
    ASSERT_EQ(host.policyTexts.size(), 1u);
    EXPECT_EQ(host.policyTexts[0], text);
}

TEST(ContentLoaderVariants, PolicyFileRefusesPushesAfterAFailedGrowth) {
    struct Host : FakeHost {
        size_t maxFileBufferLength() override { return 0; }
    } host;
    auto* loader = new player::PolicyFileLoader(&host);
    // A push whose buffer cannot be had at all.
    std::vector<uint8_t> bytes(16, 'x');
    loader->pushData(bytes.data(), 16, 0);
    EXPECT_EQ(loader->status(), -2);
    loader->pushData(bytes.data(), 16, 0);
    EXPECT_EQ(loader->dataLimit(), 0);
    loader->loadComplete(false, 10);
    ASSERT_EQ(host.policyTexts.size(), 1u);
    EXPECT_EQ(host.policyTexts[0], "");
}

// What the response said goes with the text: its final URL beside the one
// asked for, its headers; an HTTP error, or a body too long to be a policy
// document (whose later bytes are refused), ends the load as failed.
TEST(ContentLoaderVariants, PolicyFileResponseDecidesTheOutcome) {
    struct Case {
        const char* what;
        int32_t bytes;
        int32_t httpStatus;
        bool success;
    };
    const int32_t most = player::PolicyFileLoader::kMostTextBytes;
    const Case cases[] = {
        {"a document", 100, 200, true},    {"no HTTP status (a file)", 100, 0, true},
        {"not found", 100, 404, false},    {"a redirect left unfollowed", 100, 302, false},
        {"at the limit", most, 200, true}, {"past the limit", most + 1, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        auto* loader = new player::PolicyFileLoader(&host);
        loader->setUrl("http://a.example/crossdomain.xml");
        const std::vector<uint8_t> body(size_t(c.bytes), 'p');
        for (int32_t at = 0; at < c.bytes; at += 65536)
            loader->pushData(body.data() + at, std::min(65536, c.bytes - at), 0);
        loader->setResponse("http://b.example/crossdomain.xml", "Content-Type: text/xml\r\n", c.httpStatus);
        loader->loadComplete(true, 10);
        ASSERT_EQ(host.policyLoads.size(), 1u);
        EXPECT_EQ(host.policyLoads[0].success, c.success);
        EXPECT_EQ(host.policyLoads[0].requestUrl, "http://a.example/crossdomain.xml");
        EXPECT_EQ(host.policyLoads[0].finalUrl, "http://b.example/crossdomain.xml");
        EXPECT_EQ(host.policyLoads[0].headers, "Content-Type: text/xml\r\n");
        if (c.success) {
            EXPECT_EQ(host.policyTexts[0].size(), size_t(c.bytes));
        }
    }
}

TEST(ContentLoaderVariants, GatherLoaderKeepsBytesAndTotalOnly) {
    FakeHost host;
    FakeLoader scriptLoader;
    auto* g = new player::GatherLoader(&host, 1);
    g->setLoader(&scriptLoader);
    g->setBytesTotal(12);
    EXPECT_EQ(scriptLoader.total, -1);
    EXPECT_EQ(g->bytesTotal(), 12);
    const std::string a = "UQV\x0a", b = "rest";
    g->pushData(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()), 0);
    g->pushData(reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()), 0);
    EXPECT_EQ(std::string(g->sniffBuffer().begin(), g->sniffBuffer().end()), a + b);
    EXPECT_EQ(g->bytesPushed(), 8);
    EXPECT_EQ(g->dataLimit(), 0);
    EXPECT_EQ(g->mode(), 1);
    g->loadComplete(true, 10);
}

namespace {

struct Stream : player::ContentMediaStream {
    std::string url_;
    std::vector<uint8_t> bytes;
    int ends = 0;
    int64_t lastTotal = 0;
    const std::string& url() const override { return url_; }
    void setUrl(const std::string& u) override { url_ = u; }
    void setSecurityContext(player::SecurityContext* c) override {
        context = c;
        ++contextsSet;
    }
    player::SecurityContext* context = nullptr;
    int contextsSet = 0;
    bool downloadHeld() const override { return false; }
    void appendData(const uint8_t* d, size_t n, int64_t total) override {
        if (!n) ++ends;
        bytes.insert(bytes.end(), d, d + n);
        lastTotal = total;
    }
};

struct StreamHost : FakeHost {
    Stream* stream = nullptr;
    int lookups = 0;
    player::ContentMediaStream* mediaStreamOf(ScriptAtom) override { return stream; }
    player::SecurityContext* contextForUrlOrCreate(const player::UrlResolution&, int) override {
        ++lookups;
        return reinterpret_cast<player::SecurityContext*>(this);
    }
};

} // namespace

TEST(ContentLoaderVariants, MediaStreamLoaderFeedsTheTargetsStream) {
    // Any object atom will do as the target; the host finds its stream.
    alignas(8) static uint8_t object[16];
    ScriptAtom target = ScriptAtom::fromObjectPointer(reinterpret_cast<player::ScriptObject*>(object));
    const std::string bytes = "QVD\x01 some stream bytes";
    {
        StreamHost host; // no stream: the bytes are dropped
        auto* m = new player::MediaStreamLoader(&host);
        m->setLoadTarget(target);
        // The type queries: a content file answers 0 to both.
        EXPECT_EQ(m->isMediaStream(), 1);
        EXPECT_EQ(m->isSideLoad(), 0);
        EXPECT_EQ(ScriptPlayer(&host).isMediaStream(), 0);
        EXPECT_EQ(ScriptPlayer(&host).isSideLoad(), 0);
        m->pushData(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), 0);
        EXPECT_EQ(m->dataLimit(), 0);
        EXPECT_EQ(m->reader().data(), nullptr);
        m->loadComplete(true, 10);
    }
    Stream stream;
    StreamHost host;
    host.stream = &stream;
    auto* m = new player::MediaStreamLoader(&host);
    m->setLoadTarget(target);
    m->setUrl("http://example.com/v.qvd");
    m->setBytesTotal(int32_t(bytes.size()));
    m->pushData(reinterpret_cast<const uint8_t*>(bytes.data()), 4, 0);
    // The stream and the load took the URL's context, once.
    EXPECT_EQ(stream.context, reinterpret_cast<player::SecurityContext*>(&host));
    EXPECT_EQ(m->securityContext(), stream.context);
    stream.url_ = "http://example.com/other.qvd"; // the stream moved on: it is not told again
    m->pushData(reinterpret_cast<const uint8_t*>(bytes.data()) + 4, int32_t(bytes.size() - 4), 0);
    EXPECT_EQ(stream.contextsSet, 1);
    EXPECT_EQ(host.lookups, 1);
    stream.url_ = "http://example.com/v.qvd";
    m->loadComplete(true, 10);
    EXPECT_EQ(std::string(stream.bytes.begin(), stream.bytes.end()), bytes);
    EXPECT_EQ(stream.url_, "http://example.com/v.qvd");
    EXPECT_EQ(stream.ends, 1);
    EXPECT_EQ(stream.lastTotal, int64_t(bytes.size()));
}

TEST(ContentLoaderVariants, MediaStreamLoaderGivesTheFullLengthOrNone) {
    alignas(8) static uint8_t object[16];
    const ScriptAtom target = ScriptAtom::fromObjectPointer(reinterpret_cast<player::ScriptObject*>(object));
    const uint8_t bytes[4] = {'Q', 'V', 'D', 1};
    Stream stream;
    StreamHost host;
    host.stream = &stream;
    // No size from the response: the total is unknown, not 4 GiB.
    auto* unknown = new player::MediaStreamLoader(&host);
    unknown->setLoadTarget(target);
    unknown->pushData(bytes, 4, 0);
    EXPECT_EQ(stream.lastTotal, -1);
    unknown->loadComplete(true, 10);
    // A file past 2 GiB keeps its full length.
    const int64_t length = (int64_t(9) << 29) + 7;
    auto* large = new player::MediaStreamLoader(&host);
    large->setLoadTarget(target);
    large->setBytesTotal(0x7FFFFFFF);
    large->setStreamLength(length);
    large->pushData(bytes, 4, 0);
    EXPECT_EQ(stream.lastTotal, length);
    large->loadComplete(true, 10);
    EXPECT_EQ(stream.ends, 2);
}

TEST(ContentLoaderVariants, SideLoaderOfADeadMovieOnlyReleases) {
    FakeHost host;
    auto* movie = new ScriptPlayer(&host);
    player::ScriptPlayerHandle* handle = movie->handle();
    auto* side = new player::SideLoader(&host, handle);
    EXPECT_EQ(side->isSideLoad(), 1);
    EXPECT_EQ(side->isMediaStream(), 0);
    EXPECT_EQ(handle->refCount(), 2);
    const std::string debug = "debugging bytes";
    side->pushData(reinterpret_cast<const uint8_t*>(debug.data()), int32_t(debug.size()), 0);
    EXPECT_EQ(side->dataLimit(), int32_t(debug.size()));
    handle->retain(); // this test's own look after the loader is gone
    delete movie;
    side->loadComplete(true, 10);
    EXPECT_EQ(host.ticks, 0);
    EXPECT_EQ(handle->refCount(), 1);
    EXPECT_EQ(host.forgotten.back(), static_cast<void*>(side));
    handle->release();
}

TEST(ContentLoaderVariants, SideLoaderResumesAFullyArrivedMovie) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    ScriptPlayer movie(&host);
    player::ScriptThread timeline(&host);
    timeline.attachToPlayer(&movie, nullptr);
    movie.pushData(file.data(), int32_t(file.size()), 0);
    // The arrival step runs again: a frame the timeline waits for is gone to.
    timeline.flags |= player::ScriptThread::kWaiting;
    auto* side = new player::SideLoader(&host, movie.handle());
    side->loadComplete(true, 10);
    EXPECT_FALSE(timeline.flags & player::ScriptThread::kWaiting);
    EXPECT_EQ(host.ticks, 1);
    EXPECT_EQ(movie.handle()->refCount(), 1);
}
