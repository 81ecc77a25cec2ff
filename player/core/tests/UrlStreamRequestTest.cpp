// The URL stream's request: header blocks by mode with their name lists
// and values, the method and body rules of a request and of a redirect,
// and the URL checks a stream's reads go through: a ".." segment in any
// encoding, an archive URL by its part before '!', remote content reading
// a local file, script schemes and the settings site. A refused stream
// reports one failure and never a byte, whenever the refusal comes; a
// followed redirect is held for its client until its check answers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/ContentLoads.h"
#include "player/core/HttpHeaders.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/UrlStreamDownloadLoader.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/UrlStreamRequest.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityCheckRequest.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace player::testing {
namespace {

std::vector<std::string> names(const HttpHeaders& headers) {
    std::vector<std::string> out;
    for (auto node = headers.nameList(); node;) {
        out.push_back(node->name);
        node = std::move(node->next);
    }
    return out;
}

TEST(HttpHeadersTest, BlocksByMode) {
    struct Case {
        const char* text;
        int mode;
        bool has;
        const char* block;
    };
    const Case cases[] = {
        {nullptr, 0, false, ""},
        {"", 1, false, ""},
        {"A: 1\r\n", 0, true, "A: 1\r\n"},
        {"A: 1", 0, true, "A: 1\r\n"},
        {"A: 1\n", 0, true, "A: 1\n"},
        {"text/plain", 1, true, "Content-Type: text/plain\r\n"},
        {"HTTP/1.1 200 OK", 2, false, ""},
        {"HTTP/1.1 200 OK\r\n\r\n", 2, false, ""},
        {"HTTP/1.1 200 OK\r\nX-A: 1", 2, true, "X-A: 1\r\n"},
        {"text/plain\nX-A: 1\r\nX-B: 2\r\n", 2, true, "X-A: 1\r\nX-B: 2\r\n"},
        {"A: 1", 3, false, ""},
        {"A: 1", -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " mode " + std::to_string(c.mode));
        const HttpHeaders headers(c.text, c.mode);
        EXPECT_EQ(headers.hasHeaders(), c.has);
        EXPECT_EQ(headers.text(), c.block);
        // A copy is a block of its own with the same text.
        const HttpHeaders copy(headers);
        EXPECT_EQ(copy.hasHeaders(), c.has);
        EXPECT_EQ(copy.text(), c.block);
    }
}

TEST(HttpHeadersTest, NameListsAndValues) {
    const HttpHeaders two("Set-Cookie: a=1\r\nContent-Type: text/html\r\nset-cookie:\tb=2\r\n\r\n", 0);
    EXPECT_EQ(names(two), (std::vector<std::string>{"Set-Cookie", "Content-Type", "set-cookie"}));
    std::string values;
    EXPECT_TRUE(two.getValues("SET-COOKIE", values));
    EXPECT_EQ(values, "a=1, b=2");
    // Values are added to what out holds.
    EXPECT_TRUE(two.getValues("content-type", values));
    EXPECT_EQ(values, "a=1, b=2, text/html");

    // A name found only inside a line, or only as a prefix of a name.
    const HttpHeaders inside("X-Old-Type: a\r\nContent-Typed: b\r\n", 0);
    std::string none;
    EXPECT_FALSE(inside.getValues("Type", none));
    EXPECT_FALSE(inside.getValues("Content-Type", none));
    EXPECT_EQ(none, "");
    EXPECT_FALSE(HttpHeaders().getValues("A", none));

    // A line without ':' at the end gives no list; so does an empty block.
    EXPECT_EQ(HttpHeaders("A: 1\r\nB: 2\r\nC\r\n", 0).nameList(), nullptr);
    EXPECT_EQ(HttpHeaders(nullptr, 0).nameList(), nullptr);
    // The name's ':' is searched past the line end.
    EXPECT_EQ(names(HttpHeaders("A\r\nB: 2\r\n", 0)), (std::vector<std::string>{"A\r\nB"}));
    // A long list is freed without recursing.
    std::string many;
    for (int i = 0; i < 200000; ++i) many += "N: v\r\n";
    auto list = HttpHeaders(many.c_str(), 0).nameList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->name, "N");
}

struct RequestCase {
    const char* method;
    const char* body;
    int64_t length; // UrlStreamRequest::kTextBody: the body as a C string
    int32_t version;
    const char* sentMethod;
    const char* sentBody; // null: no body
};

TEST(UrlStreamRequestTest, MethodAndBodyRules) {
    const int64_t text = UrlStreamRequest::kTextBody;
    const RequestCase cases[] = {
        {"GET", "a=1", 3, 9, "GET", nullptr},
        {"get", "a=1", text, 9, "GET", nullptr},
        {"", "a=1", 3, 7, "POST", "a=1"},
        {"", "a=1", text, 7, "GET", "a=1"},
        {"POST", "a=1", text, 7, "GET", "a=1"},
        {"POST", "a=1", text, 8, "POST", "a=1"},
        {"POST", nullptr, 0, 8, "POST", nullptr},
        {"POST", nullptr, 0, 7, "GET", nullptr},
        {"", nullptr, 0, 10, "GET", nullptr},
        {"HEAD", nullptr, 0, 10, "HEAD", nullptr},
        {"PUT", "xyz", 2, 10, "PUT", "xy"},
        // An explicit length counts bytes past a NUL.
        {"", "a\0b", 3, 7, "POST", "a\0b"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.body ? c.body : "(none)") + " v" +
                     std::to_string(c.version));
        UrlStreamRequest request;
        UrlStreamRequest::Options options;
        options.method = c.method;
        request.setRequest(UrlResolution("http://h/p"), reinterpret_cast<const uint8_t*>(c.body), c.length,
                           "text/plain\r\nX-A: 1", 0x80, c.version, options);
        EXPECT_EQ(request.method(), c.sentMethod);
        EXPECT_EQ(request.hasBody(), c.sentBody != nullptr);
        if (c.sentBody) {
            const size_t n = c.length >= 0 ? size_t(c.length) : std::string(c.sentBody).size();
            EXPECT_EQ(std::string(request.body().begin(), request.body().end()), std::string(c.sentBody, n));
        }
        EXPECT_EQ(request.requestUrl().url(), "http://h/p");
        EXPECT_EQ(request.firstUrl().url(), "http://h/p");
        EXPECT_EQ(request.headerText(), "text/plain\r\nX-A: 1");
        EXPECT_TRUE(request.isSuccessStatus());
    }
}

TEST(UrlStreamRequestTest, RedirectsAndStatuses) {
    struct Case {
        const char* method;
        int32_t status;
        bool follows;
        const char* after;
        bool bodyKept;
    };
    const Case cases[] = {
        {"POST", 302, true, "GET", false},  {"POST", 301, true, "GET", false},
        {"POST", 307, false, "POST", true}, {"GET", 307, true, "GET", false},
        {"HEAD", 302, true, "HEAD", false}, {"PUT", 302, false, "PUT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        UrlStreamRequest request;
        UrlStreamRequest::Options options;
        options.method = c.method;
        const uint8_t body[] = {'a', '=', '1'};
        request.setRequest(UrlResolution("http://h/p"), body, 3, "", 0, 10, options);
        EXPECT_EQ(request.adjustMethodForRedirect(c.status), c.follows);
        EXPECT_EQ(request.method(), c.after);
        EXPECT_EQ(request.hasBody(),
                  c.bodyKept && std::string(c.method) != "GET" && std::string(c.method) != "HEAD");
    }

    UrlStreamRequest request;
    for (const auto& [status, success] : std::vector<std::pair<int32_t, bool>>{
             {0, true}, {200, true}, {299, true}, {199, false}, {300, false}, {404, false}}) {
        request.setResponseHeaders(HttpHeaders("Content-Type: text/html\r\n", 0), status);
        EXPECT_EQ(request.isSuccessStatus(), success) << status;
    }
    EXPECT_EQ(request.responseHeaders().text(), "Content-Type: text/html\r\n");
}

TEST(UrlStreamRequestTest, MultipartBodiesWithFilesAreRefused) {
    const std::string withFile = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; "
                                 "filename=\"a.txt\"\r\n\r\nx\r\n--AaB03x--\r\n";
    const std::string plain =
        "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--AaB03x--\r\n";
    struct Case {
        const char* headers;
        const std::string* body;
        bool refused;
    };
    const Case cases[] = {
        {"multipart/form-data; boundary=AaB03x\r\nX-A: 1", &withFile, true},
        {"multipart/form-data; boundary=AaB03x", &plain, false},
        {"", &withFile, false},
        {"multipart/form-data; boundary=AaB03x", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        UrlStreamRequest request;
        UrlStreamRequest::Options options;
        options.method = "POST";
        request.setRequest(UrlResolution("http://h/up"),
                           c.body ? reinterpret_cast<const uint8_t*>(c.body->data()) : nullptr,
                           c.body ? int64_t(c.body->size()) : 0, c.headers, 0, 10, options);
        EXPECT_EQ(request.hasRefusedMultipartBody(), c.refused);
    }
}

// What reached the client of a stream.
struct RecordingClient : UrlStreamClient {
    void urlStreamOpened(UrlStreamLoader&) override { events.push_back("opened"); }
    void urlStreamData(UrlStreamLoader&, const uint8_t*, int32_t length) override {
        events.push_back("data " + std::to_string(length));
    }
    void urlStreamSizeKnown(UrlStreamLoader&, int32_t total) override {
        events.push_back("size " + std::to_string(total));
    }
    void urlStreamFinished(UrlStreamLoader&) override { events.push_back("finished"); }
    void urlStreamFailed(UrlStreamLoader&, int32_t status) override {
        events.push_back("failed " + std::to_string(status));
    }
    void urlStreamRedirected(UrlStreamLoader&, int32_t status, const std::string& url) override {
        if (redirects) events.push_back("redirected " + std::to_string(status) + " " + url);
    }
    void urlStreamRedirectAllowed(UrlStreamLoader&) override {
        if (redirects) events.push_back("redirect allowed");
    }
    void urlStreamLengthKnown(UrlStreamLoader& loader, int64_t total) override {
        if (wholeLength)
            events.push_back("length " + std::to_string(total));
        else
            UrlStreamClient::urlStreamLengthKnown(loader, total);
    }
    // Whether the redirect reports are recorded too.
    bool redirects = false;
    // Whether the size is taken in full (else as the capped one).
    bool wholeLength = false;
    std::vector<std::string> events;
};

// A network stream replayed: the response from the given final URL, two
// blocks of data and the end.
struct ReplayProvider : UrlStreamProvider {
    bool start(UrlStreamLoader& loader) override {
        const uint8_t block[4] = {1, 2, 3, 4};
        loader.postResponse(200, finalUrl.empty() ? loader.url().url() : finalUrl, "Content-Length: 8\r\n");
        loader.postOpened();
        loader.postSizeKnown(size);
        loader.postData(block, 4);
        loader.postData(block, 4);
        loader.postFinished();
        return true;
    }
    std::string finalUrl;
    int64_t size = 8;
};

const std::vector<std::string> kWholeStream = {"opened", "size 8", "data 4", "data 4", "finished"};
// Refused at the response: the failure and nothing else.
const std::vector<std::string> kRefused = {"failed 0"};

class UrlStreamCheckTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        traces = std::tmpfile();
        player()->setTraceStream(traces);
    }
    void TearDown() override {
        CorePlayerTest::TearDown();
        std::fclose(traces);
    }
    std::string takeTraces() {
        std::fflush(traces);
        std::string out;
        std::rewind(traces);
        char buffer[512];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, traces)) > 0) out.append(buffer, n);
        std::fclose(traces);
        traces = std::tmpfile();
        player()->setTraceStream(traces);
        return out;
    }
    // Runs a stream of url (the final URL the provider reports, when
    // given) for a requester of the given URL and mode; the client's
    // events.
    std::vector<std::string> run(UrlStreamProvider& provider, const std::string& url,
                                 const std::string& requesterUrl, int32_t mode, bool wholeLength = false) {
        RecordingClient client;
        client.wholeLength = wholeLength;
        auto* loader = new UrlStreamLoader(player()->async().asyncManager(), &player()->async(), &client);
        const SecurityContext* requester =
            requesterUrl.empty() ? nullptr
                                 : player()->settings().contextForUrlOrCreate(
                                       UrlResolution(requesterUrl), player()->application().apiLevel());
        if (!requesterUrl.empty()) {
            EXPECT_NE(requester, nullptr);
        }
        loader->setSecurity(player(), UrlStreamSecurity{requester, mode});
        std::unique_ptr<RequestRecord> record;
        const bool started = loader->startRequest(&provider, UrlResolution(url), 0, 0, record, "");
        EXPECT_TRUE(started);
        EXPECT_TRUE(platform->timerFired(100000));
        loader->cancel();
        return client.events;
    }
    FILE* traces = nullptr;
};

TEST_F(UrlStreamCheckTest, ANetworkLoadWithAnEncodedDotDotEndsAtItsResponse) {
    ReplayProvider network;
    for (const char* url : {"http://h/a/%2e%2e/b.png", "http://h/a/.%2E/b.png", "http://h/a/%2E./b.png",
                            "http://h/a/..%2fb.png", "http://h/a/../b.png"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(run(network, url, "", 0), kRefused);
        EXPECT_EQ(takeTraces(), std::string("URL event 0: ") + url + " requested by the player\n");
    }
    // The final URL is what counts: a redirect to a ".." path is refused
    // too, the request's own query standing for the reported one.
    network.finalUrl = "http://h/x/%2e%2e/y?z";
    EXPECT_EQ(run(network, "http://h/ok?q=1", "http://r.example.com/m.qvf", 3), kRefused);
    EXPECT_EQ(takeTraces(), "URL event 0: http://h/x/%2e%2e/y?q=1 requested by http://r.example.com/m.qvf\n");
    // A ".." after the query, and names that only hold dots, are taken.
    for (const char* url : {"http://h/a/b.png?x=/../y", "http://h/a/..b/c", "http://h/a/b../c"}) {
        SCOPED_TRACE(url);
        network.finalUrl = url;
        EXPECT_EQ(run(network, url, "", 0), kWholeStream);
    }
    EXPECT_EQ(takeTraces(), "");
}

TEST_F(UrlStreamCheckTest, ASizePast2GiBReachesAClientWhole) {
    ReplayProvider network;
    network.size = int64_t(5) << 30;
    const std::vector<std::string> capped = {"opened", "size 2147483647", "data 4", "data 4", "finished"};
    EXPECT_EQ(run(network, "http://h/big.qvd", "", 0), capped);
    const std::vector<std::string> whole = {"opened", "length 5368709120", "data 4", "data 4", "finished"};
    EXPECT_EQ(run(network, "http://h/big.qvd", "", 0, true), whole);
}

TEST_F(UrlStreamCheckTest, ArchiveUrlsAreCheckedByTheirPartBeforeTheBang) {
    ReplayProvider network;
    network.finalUrl = "mhtml:http://h/a/%2e%2e/b.mht!part.png";
    EXPECT_EQ(run(network, "http://h/b.mht", "", 0), kRefused);
    EXPECT_EQ(takeTraces(), "URL event 0: http://h/a/%2e%2e/b.mht requested by the player\n");
    network.finalUrl = "mhtml:http://h/a/b.mht!../../part.png";
    EXPECT_EQ(run(network, "http://h/b.mht", "", 0), kWholeStream);
}

TEST_F(UrlStreamCheckTest, ScriptSchemesAreRefusedInModesTwoAndFour) {
    ReplayProvider network;
    network.finalUrl = "vbscript:x";
    for (const int32_t mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        const bool refused = mode == 2 || mode == 4;
        EXPECT_EQ(run(network, "http://h/a", "http://r.example.com/m.qvf", mode),
                  refused ? kRefused : kWholeStream);
    }
}

TEST_F(UrlStreamCheckTest, RemoteContentReadsNoLocalFile) {
    const std::string path = "/tmp/local-read-" + std::to_string(::getpid()) + ".bin";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite("12345678", 1, 8, out);
    std::fclose(out);
    const std::string file = "file://" + path;
    ReplayProvider local;
    // Refused before the provider reads anything.
    LocalStreamProvider& files = player()->loading().loads().localProvider();
    EXPECT_EQ(run(files, file, "http://r.example.com/m.qvf", 3), kRefused);
    EXPECT_EQ(takeTraces(), "URL event 51: " + file + " requested by http://r.example.com/m.qvf\n");
    // Local content and the player itself read it.
    const std::vector<std::string> read = {"opened", "size 8", "data 8", "finished"};
    EXPECT_EQ(run(files, file, "file:///tmp/m.qvf", 3), read);
    EXPECT_EQ(run(files, file, "", 0), read);
    // With local reading disabled by the administrator, not even local
    // content reads it; the player's own loads have no requester.
    globals->settings.localFileReadDisable = 1;
    EXPECT_EQ(run(files, file, "file:///tmp/m.qvf", 3), kRefused);
    EXPECT_EQ(run(files, file, "", 0), read);
    globals->settings.localFileReadDisable = 0;
    EXPECT_EQ(takeTraces(), "");
    std::remove(path.c_str());
    // A redirect of a remote request to a local file.
    local.finalUrl = file;
    EXPECT_EQ(run(local, "http://h/a", "http://r.example.com/m.qvf", 2), kRefused);
    EXPECT_EQ(takeTraces(), "URL event 51: " + file + " requested by http://r.example.com/m.qvf\n");
    // In mode 1 the requester's own check refuses it; local content reads
    // local files.
    EXPECT_EQ(run(local, "http://h/a", "http://r.example.com/m.qvf", 1), kRefused);
    EXPECT_EQ(run(local, "http://h/a", "file:///tmp/m.qvf", 3), kWholeStream);
    EXPECT_EQ(takeTraces(), "");
}

TEST_F(UrlStreamCheckTest, TheSettingsSiteIsReadByItsOwnContentOnly) {
    ReplayProvider network;
    EXPECT_EQ(globals->settingsSiteUrl, "");
    network.finalUrl = "https://settings.example.com/settings/page.qvf";
    EXPECT_EQ(run(network, "http://h/a", "http://r.example.com/m.qvf", 3), kWholeStream);
    globals->settingsSiteUrl = "https://settings.example.com/settings";
    struct Case {
        const char* url;
        const char* requester;
        bool refused;
    };
    const Case cases[] = {
        {"https://settings.example.com/settings/page.qvf", "http://r.example.com/m.qvf", true},
        {"http://SETTINGS.example.com/settings", "http://r.example.com/m.qvf", true},
        {"https://settings.example.com/settings/page.qvf", "https://settings.example.com/m.qvf", false},
        // Whole segments and the exact host.
        {"https://settings.example.com/settings-x/page.qvf", "http://r.example.com/m.qvf", false},
        {"https://settings.example.com.evil.test/settings/p", "http://r.example.com/m.qvf", false},
        {"https://evil.test/settings/p", "https://settings.example.com.evil.test/m.qvf", false},
        {"https://settings.example.com/other", "http://r.example.com/m.qvf", false},
        // A requester of another host under the site's name is refused.
        {"https://settings.example.com/settings/p", "https://settings.example.com.evil.test/m.qvf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " from " + c.requester);
        network.finalUrl = c.url;
        EXPECT_EQ(run(network, "http://h/a", c.requester, 3), c.refused ? kRefused : kWholeStream);
    }
    globals->settingsSiteUrl.clear();
}

// ---- Load listeners

// The listener calls seen, as "name arg arg ..." (the display object first,
// "object" or "undefined").
std::vector<std::string> gListenerCalls;

std::string argumentText(ScriptAtom value) {
    if (value.isUndefined()) return "undefined";
    if (value.isObject()) return "object";
    if (StringRep16* text = value.asString()) {
        std::string out;
        // Units past ASCII as their code, so that a wrong decoding shows.
        for (int32_t i = 0; i < text->length(); i++) {
            const uint16_t unit = uint16_t(text->chars()[i]);
            char code[12];
            std::snprintf(code, sizeof code, "<U+%04X>", unit);
            out += unit < 0x80 ? std::string(1, char(unit)) : std::string(code);
        }
        return out;
    }
    return std::to_string(value.intValue());
}

template <int N>
void listenerMethod(LegacyPlayer&, LegacyNativeCall& call) {
    static const char* const kNames[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadError"};
    std::string line = kNames[N];
    for (int32_t i = 0; i < call.argumentCount; ++i) line += " " + argumentText(call.argument(i));
    gListenerCalls.push_back(line);
}

// A level load replayed: a response of the given status, the blocks and
// the end (or a failure after them).
struct LevelReplay : UrlStreamProvider {
    bool start(UrlStreamLoader& loader) override {
        if (status >= 0) loader.postResponse(status, loader.url().url(), "");
        loader.postOpened();
        loader.postSizeKnown(int32_t(bytes.size()));
        for (size_t at = 0; at < bytes.size() && at < dataBefore; at += block)
            loader.postData(bytes.data() + at, int32_t(std::min(block, bytes.size() - at)));
        if (fail)
            loader.postFailed(0);
        else
            loader.postFinished();
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t block = 16;
    size_t dataBefore = SIZE_MAX;
    int32_t status = 200;
    bool fail = false;
};

class LoadListenerTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gListenerCalls.clear();
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(24 << 8);
        for (int i = 0; i < 4; ++i) builder.addTag(1, std::vector<uint8_t>{});
        replay.bytes = builder.build();
    }
    // Loads into a level (1 by default) with a listener registered for the
    // given level; the calls it heard.
    std::vector<std::string> load(int32_t listenerLevel, int32_t level = 1) {
        gListenerCalls.clear();
        inCollector(gc, [&] {
            CorePlayer& p = *player();
            ScriptObject* objects[5] = {p.legacy().createScriptObject(4), p.legacy().createScriptObject(4),
                                        p.legacy().createScriptObject(4), p.legacy().createScriptObject(4),
                                        p.legacy().createScriptObject(4)};
            HXgc::GCRoot root(gc, objects, sizeof objects);
            for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
            objects[1]->setNativeFunction(listenerMethod<0>);
            objects[2]->setNativeFunction(listenerMethod<1>);
            objects[3]->setNativeFunction(listenerMethod<2>);
            objects[4]->setNativeFunction(listenerMethod<3>);
            const char* names[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadError"};
            for (int i = 0; i < 4; ++i)
                objects[0]->setVariable(p.legacy().nameToAtom(names[i]),
                                        ScriptAtom::fromObjectPointer(objects[i + 1]));
            auto* loader = new UrlStreamLoader(p.async().asyncManager(), &p.async(), &p.loading().loads());
            auto listener = std::make_unique<UrlStreamLoadListener>();
            listener->listener = objects[0];
            listener->level = listenerLevel;
            loader->setLoadListener(std::move(listener));
            std::unique_ptr<RequestRecord> record;
            ASSERT_TRUE(loader->startRequest(&replay, UrlResolution("http://h.example.com/level1.qvf"), 0,
                                             level, record, ""));
            p.loading().addStartedLoad(loader);
            ASSERT_TRUE(platform->timerFired(100000));
            EXPECT_TRUE(p.loading().loads().started().empty());
            EXPECT_EQ(loader->loadListener(), nullptr); // let go at the end
            for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        });
        return gListenerCalls;
    }
    LevelReplay replay;
};

// This player has no stage, so its levels have no timeline: the display
// object sent first is undefined.
TEST_F(LoadListenerTest, ALevelLoadStartsProgressesAndCompletes) {
    const int32_t n = int32_t(replay.bytes.size());
    ASSERT_GT(n, 16);
    ASSERT_LE(n, 48);
    std::vector<std::string> expected = {"onLoadStart undefined"};
    for (int32_t at = 16; at < n + 16; at += 16)
        expected.push_back("onLoadProgress undefined " + std::to_string(std::min(at, n)) + " " +
                           std::to_string(n));
    expected.push_back("onLoadComplete undefined 200");
    EXPECT_EQ(load(1), expected);
    ASSERT_NE(player()->loading().loads().findLevel(1), nullptr);
    EXPECT_TRUE(player()->loading().loads().findLevel(1)->isLoadComplete());
}

TEST_F(LoadListenerTest, NotFoundFailuresAndOtherLevels) {
    const std::string n = std::to_string(replay.bytes.size());
    // 404: no start; the end is an error.
    replay.status = 404;
    replay.dataBefore = 0;
    EXPECT_EQ(load(1), std::vector<std::string>({"onLoadError undefined URLNotFound 404"}));
    // A failure after data arrived: the load never completed.
    replay.status = 200;
    replay.dataBefore = 16;
    replay.fail = true;
    EXPECT_EQ(load(1), std::vector<std::string>({"onLoadStart undefined", "onLoadProgress undefined 16 " + n,
                                                 "onLoadError undefined LoadNeverCompleted 200"}));
    // A listener of another level hears nothing.
    replay.fail = false;
    replay.dataBefore = SIZE_MAX;
    EXPECT_EQ(load(2), std::vector<std::string>());
}

// A load into level 0 over a movie resets the content that asked for it:
// that content's listener hears nothing of the new movie, nor of its
// failure.
TEST_F(LoadListenerTest, TheListenerOfAReplacedRootHearsNothingOfTheLoad) {
    ASSERT_EQ(player()->rootPlayer()->bytesPushed(), 0);
    const std::vector<std::string> first = load(0, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "onLoadStart undefined") << "nothing replaced";
    ASSERT_GT(player()->rootPlayer()->bytesPushed(), 0);
    EXPECT_EQ(load(0, 0), std::vector<std::string>());
    EXPECT_TRUE(player()->rootPlayer()->isLoadComplete()) << "the new movie still arrives";
    replay.status = 404;
    replay.dataBefore = 0;
    EXPECT_EQ(load(0, 0), std::vector<std::string>());
}

// ---- Redirects, the requester's policy and the notices of a refusal

// The calls a legacy data object or connection heard: "name arg ...", an
// object argument as its code and level.
std::vector<std::string> gObjectCalls;

std::string objectArgumentText(ScriptAtom value) {
    if (!value.isObject()) return argumentText(value);
    std::string out = "{";
    for (const char* name : {"code", "level"})
        if (ScriptVariable* v = value.asObject()->findVariableNamed(name))
            out += " " + argumentText(v->value);
    return out + " }";
}

template <int N>
void objectMethod(LegacyPlayer& host, LegacyNativeCall& call) {
    static const char* const kNames[] = {"onData", "onStatus", "onHTTPStatus"};
    std::string line = kNames[N];
    for (int32_t i = 0; i < call.argumentCount; ++i) line += " " + objectArgumentText(call.argument(i));
    // Whether the load's content file had completed when the call came.
    if (N == 2) {
        auto& detached = static_cast<PlayerLegacy&>(host).player().loading().loads().detached();
        line += detached.empty()                    ? " (no file)"
                : detached.back()->isLoadComplete() ? " (after)"
                                                    : " (before)";
    }
    gObjectCalls.push_back(line);
}

// Holds the policy checks until the test answers them.
struct HeldPolicy : PolicyFileProvider {
    ~HeldPolicy() override { answer(0); }
    void checkPolicy(SecurityCheckRequest* check, const std::string& url) override {
        held.push_back(check);
        urls.push_back(url);
        headerNames.push_back(check->headerNames);
    }
    int verdictNow(SecurityCheckRequest*, const std::string&) override { return -1; }
    void answer(int result) {
        std::vector<SecurityCheckRequest*> checks;
        checks.swap(held);
        for (SecurityCheckRequest* check : checks) SecurityCheckRequest::complete(check, result);
    }
    std::vector<SecurityCheckRequest*> held;
    std::vector<std::string> urls;
    std::vector<std::vector<std::string>> headerNames;
};

// A request answered by a redirect to `to`; once it may follow, the new
// URL's response, eight bytes and the end.
struct RedirectReplay : UrlStreamProvider {
    bool start(UrlStreamLoader& loader) override {
        if (!to.empty()) loader.postRedirect(302, to);
        return true;
    }
    void redirectChecked(UrlStreamLoader& loader, bool follow) override {
        answers.push_back(follow);
        if (!follow || !loader.request().adjustMethodForRedirect(302)) return;
        followed = loader.url().url();
        const uint8_t block[4] = {1, 2, 3, 4};
        loader.postResponse(200, followed, "");
        loader.postOpened();
        loader.postSizeKnown(8);
        loader.postData(block, 4);
        loader.postData(block, 4);
        loader.postFinished();
    }
    std::string to;
    std::vector<bool> answers;
    std::string followed;
};

class UrlStreamPolicyTest : public UrlStreamCheckTest {
protected:
    void SetUp() override {
        UrlStreamCheckTest::SetUp();
        gObjectCalls.clear();
        player()->urlChecks().setPolicyFileProvider(&policy);
    }
    void TearDown() override {
        for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        objects.clear();
        policy.answer(0);
        player()->urlChecks().setPolicyFileProvider(nullptr);
        UrlStreamCheckTest::TearDown();
    }
    // A legacy object of the given kind with the three recording methods.
    ScriptObject* dataObject(uint8_t kind) {
        CorePlayer& p = *player();
        ScriptObject* object = p.legacy().createScriptObject(4);
        object->setKind(kind);
        keep(object);
        const char* names[] = {"onData", "onStatus", "onHTTPStatus"};
        NativeBlock::NativeFunction natives[] = {objectMethod<0>, objectMethod<1>, objectMethod<2>};
        for (int i = 0; i < 3; ++i) {
            ScriptObject* method = p.legacy().createScriptObject(4);
            keep(method);
            method->setNativeFunction(natives[i]);
            object->setVariable(p.legacy().nameToAtom(names[i]), ScriptAtom::fromObjectPointer(method));
        }
        return object;
    }
    void keep(ScriptObject* object) {
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        objects.push_back(object);
    }
    // Starts a stream of url for a requester (mode, request header text,
    // the object it fills); its reports are delivered by pump.
    UrlStreamLoader* start(UrlStreamProvider& provider, const std::string& url,
                           const std::string& requesterUrl, int32_t mode, const std::string& headers = {},
                           ScriptObject* target = nullptr) {
        auto* loader = new UrlStreamLoader(player()->async().asyncManager(), &player()->async(), &client);
        const SecurityContext* requester =
            requesterUrl.empty() ? nullptr
                                 : player()->settings().contextForUrlOrCreate(
                                       UrlResolution(requesterUrl), player()->application().apiLevel());
        loader->setSecurity(player(), UrlStreamSecurity{requester, mode});
        if (target) loader->setTargetAtom(ScriptAtom::fromObjectPointer(target));
        std::unique_ptr<RequestRecord> record;
        EXPECT_TRUE(loader->startRequest(&provider, UrlResolution(url), 0, 0, record, "", {}, headers));
        loaders.push_back(loader);
        return loader;
    }
    void pump() {
        for (int i = 0; i < 3; ++i) platform->timerFired(100000);
    }
    std::vector<std::string> takeEvents() {
        std::vector<std::string> out;
        out.swap(client.events);
        return out;
    }
    void cancelAll() {
        for (UrlStreamLoader* loader : loaders) loader->cancel();
        loaders.clear();
    }
    HeldPolicy policy;
    RecordingClient client;
    std::vector<UrlStreamLoader*> loaders;
    std::vector<ScriptObject*> objects;
};

TEST_F(UrlStreamPolicyTest, RedirectsToTheSameSiteAreFollowedOthersNeedThePolicy) {
    inCollector(gc, [&] {
        const std::string remote = "http://r.example.com/m.qvf";
        // The same site: followed without asking, the redirect URL loaded.
        RedirectReplay same;
        same.to = "http://h.example.com/b/moved.bin";
        UrlStreamLoader* loader =
            start(same, "http://h.example.com/a.bin", remote, 3, "text/plain\r\nX-A: 1");
        pump();
        EXPECT_EQ(same.answers, std::vector<bool>{true});
        EXPECT_EQ(same.followed, "http://h.example.com/b/moved.bin");
        EXPECT_EQ(loader->request().firstUrl().url(), "http://h.example.com/a.bin");
        EXPECT_EQ(takeEvents(), kWholeStream);
        EXPECT_TRUE(policy.urls.empty());

        // Another site without custom headers: followed; asked directly,
        // the check refuses it (no headers to ask the policy about).
        RedirectReplay plain;
        plain.to = "http://other.example.net/x.bin";
        start(plain, "http://h.example.com/a.bin", remote, 3, "text/plain");
        pump();
        EXPECT_EQ(plain.answers, std::vector<bool>{true});
        EXPECT_EQ(takeEvents(), kWholeStream);
        RedirectReplay asked;
        UrlStreamLoader* plainLoader = start(asked, "http://h.example.com/a.bin", remote, 3, "text/plain");
        EXPECT_FALSE(plainLoader->checkRedirect("http://third.example.org/y.bin"));
        EXPECT_EQ(asked.answers, std::vector<bool>{false});
        pump();
        EXPECT_EQ(takeEvents(), kRefused);

        // With custom headers the policy of the new site is asked whether
        // those names may go there; allowed, the redirect is followed.
        RedirectReplay custom;
        custom.to = "http://other.example.net/x.bin";
        start(custom, "http://h.example.com/a.bin", remote, 3, "text/plain\r\nX-A: 1\r\nX-Token: t\r\n");
        pump();
        ASSERT_EQ(policy.held.size(), 1u);
        EXPECT_EQ(policy.urls.back(), "http://other.example.net/x.bin");
        EXPECT_EQ(policy.headerNames.back(), (std::vector<std::string>{"X-A", "X-Token"}));
        EXPECT_TRUE(custom.answers.empty());
        EXPECT_EQ(takeEvents(), std::vector<std::string>());
        policy.answer(1);
        pump();
        EXPECT_EQ(custom.answers, std::vector<bool>{true});
        EXPECT_EQ(custom.followed, "http://other.example.net/x.bin");
        EXPECT_EQ(takeEvents(), kWholeStream);
        cancelAll();
    });
}

TEST_F(UrlStreamPolicyTest, ARefusedRedirectNotifiesDataObjectsAndConnections) {
    inCollector(gc, [&] {
        struct Case {
            uint8_t kind;
            std::vector<std::string> calls;
        };
        const Case cases[] = {
            {10, {"onData undefined"}},
            {25, {"onData undefined"}},
            {24, {"onStatus { NetConnection.Call.Prohibited error }"}},
            {0, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.kind));
            gObjectCalls.clear();
            RedirectReplay custom;
            custom.to = "http://other.example.net/x.bin";
            start(custom, "http://h.example.com/a.bin", "http://r.example.com/m.qvf", 3,
                  "text/plain\r\nX-A: 1", dataObject(c.kind));
            pump();
            ASSERT_EQ(policy.held.size(), 1u);
            policy.answer(0);
            pump();
            EXPECT_EQ(custom.answers, std::vector<bool>{false});
            EXPECT_EQ(gObjectCalls, c.calls);
            EXPECT_EQ(takeEvents(), kRefused);
        }
        cancelAll();
    });
}

TEST_F(UrlStreamPolicyTest, ALoadCheckKeepsTheDataUntilItIsAnswered) {
    inCollector(gc, [&] {
        ReplayProvider network;
        network.finalUrl = "http://other.example.net/d.bin";
        // Allowed: what was kept arrives whole and in order.
        start(network, "http://other.example.net/d.bin", "http://r.example.com/m.qvf", 1);
        pump();
        ASSERT_EQ(policy.held.size(), 1u);
        EXPECT_EQ(policy.urls.back(), "http://other.example.net/d.bin");
        EXPECT_TRUE(policy.headerNames.back().empty());
        EXPECT_EQ(takeEvents(), std::vector<std::string>());
        policy.answer(1);
        EXPECT_EQ(takeEvents(), kWholeStream);

        // Refused after the whole stream had arrived: not a byte is
        // delivered, and the data object hears the refusal.
        start(network, "http://other.example.net/d.bin", "http://r.example.com/m.qvf", 4, {}, dataObject(25));
        pump();
        policy.answer(0);
        pump();
        EXPECT_EQ(takeEvents(), kRefused);
        EXPECT_EQ(gObjectCalls, std::vector<std::string>{"onData undefined"});

        // The same site needs no policy file.
        network.finalUrl = "http://r.example.com/d.bin";
        start(network, "http://r.example.com/d.bin", "http://r.example.com/m.qvf", 1);
        pump();
        EXPECT_EQ(takeEvents(), kWholeStream);
        cancelAll();
    });
}

// A redirect the provider followed: the client hears of it (status, the
// URL as checked) before anything of the new URL, which waits for the new
// URL's check; the client hears that the check allowed it after what
// waited, or only the failure when it refused.
TEST_F(UrlStreamPolicyTest, AFollowedRedirectIsHeldUntilItsCheckAnswers) {
    struct FollowedRedirect : UrlStreamProvider {
        bool start(UrlStreamLoader& loader) override {
            const uint8_t block[4] = {1, 2, 3, 4};
            loader.postFinalUrl(to, 302);
            loader.postResponse(200, to, "");
            loader.postOpened();
            loader.postSizeKnown(8);
            loader.postData(block, 4);
            loader.postData(block, 4);
            loader.postFinished();
            return true;
        }
        std::string to;
    };
    inCollector(gc, [&] {
        client.redirects = true;
        const std::string remote = "http://r.example.com/m.qvf";
        for (const int answer : {1, 0}) {
            SCOPED_TRACE(answer);
            FollowedRedirect network;
            network.to = "http://other.example.net/moved.bin";
            start(network, "http://r.example.com/a.bin?k=1", remote, 1);
            pump();
            // The requested URL's query replaces the new one's (none here).
            EXPECT_EQ(takeEvents(),
                      std::vector<std::string>{"redirected 302 http://other.example.net/moved.bin?k=1"});
            ASSERT_FALSE(policy.held.empty());
            policy.answer(answer);
            pump();
            std::vector<std::string> expected = kRefused;
            if (answer == 1) {
                expected = kWholeStream;
                expected.push_back("redirect allowed");
            }
            EXPECT_EQ(takeEvents(), expected);
        }

        // Within the site the check answers at once: allowed before the
        // new URL's data.
        FollowedRedirect same;
        same.to = "http://r.example.com/b.bin";
        start(same, "http://r.example.com/a.bin", remote, 1);
        pump();
        std::vector<std::string> expected = {"redirected 302 http://r.example.com/b.bin", "redirect allowed"};
        expected.insert(expected.end(), kWholeStream.begin(), kWholeStream.end());
        EXPECT_EQ(takeEvents(), expected);
        EXPECT_TRUE(policy.held.empty());
        cancelAll();
    });
}

TEST_F(UrlStreamPolicyTest, LoadsIntoLevelZeroByTargetAndKindBits) {
    struct NoStart : UrlStreamProvider {
        bool start(UrlStreamLoader&) override { return true; }
    } provider;
    inCollector(gc, [&] {
        struct Case {
            uint32_t flags;
            int32_t level;
            bool object;
            bool expected;
        };
        const Case cases[] = {
            {0, 0, false, true},    {0x800, 0, false, true},   {0, 1, false, false},
            {0x8, 0, false, false}, {0x4000, 0, false, false}, {0, 0, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.flags) + " level " + std::to_string(c.level));
            auto* loader = new UrlStreamLoader(player()->async().asyncManager(), &player()->async(), &client);
            loaders.push_back(loader);
            loader->setTargetAtom(c.object ? ScriptAtom::fromObjectPointer(dataObject(25))
                                           : ScriptAtom::fromInt(c.level, gc));
            std::unique_ptr<RequestRecord> record;
            loader->startRequest(&provider, UrlResolution("http://h/a.qvf"), c.flags, c.level, record, "");
            EXPECT_EQ(loader->loadsIntoLevelZero(), c.expected);
            // Once its content file is known it no longer does.
            loader->setTarget(player()->rootPlayer());
            EXPECT_FALSE(loader->loadsIntoLevelZero());
        }
        cancelAll();
    });
}

// A data load into a legacy object through the player's own loads.
TEST_F(UrlStreamPolicyTest, DataObjectsHearTheirHttpStatusBeforeCompletion) {
    struct Case {
        int32_t version;
        uint8_t kind;
        const char* url;
        uint32_t flags;
        bool listener;
        int32_t status;
        std::vector<std::string> calls;
    };
    const char* http = "http://h.example.com/data.xml";
    // The data itself comes after the status.
    const char* kData = "onData xxxxxxxxxxxxxxxxxxxx";
    const Case cases[] = {
        {8, 25, http, 0x80, false, 200, {"onHTTPStatus 200 (before)", kData}},
        {10, 10, http, 0x80, false, 404, {"onHTTPStatus 404 (before)", kData}},
        {7, 25, http, 0x80, false, 200, {kData}},
        {8, 25, http, 0x80, true, 200, {kData}},
        {8, 25, http, 0, false, 200, {}},
        {8, 0, http, 0x80, false, 200, {kData}},
    };
    LevelReplay replay;
    replay.bytes.assign(20, 'x');
    player()->loading().loads().setProvider(&replay);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " kind " + std::to_string(c.kind) + " " +
                     std::to_string(c.flags) + (c.listener ? " listener" : ""));
        gObjectCalls.clear();
        replay.status = c.status;
        player()->rootPlayer()->setContentVersion(c.version);
        inCollector(gc, [&] {
            ScriptObject* object = dataObject(c.kind);
            std::unique_ptr<RequestRecord> record;
            UrlStreamLoader* loader =
                player()->loading().loadUrl(c.url, ScriptAtom::fromObjectPointer(object), c.flags, record);
            ASSERT_NE(loader, nullptr);
            EXPECT_EQ(loader->targetObject(), object);
            if (c.listener) {
                auto listener = std::make_unique<UrlStreamLoadListener>();
                listener->listener = dataObject(0);
                loader->setLoadListener(std::move(listener));
            }
            platform->timerFired(100000);
        });
        EXPECT_EQ(gObjectCalls, c.calls);
        EXPECT_TRUE(player()->loading().loads().detached().empty())
            << "the completed load's file stays behind";
    }
    // A local file's load hears no status.
    gObjectCalls.clear();
    player()->rootPlayer()->setContentVersion(9);
    const std::string path = "/tmp/http-status-" + std::to_string(::getpid()) + ".xml";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("<a/>", out);
    std::fclose(out);
    player()->loading().loads().setProvider(nullptr);
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        ASSERT_NE(player()->loading().loadUrl("file://" + path, ScriptAtom::fromObjectPointer(dataObject(25)),
                                              0x80, record),
                  nullptr);
        platform->timerFired(100000);
    });
    std::remove(path.c_str());
    EXPECT_EQ(gObjectCalls, std::vector<std::string>{"onData <a/>"}) << "no status, only the data";
}

// Data loaded for a legacy object is of its own URL's context, not of the
// content that asked for it.
TEST_F(UrlStreamPolicyTest, DataLoadedForAnObjectIsOfItsUrlsContext) {
    struct Arriving : UrlStreamProvider {
        bool start(UrlStreamLoader& loader) override {
            static const uint8_t kBytes[4] = {'a', '=', '1', '&'};
            loader.postResponse(200, loader.url().url(), "");
            loader.postOpened();
            loader.postData(kBytes, 4);
            return true;
        }
    } arriving;
    player()->loading().loads().setProvider(&arriving);
    const std::string url = "http://data.example.org/d.txt";
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        ASSERT_NE(
            player()->loading().loadUrl(url, ScriptAtom::fromObjectPointer(dataObject(10)), 0x80, record),
            nullptr);
        platform->timerFired(100000);
    });
    ASSERT_FALSE(player()->loading().loads().detached().empty());
    const SecurityContext* context = player()->loading().loads().detached().back()->securityContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->urlText(), url);
    EXPECT_EQ(context->sandboxType(), kSandboxRemote);
    player()->loading().loads().cancelStarted();
}

// A stream that opens, brings three bytes and never finishes.
struct StallingProvider : UrlStreamProvider {
    bool start(UrlStreamLoader& loader) override {
        static const uint8_t kBytes[3] = {'<', 'a', '>'};
        loader.postResponse(200, loader.url().url(), "");
        loader.postOpened();
        loader.postData(kBytes, 3);
        return true;
    }
};

// A reset of the content, or the player's end, in the middle of its loads
// ends every file the streams were filling, whichever kind of load made
// it: a policy file, a gathered reply, a side load and a media stream's
// file all go with their streams (each of them otherwise goes only when
// its load completes).
TEST_F(UrlStreamPolicyTest, AResetOrEndMidLoadEndsTheFilesOfEveryKindOfLoad) {
    StallingProvider stalling;
    const uint32_t kinds[] = {UrlStreamLoader::kGatherMode0, UrlStreamLoader::kGatherMode1,
                              UrlStreamLoader::kSideLoad, UrlStreamLoader::kMediaStream};
    // Starts one load of each kind; the files they fill, held weakly.
    const auto startLoads = [&](std::vector<std::unique_ptr<WeakScriptPlayer>>& files) {
        player()->loading().loads().setProvider(&stalling);
        inCollector(gc, [&] {
            player()->loading().startPolicyFileLoad("http://data.example.org/crossdomain.xml");
            for (uint32_t kind : kinds) {
                std::unique_ptr<RequestRecord> record;
                ASSERT_NE(player()->loading().startFileLoad(
                              UrlResolution("http://data.example.org/" + std::to_string(kind)),
                              ScriptAtom::fromObjectPointer(dataObject(10)), kind, record),
                          nullptr);
            }
            platform->timerFired(100000);
            for (UrlStreamLoader* loader : player()->loading().loads().started()) {
                if (!loader->target()) continue;
                files.push_back(std::make_unique<WeakScriptPlayer>());
                files.back()->set(loader->target()->handle());
            }
        });
        ASSERT_EQ(files.size(), 5u) << "each load is filling its file";
    };

    std::vector<std::unique_ptr<WeakScriptPlayer>> reset;
    startLoads(reset);
    inCollector(gc, [&] { enterPlayer(*player(), [&] { player()->loading().resetContent(true); }); });
    for (size_t i = 0; i < reset.size(); ++i) EXPECT_EQ(reset[i]->get(), nullptr) << "reset: file " << i;
    EXPECT_TRUE(player()->loading().loads().started().empty());

    std::vector<std::unique_ptr<WeakScriptPlayer>> ended;
    startLoads(ended);
    for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
    objects.clear();
    player()->urlChecks().setPolicyFileProvider(nullptr);
    platform.reset();
    for (size_t i = 0; i < ended.size(); ++i) EXPECT_EQ(ended[i]->get(), nullptr) << "end: file " << i;
    // The fixture ends a player of its own.
    platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
}

// A legacy object's text without a byte-order mark is in the native code
// page (Mac Roman here) while System.useCodePage is on; a mark still
// decides, and without the setting the text is UTF-8.
TEST_F(UrlStreamPolicyTest, UnderTheCodePageSettingLoadedTextIsReadInIt) {
    struct Case {
        bool codePage;
        std::string bytes;
        std::string heard;
    };
    const Case cases[] = {
        {true, "caf\x8E \xA5", "onData caf<U+00E9> <U+2022>"},
        {true,
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "onData caf<U+00E9>"},
        {true, "plain", "onData plain"},
        {false, "caf\xC3\xA9", "onData caf<U+00E9>"},
    };
    LevelReplay replay;
    player()->loading().loads().setProvider(&replay);
    player()->rootPlayer()->setContentVersion(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        gObjectCalls.clear();
        player()->legacy().setCodePageFlag(c.codePage);
        replay.bytes.assign(c.bytes.begin(), c.bytes.end());
        inCollector(gc, [&] {
            std::unique_ptr<RequestRecord> record;
            ASSERT_NE(player()->loading().loadUrl("http://h.example.com/data.txt",
                                                  ScriptAtom::fromObjectPointer(dataObject(25)), 0x80,
                                                  record),
                      nullptr);
            platform->timerFired(100000);
        });
        const std::vector<std::string> heard{"onHTTPStatus 200 (before)", c.heard};
        EXPECT_EQ(gObjectCalls, heard);
    }
    // A variables text is URL-decoded before it is converted, its pair
    // separators and their escapes kept for the variables' own decoding.
    player()->legacy().setCodePageFlag(true);
    EXPECT_EQ(player()->contentHost().convertLegacyText(nullptr, "n=caf%8E&m=a%26b+c", true),
              "n=caf\xC3\xA9&m=a%26b+c");
    player()->legacy().setCodePageFlag(false);
}

// ---- Downloads

struct RecordingReference : DownloadFileReference {
    void notify(int32_t code, int32_t detail) override {
        events.push_back("notify " + std::to_string(code) + " " + std::to_string(detail));
    }
    void setPendingProgress(int64_t written, int64_t total) override {
        events.push_back("pending " + std::to_string(written) + " " + std::to_string(total));
    }
    void flushProgress() override { events.push_back("flush"); }
    void clearBusy() override { events.push_back("clearBusy"); }
    SecurityContext* securityContext() const override { return context; }
    const std::string& destination() const override { return path; }
    std::vector<std::string> events;
    SecurityContext* context = nullptr;
    std::string path;
};

// A writer factory whose files refuse every write.
struct FullDisk : PartFileWriterFactory {
    struct Refusing : IVantelFileAppendOnly {
        bool append(const void*, uint32_t) override { return false; }
    };
    std::unique_ptr<IVantelFileAppendOnly> openDestination(const std::string&) override {
        return std::make_unique<Refusing>();
    }
};

class UrlStreamDownloadTest : public UrlStreamPolicyTest {
protected:
    void SetUp() override {
        UrlStreamPolicyTest::SetUp();
        reference.path = "/tmp/download-" + std::to_string(::getpid()) + ".bin";
        std::remove(reference.path.c_str());
        replay.bytes.assign(20, 'd');
        replay.block = 4;
    }
    void TearDown() override {
        std::remove(reference.path.c_str());
        std::remove(PartFileWriterFactory::partPath(reference.path).c_str());
        UrlStreamPolicyTest::TearDown();
    }
    UrlStreamDownloadLoader* begin(DownloadWriterFactory& writers, const std::string& url) {
        // Each download cancels itself when it ends; the player's teardown
        // cancels what is left.
        auto* loader =
            new UrlStreamDownloadLoader(player()->async().asyncManager(), player(), &reference, &writers);
        EXPECT_TRUE(loader->begin(&replay, UrlResolution(url)));
        return loader;
    }
    std::string written() const {
        std::FILE* in = std::fopen(reference.path.c_str(), "rb");
        if (!in) return "(none)";
        std::string out;
        for (int c; (c = std::fgetc(in)) != EOF;) out += char(c);
        std::fclose(in);
        return out;
    }
    bool partLeft() const {
        std::FILE* in = std::fopen(PartFileWriterFactory::partPath(reference.path).c_str(), "rb");
        if (in) std::fclose(in);
        return in != nullptr;
    }
    std::vector<std::string> progress(std::initializer_list<int> written) {
        std::vector<std::string> out;
        for (int n : written) out.push_back("pending " + std::to_string(n) + " 20");
        return out;
    }
    RecordingReference reference;
    LevelReplay replay;
    PartFileWriterFactory files;
};

TEST_F(UrlStreamDownloadTest, A200ResponseWritesAndCommits) {
    begin(files, "http://h.example.com/f.bin");
    pump();
    std::vector<std::string> expected = {"notify 3 0"};
    for (const std::string& p : progress({12, 16, 20})) expected.push_back(p);
    expected.push_back("flush");
    expected.push_back("notify 5 0");
    EXPECT_EQ(reference.events, expected);
    EXPECT_EQ(written(), std::string(20, 'd'));
    EXPECT_FALSE(partLeft());
}

TEST_F(UrlStreamDownloadTest, FailuresEndWithCodeFourAndLeaveNoFile) {
    struct Case {
        int32_t status;
        bool fail;
        bool fullDisk;
    };
    const Case cases[] = {{404, false, false}, {200, true, false}, {200, false, true}};
    FullDisk full;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.fail ? " failed" : "") + (c.fullDisk ? " full disk" : ""));
        reference.events.clear();
        replay.status = c.status;
        replay.fail = c.fail;
        replay.dataBefore = c.fail ? 8 : SIZE_MAX;
        begin(c.fullDisk ? static_cast<DownloadWriterFactory&>(full) : files, "http://h.example.com/f.bin");
        pump();
        ASSERT_FALSE(reference.events.empty());
        EXPECT_EQ(reference.events.front(), "notify 3 0");
        EXPECT_EQ(reference.events.back(), "notify 4 -7");
        EXPECT_EQ(std::count(reference.events.begin(), reference.events.end(), "notify 4 -7"), 1);
        EXPECT_EQ(std::count(reference.events.begin(), reference.events.end(), "flush"), 0);
        EXPECT_EQ(written(), "(none)");
        EXPECT_FALSE(partLeft());
    }
}

TEST_F(UrlStreamDownloadTest, TheRequestersPolicyDecidesBeforeTheTransferAndBeforeTheCommit) {
    inCollector(gc, [&] {
        reference.context = player()->settings().contextForUrlOrCreate(
            UrlResolution("http://r.example.com/m.qvf"), player()->application().apiLevel());
        ASSERT_NE(reference.context, nullptr);
        // Refused before the transfer: nothing is fetched.
        begin(files, "http://other.example.net/f.bin");
        pump();
        ASSERT_EQ(policy.held.size(), 1u);
        policy.answer(0);
        pump();
        EXPECT_EQ(reference.events, (std::vector<std::string>{"clearBusy", "notify 4 -6"}));
        EXPECT_EQ(written(), "(none)");

        // Allowed: the transfer starts; the final URL's check holds the
        // commit until it is answered.
        reference.events.clear();
        UrlStreamDownloadLoader* loader = begin(files, "http://other.example.net/f.bin");
        pump();
        policy.answer(1);
        pump();
        ASSERT_EQ(policy.held.size(), 1u);
        EXPECT_EQ(loader->downloadUrl(), "http://other.example.net/f.bin");
        EXPECT_EQ(reference.events.back(), "pending 20 20");
        EXPECT_EQ(written(), "(none)");
        policy.answer(1);
        EXPECT_EQ(reference.events.back(), "notify 5 0");
        EXPECT_EQ(written(), std::string(20, 'd'));

        // Refused at the final URL after all data arrived: refused, and the
        // part file goes.
        std::remove(reference.path.c_str());
        reference.events.clear();
        begin(files, "http://other.example.net/f.bin");
        pump();
        policy.answer(1);
        pump();
        policy.answer(0);
        pump();
        EXPECT_EQ(reference.events.back(), "notify 4 -6");
        EXPECT_EQ(std::count(reference.events.begin(), reference.events.end(), "notify 4 -6"), 1);
        EXPECT_EQ(written(), "(none)");
        EXPECT_FALSE(partLeft());
    });
}

} // namespace
} // namespace player::testing
