// The end of a load: the loader's events by how far the load came, the
// hold mode, and the decoding of text loaded for a legacy object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"

using namespace contenttest;
using player::ScriptAtom;

namespace {

// A load whose header never arrived reports 2124 only from root version 13;
// a failure reports 2035 before the stream opened and 2036 after.
TEST(LoadCompletion, LoaderEventsByHowFarTheLoadCame) {
    const std::vector<uint8_t> file = readFixture("movie.uqv");
    struct Case {
        int rootVersion;
        bool success, opened;
        std::vector<int> events;
        int completes;
    };
    const Case cases[] = {
        {13, true, true, {2124}, 1},
        {12, true, true, {}, 1},
        {13, false, false, {2035}, 0},
        {13, false, true, {2036}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootVersion * 10 + c.success * 2 + c.opened);
        FakeHost host;
        std::vector<uint8_t> rootFile = file;
        rootFile[3] = uint8_t(c.rootVersion);
        ScriptPlayer root(&host);
        root.initRoot();
        root.pushData(rootFile.data(), int32_t(rootFile.size()), 1);
        ASSERT_EQ(root.contentVersion(), c.rootVersion);
        host.root = &root;

        FakeLoader loader;
        ScriptPlayer p(&host);
        p.initRoot();
        p.setLoader(&loader);
        if (c.opened) p.onOpen();
        // Five bytes: a movie, its header incomplete.
        p.pushData(file.data(), 5, 0);
        ASSERT_EQ(p.dataKind(), ScriptPlayer::kMovieOrText);
        ASSERT_EQ(p.expectedLength(), -1);
        p.loadComplete(c.success, c.rootVersion);
        EXPECT_EQ(loader.events, c.events);
        EXPECT_EQ(loader.completes, c.completes);
        EXPECT_EQ(p.isLoadComplete(), c.success);
    }
}

// A whole movie completes its loader without an error.
TEST(LoadCompletion, CompleteMovieCompletesTheLoader) {
    const std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    FakeLoader loader;
    ScriptPlayer p(&host);
    p.initRoot();
    p.setLoader(&loader);
    p.onOpen();
    p.pushData(file.data(), int32_t(file.size()), 0);
    p.loadComplete(true, 13);
    EXPECT_TRUE(loader.events.empty());
    EXPECT_EQ(loader.completes, 1);
}

// A movie whose data ends before the length its header gives fails its
// loader (2036, once) instead of completing it: that file's damage, not the
// player's content error. Without a loader, damage is the player's.
TEST(LoadCompletion, ATruncatedMovieFailsItsLoaderOnly) {
    const std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    FakeLoader loader;
    ScriptPlayer p(&host);
    p.initRoot();
    p.setLoader(&loader);
    p.onOpen();
    p.pushData(file.data(), int32_t(file.size()) - 1, 0);
    ASSERT_GT(p.expectedLength(), 0);
    p.loadComplete(true, 13);
    EXPECT_EQ(loader.events, std::vector<int>{2036});
    EXPECT_EQ(loader.completes, 0);
    EXPECT_TRUE(p.damaged());
    EXPECT_EQ(host.contentErrors, 0);
    p.reportDamage();
    EXPECT_EQ(loader.events.size(), 1u);

    ScriptPlayer q(&host);
    q.initRoot();
    q.flagDamage();
    EXPECT_FALSE(q.damaged());
    EXPECT_EQ(host.contentErrors, 1);
}

// With a hold mode, success only marks the completion pending; the end of
// the stream completes it.
TEST(LoadCompletion, HoldModeDefersSuccess) {
    const std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    FakeLoader loader;
    ScriptPlayer p(&host);
    p.initRoot();
    p.setLoader(&loader);
    p.setHoldMode(4);
    p.pushData(file.data(), int32_t(file.size()), 0);
    p.loadComplete(true, 13);
    EXPECT_TRUE(p.completionPending());
    EXPECT_FALSE(p.isLoadComplete());
    EXPECT_EQ(loader.completes, 0);
    p.finishStream(true);
    EXPECT_FALSE(p.completionPending());
    EXPECT_TRUE(p.isLoadComplete());
    EXPECT_EQ(loader.completes, 1);

    // A failure is reported at once.
    FakeLoader failed;
    ScriptPlayer q(&host);
    q.initRoot();
    q.setLoader(&failed);
    q.setHoldMode(4);
    q.loadComplete(false, 13);
    EXPECT_EQ(failed.events, std::vector<int>{2035});
}

// Text for a legacy object reaches "onData" decoded by its byte-order mark,
// without the mark; an odd UTF-16 length keeps its last byte as a unit.
TEST(LoadCompletion, LoadedTextByByteOrderMark) {
    struct Case {
        std::vector<uint8_t> bytes;
        int version;
        std::string text;
    };
    const Case cases[] = {
        {{0xFF, 0xFE, 'h', 0, 0xE9, 0, '!', 0}, 10, "h\xC3\xA9!"},
        {{0xFE, 0xFF, 0, 'h', 0x20, 0xAC}, 10, "h\xE2\x82\xAC"},
        {{0xFF, 0xFE, 'h', 0, 'i'}, 10, "hi"},
        {{0xEF, 0xBB, 0xBF, 'o', 'k'}, 10, "ok"},
        {{'a', '=', '1'}, 10, "a=1"},
        {{0xFF, 0xFE, 'h', 0}, 5, "\xFF\xFEh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeHost host;
        ScriptPlayer p(&host);
        int object = 0;
        p.setLoadTarget(ScriptAtom::fromObjectPointer(reinterpret_cast<player::ScriptObject*>(&object)));
        p.pushData(c.bytes.data(), int32_t(c.bytes.size()), 0);
        p.finishSniffedData();
        p.loadComplete(true, c.version);
        ASSERT_EQ(host.delivered.size(), 1u);
        EXPECT_EQ(host.delivered[0], c.text);
        EXPECT_EQ(p.loadTarget().kind(), ScriptAtom::kUndefined);
    }
    // The total of a text load is the object's "_bytesTotal", never below 0.
    {
        FakeHost host;
        ScriptPlayer p(&host);
        int object = 0;
        p.setBytesTotalVariable(50);
        EXPECT_TRUE(host.variables.empty());
        p.setLoadTarget(ScriptAtom::fromObjectPointer(reinterpret_cast<player::ScriptObject*>(&object)));
        p.setBytesTotalVariable(-1);
        EXPECT_EQ(host.variables["_bytesTotal"], "0");
        p.setBytesTotalVariable(1234);
        EXPECT_EQ(host.variables["_bytesTotal"], "1234");
        p.setLoadTarget(ScriptAtom::undefined());
    }
    // A failed text load delivers undefined.
    FakeHost host;
    ScriptPlayer p(&host);
    int object = 0;
    p.setLoadTarget(ScriptAtom::fromObjectPointer(reinterpret_cast<player::ScriptObject*>(&object)));
    p.loadComplete(false, 10);
    EXPECT_EQ(host.delivered, std::vector<std::string>{"(undefined)"});
}

// QL3 is refused for a file that is neither the root nor loaded by a script
// loader (or for the root player), and for every file while a level outside
// the reserved depths exists.
TEST(LoadCompletion, Ql3RefusalRules) {
    struct Case {
        const char* name;
        bool isRoot, loader, rootRequest, redirected, applicationDomain;
        int32_t depth;
        bool foreignLevel;
        bool refused;
    };
    const Case cases[] = {
        {"root", true, false, false, false, false, 0, false, false},
        {"plain child", false, false, false, false, false, 0, false, true},
        {"script loader", false, true, false, false, false, 0, false, false},
        {"root request", false, false, true, false, false, 0, false, false},
        {"level", false, true, false, false, false, 5, false, true},
        {"redirected", false, true, false, true, false, 0, false, true},
        {"redirected with domain", false, false, false, true, true, 0, false, false},
        {"foreign level", true, false, false, false, false, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        FakeLoader loader;
        ScriptPlayer root(&host), level(&host), p(&host);
        root.initRoot();
        p.initRoot();
        host.root = c.isRoot ? &p : &root;
        if (c.loader) p.setLoader(&loader);
        if (c.rootRequest) p.setRequestFlags(0x8);
        if (c.redirected) p.setFinalUrl("http://example.com/other.qvf");
        host.applicationDomain = c.applicationDomain;
        p.setDepth(c.depth);
        level.setDepth(c.foreignLevel ? 10 : 0x7EFFFFFE);
        host.levels = {&level};
        EXPECT_EQ(p.isQl3Refused(), c.refused);
        EXPECT_EQ(host.isQl3Refused(&p), c.refused);
    }
}

// Content of one local sandbox is refused in the other with 2140 while the
// separation is enforced and the URL is local; a refused load with a
// loader closes it and reports both URLs.
TEST(LoadCompletion, MixedLocalSandboxesAreRefused) {
    const player::UrlResolution fileUrl("file:///games/a.qvf");
    player::SandboxDomain withFile(nullptr, fileUrl, player::kSandboxLocalWithFile, true);
    player::SandboxDomain withNetwork(nullptr, fileUrl, player::kSandboxLocalWithNetwork, true);
    player::SandboxDomain trusted(nullptr, fileUrl, player::kSandboxLocalTrusted, true);
    auto contextIn = [&](player::SandboxDomain* domain, const player::UrlResolution& url) {
        auto c = std::make_unique<player::SecurityContext>(nullptr, url);
        c->version = 13;
        c->currentDomain = c->legacyDomain = domain;
        return c;
    };
    auto fileContext = contextIn(&withFile, fileUrl);
    auto networkContext = contextIn(&withNetwork, fileUrl);
    auto trustedContext = contextIn(&trusted, fileUrl);
    struct Case {
        player::SecurityContext *loaded, *target;
        bool local, enforced;
        int refusal;
    };
    const Case cases[] = {
        {fileContext.get(), networkContext.get(), true, true, 2140},
        {networkContext.get(), fileContext.get(), true, true, 2140},
        {fileContext.get(), networkContext.get(), true, false, 0},
        {fileContext.get(), networkContext.get(), false, true, 0},
        {fileContext.get(), trustedContext.get(), true, true, 0},
        {fileContext.get(), fileContext.get(), true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptPlayer::sandboxRefusal(c.loaded, c.target, c.local, c.enforced), c.refusal);

    FakeHost host;
    struct RecordingLoader : FakeLoader {
        void securityError(int id, const std::string& url, const std::string& other) override {
            errors.emplace_back(id, url + " " + other);
        }
    } loader;
    ScriptPlayer p(&host);
    p.setUrl("file:///games/a.qvf");
    p.setLoader(&loader);
    bool stop = false;
    EXPECT_TRUE(p.refuseSandboxedLoad(fileContext.get(), networkContext.get(), true, &stop));
    EXPECT_TRUE(loader.closed);
    EXPECT_EQ(p.loader(), nullptr);
    ASSERT_EQ(loader.errors.size(), 1u);
    EXPECT_EQ(loader.errors[0].first, 2140);
    EXPECT_FALSE(stop);
    // Without a loader the load stops.
    ScriptPlayer q(&host);
    q.setUrl("file:///games/a.qvf");
    EXPECT_TRUE(q.refuseSandboxedLoad(fileContext.get(), networkContext.get(), true, &stop));
    EXPECT_TRUE(stop);
    EXPECT_FALSE(q.refuseSandboxedLoad(fileContext.get(), trustedContext.get(), true, &stop));
}

} // namespace
