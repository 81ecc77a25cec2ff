// A loader's URL loads, driven from C++ over the player's local file
// streams while the content's Main traces the load events: a second load
// closes the first stream and counts from zero; data that ends before the
// content's first frame still sends "init" before "complete"; a missing
// file ends in ioError 2035, a failed stream with an HTTP status sends
// "httpStatus" first; a content file whose code names no block
// compiled into the executable is reported and runs nothing; a request for
// a window shows its navigate line. Loads started by the content itself go
// through the URL check: a policy file the provider grants or refuses
// later holds the stream back; a request with headers, a flagged upload or
// a file URL of a network host that no policy grants ends in
// securityError and never opens; the response's URL and headers reach
// "httpStatus".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/display/LoaderObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/URLRequest.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/SObject.h"
#include "player/security/SecurityCheckRequest.h"
#include "qlplay_loader_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"
#include "tools/qlplay/tests/CapturedText.h"
#include "tools/qvfbuild/Manifest.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace player {
namespace {

using qlplay_tests::takeText;

const std::string kFixtures = LOADER_FIXTURES;

class LoaderUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("loader-url-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "main.qvf").string();
        std::string error;
        ASSERT_TRUE(
            ContentFileWriter::write(qvmplus::aot::qlplay_loader_block::blockReference, {}, path, error))
            << error;
        traces = std::tmpfile();
        errors = std::tmpfile();
        session = std::make_unique<ContentSession>(qvmplus::aot::qlplay_loader_block::blockInfo, runOptions(),
                                                   traces, errors);
        ASSERT_TRUE(session->open(path, errors));
        ASSERT_TRUE(session->playFrame());
        enterPlayer(*session->player(), [&] {
            auto* main =
                static_cast<qvmplus::ScriptObject*>(session->rootTimeline()->node()->getScriptObject());
            ASSERT_NE(main, nullptr);
            qvmplus::Atom value = main->toplevel()->getPublicProperty(
                main->atom(), session->core()->internStaticLatin1("loader"));
            loader = dynamic_cast<qvmplus::LoaderObject*>(qvmplus::QvmCore::atomToScriptObject(value));
            mainObject = main;
        });
        ASSERT_NE(loader, nullptr);
        takeText(traces);
    }
    void TearDown() override {
        loader = nullptr;
        mainObject = nullptr;
        if (session) session->player()->urlChecks().setPolicyFileProvider(nullptr);
        session.reset();
        std::fclose(traces);
        std::fclose(errors);
        std::filesystem::remove_all(dir);
    }

    virtual ContentRunOptions runOptions() { return ContentRunOptions{}; }
    static std::string fileUrl(const std::string& file) { return "file://" + file; }

    // Main.loadUrl: a load the content starts itself.
    void loadFromContent(const std::string& url, bool policyFile, bool header = false, bool upload = false,
                         const char* decoding = nullptr, bool* threw = nullptr) {
        enterPlayer(*session->player(), [&] {
            qvmplus::QvmCore* core = session->core();
            qvmplus::Toplevel* t = mainObject->toplevel();
            qvmplus::TryFrame frame(core);
            try {
                qvmplus::Atom method =
                    t->getPublicProperty(mainObject->atom(), core->internStaticLatin1("loadUrl"));
                qvmplus::Atom argv[6] = {mainObject->atom(),
                                         core->internFromUTF8(url.c_str(), -1)->atom(),
                                         qvmplus::booleanAtom(policyFile),
                                         qvmplus::booleanAtom(header),
                                         qvmplus::booleanAtom(upload),
                                         decoding ? core->internStaticLatin1(decoding)->atom()
                                                  : qvmplus::nullObjectAtom};
                qvmplus::QvmCore::atomToScriptObject(method)->call(5, argv);
                frame.leave();
            } catch (const qvmplus::ScriptThrow&) {
                frame.resumeAfterThrow();
                if (threw)
                    *threw = true;
                else
                    ADD_FAILURE() << "loadUrl threw";
            }
        });
    }

    bool start(const std::string& url) {
        bool started = false;
        enterPlayer(*session->player(), [&] { started = loader->startUrlLoad(url); });
        return started;
    }
    // Plays frames until the loader holds its content back (at most 20).
    void playUntilHeld() {
        for (int i = 0; i < 20 && loader->loadState() != qvmplus::LoaderObject::kHeldForDecode; i++) {
            ASSERT_TRUE(session->playFrame());
            seen += takeText(traces);
        }
    }
    // Plays frames until the traces hold text (at most n frames).
    void playUntil(const std::string& text, int n = 20) {
        for (int i = 0; i < n && seen.find(text) == std::string::npos; i++) {
            ASSERT_TRUE(session->playFrame());
            seen += takeText(traces);
        }
    }

    std::filesystem::path dir;
    std::string path;
    FILE* traces = nullptr;
    FILE* errors = nullptr;
    std::unique_ptr<ContentSession> session;
    qvmplus::LoaderObject* loader = nullptr;
    qvmplus::ScriptObject* mainObject = nullptr;
    std::string seen;
};

// Policy checks held until the test answers them.
class HeldPolicyChecks : public PolicyFileProvider {
public:
    ~HeldPolicyChecks() override { answer(0); }
    void checkPolicy(SecurityCheckRequest* check, const std::string& url) override {
        held.push_back(check);
        urls.push_back(url);
    }
    int verdictNow(SecurityCheckRequest*, const std::string&) override { return known; }
    void answer(int result) {
        std::vector<SecurityCheckRequest*> checks;
        checks.swap(held);
        for (SecurityCheckRequest* check : checks) SecurityCheckRequest::complete(check, result);
    }
    std::vector<SecurityCheckRequest*> held;
    std::vector<std::string> urls;
    // What the policy files already read say now (-1: nothing known).
    int known = -1;
};

// Content of a remote site, loading from another one.
class RemoteLoaderUrlTest : public LoaderUrlTest {
protected:
    ContentRunOptions runOptions() override {
        ContentRunOptions options;
        options.sandbox = "remote";
        options.url = "http://a.example.com/main.qvf";
        return options;
    }
};

TEST_F(LoaderUrlTest, ASecondLoadClosesTheFirstStreamAndCountsFromZero) {
    ASSERT_TRUE(start(fileUrl(kFixtures + "/red6x4.png")));
    ASSERT_EQ(session->player()->loading().loads().started().size(), 1u);
    UrlStreamLoader* first = session->player()->loading().loads().started().front();
    ScriptPlayer* firstFile = loader->contentFile();
    ASSERT_NE(firstFile, nullptr);
    EXPECT_FALSE(firstFile->detached());
    ASSERT_TRUE(start(fileUrl(kFixtures + "/loaded_file.qvf")));
    // The replaced file was still loading: it is marked detached and takes
    // no more bytes.
    EXPECT_TRUE(firstFile->detached());
    const uint8_t stray[4] = {1, 2, 3, 4};
    const int32_t pushed = firstFile->bytesPushed();
    enterPlayer(*session->player(), [&] { firstFile->pushData(stray, 4, 0); });
    EXPECT_EQ(firstFile->bytesPushed(), pushed);
    // The first stream is cancelled and let go of; only the second runs.
    ASSERT_EQ(session->player()->loading().loads().started().size(), 1u);
    EXPECT_NE(session->player()->loading().loads().started().front(), first);
    playUntil("complete");
    EXPECT_EQ(seen, "open\n"
                    "progress 0/50\n"
                    "progress 50/50\n"
                    "init application/x-brightfell-vantel 101x51\n"
                    "complete 50/50\n");
    EXPECT_FALSE(loader->hasUrlStream());
    EXPECT_EQ(loader->loadState(), qvmplus::LoaderObject::kIdle);
    // Nothing of the first stream arrives later.
    ASSERT_TRUE(session->playFrame());
    EXPECT_EQ(takeText(traces), "");
}

TEST_F(LoaderUrlTest, DataEndingBeforeTheFirstFrameSendsInitBeforeComplete) {
    ASSERT_TRUE(start(fileUrl(kFixtures + "/red6x4.png")));
    ASSERT_EQ(session->player()->loading().loads().started().size(), 1u);
    UrlStreamLoader* stream = session->player()->loading().loads().started().front();
    const std::vector<uint8_t> bytes = qvfbuild::readFileBytes(kFixtures + "/red6x4.png");
    // The whole stream reports at once, as a provider may, before the
    // content's first frame is shown.
    enterPlayer(*session->player(), [&] {
        loader->urlStreamOpened(*stream);
        loader->urlStreamSizeKnown(*stream, int32_t(bytes.size()));
        loader->urlStreamData(*stream, bytes.data(), int32_t(bytes.size()));
        loader->urlStreamFinished(*stream);
    });
    EXPECT_EQ(takeText(traces), "open\nprogress 0/75\nprogress 75/75\n");
    EXPECT_EQ(loader->loadState(), qvmplus::LoaderObject::kDataComplete);
    EXPECT_FALSE(loader->hasUrlStream());
    // The first frame makes the content ready: "init", then "complete".
    playUntil("complete");
    EXPECT_EQ(seen, "init image/png 6x4\ncomplete 75/75\n");
    EXPECT_EQ(loader->loadState(), qvmplus::LoaderObject::kIdle);
}

// A URL request for a window reaches the platform's opener in the frame
// tick, which qlplay shows on standard error.
TEST_F(LoaderUrlTest, ANavigationIsShownOnStandardError) {
    const std::string page = fileUrl((dir / "page.html").string());
    enterPlayer(*session->player(), [&] {
        auto* request = new URLRequest(session->player(), page);
        request->securityContext = session->file()->securityContext();
        request->target = "_blank";
        request->allowsFunctionUrls = 1; // a user's click
        EXPECT_EQ(session->player()->urlRequests().queueUrlRequest(request), 1);
    });
    EXPECT_EQ(takeText(errors), "");
    ASSERT_TRUE(session->playFrame());
    EXPECT_EQ(takeText(errors), "navigate: " + page + " _blank\n");
    ASSERT_EQ(session->player()->navigations().size(), 1u);
    EXPECT_EQ(session->player()->navigations()[0].target, "_blank");
}

TEST_F(LoaderUrlTest, AMissingFileEndsInIoError2035) {
    start(fileUrl((dir / "missing.qvf").string()));
    playUntil("ioError");
    EXPECT_EQ(seen, "ioError 2035 " + fileUrl((dir / "missing.qvf").string()) + "\n");
    EXPECT_FALSE(loader->hasUrlStream());
    EXPECT_EQ(loader->loadState(), qvmplus::LoaderObject::kIdle);
}

TEST_F(LoaderUrlTest, AFailedStreamWithAStatusSendsHttpStatusFirst) {
    const std::string url = fileUrl(kFixtures + "/loaded_file.qvf");
    ASSERT_TRUE(start(url));
    ASSERT_EQ(session->player()->loading().loads().started().size(), 1u);
    UrlStreamLoader* stream = session->player()->loading().loads().started().front();
    // As a network stream reports a refused request, before it opened.
    enterPlayer(*session->player(), [&] { loader->urlStreamFailed(*stream, 404); });
    EXPECT_EQ(takeText(traces), "httpStatus 404 " + url + " []\nioError 2035 " + url + "\n");
    EXPECT_TRUE(session->player()->loading().loads().started().empty());
    EXPECT_FALSE(loader->hasUrlStream());
    // What the cancelled stream had read arrives nowhere.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(session->playFrame());
    EXPECT_EQ(takeText(traces), "");
}

TEST_F(LoaderUrlTest, AStreamOfUnknownLengthThatFailsAfterItsDataBeganEndsIn2036) {
    const std::string url = fileUrl(kFixtures + "/red6x4.png");
    ASSERT_TRUE(start(url));
    ASSERT_EQ(session->player()->loading().loads().started().size(), 1u);
    UrlStreamLoader* stream = session->player()->loading().loads().started().front();
    const std::vector<uint8_t> bytes = qvfbuild::readFileBytes(kFixtures + "/red6x4.png");
    enterPlayer(*session->player(), [&] {
        loader->urlStreamOpened(*stream);
        loader->urlStreamSizeKnown(*stream, -1);
        loader->urlStreamData(*stream, bytes.data(), 10);
        loader->urlStreamFailed(*stream, 0);
    });
    EXPECT_EQ(takeText(traces), "open\nprogress 0/0\nprogress 10/0\nioError 2036 " + url + "\n");
    EXPECT_FALSE(loader->hasUrlStream());
}

TEST_F(LoaderUrlTest, CodeNamingNoCompiledBlockIsRefusedAndRunsNothing) {
    // A bytecode tag whose 24-byte reference names no block of this
    // executable, and a root class that would trace if it ran.
    const std::string manifest =
        R"({"version": 13, "frameSize": [0, 2000, 0, 1000], "frameRate": 24, "tags": [
        {"type": "fileAttributes", "ql3": true},
        {"type": "bytecode", "code": 82, "flags": 0, "name": "stranger",
         "hex": "0000000000000000517f3a2b1c0d9e8f7a6b5c4d3e2f1a0b"},
        {"type": "symbolClass", "symbols": [{"id": 0, "name": "Stranger"}]},
        {"type": "showFrame"}]})";
    const std::filesystem::path stranger = dir / "stranger.qvf";
    {
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(manifest, dir);
        std::ofstream out(stranger, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    takeText(errors);
    ASSERT_TRUE(start(fileUrl(stranger.string())));
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(session->playFrame());
        seen += takeText(traces);
    }
    // Its bytes arrive, its block is reported and nothing of it runs: the
    // verify error stops the queued actions, so no root is built and the
    // load never reaches "init".
    EXPECT_EQ(seen, "open\nprogress 0/83\nprogress 83/83\n");
    EXPECT_EQ(seen.find("Stranger"), std::string::npos) << seen;
    EXPECT_EQ(takeText(errors).rfind("VerifyError: Error #1107\n", 0), 0u);
    EXPECT_GE(session->errorReports(), 1);
}

// A provider of the network that reports a redirected response with its
// headers before the data.
class RespondingProvider : public UrlStreamProvider {
public:
    bool start(UrlStreamLoader& stream) override {
        stream.postResponse(200, "http://b.example.com/final.png",
                            "Content-Type: image/png\r\nX-Served:  yes ");
        stream.postOpened();
        stream.postSizeKnown(int32_t(bytes.size()));
        stream.postData(bytes.data(), int32_t(bytes.size()));
        stream.postFinished();
        return true;
    }
    std::vector<uint8_t> bytes;
};

TEST_F(LoaderUrlTest, HttpStatusCarriesTheResponseUrlAndHeaders) {
    RespondingProvider provider;
    provider.bytes = qvfbuild::readFileBytes(kFixtures + "/red6x4.png");
    session->player()->loading().loads().setProvider(&provider);
    ASSERT_TRUE(start("http://b.example.com/start.png"));
    playUntil("complete");
    session->player()->loading().loads().setProvider(nullptr);
    EXPECT_EQ(seen, "open\n"
                    "progress 0/75\n"
                    "progress 75/75\n"
                    "init image/png 6x4\n"
                    "httpStatus 200 http://b.example.com/final.png [Content-Type=image/png, X-Served=yes]\n"
                    "complete 75/75\n");
    EXPECT_EQ(loader->responseUrl(), "http://b.example.com/final.png");
}

TEST_F(LoaderUrlTest, LocalContentAskingForAPolicyFileIsGrantedAtOnce) {
    HeldPolicyChecks policies;
    session->player()->urlChecks().setPolicyFileProvider(&policies);
    loadFromContent(fileUrl(kFixtures + "/red6x4.png"), true);
    EXPECT_TRUE(policies.held.empty());
    EXPECT_EQ(loader->policyCheck(), qvmplus::LoaderObject::kPolicyGranted);
    playUntil("complete");
    EXPECT_EQ(seen.rfind("open\n", 0), 0u) << seen;
}

// "onLoad" decoding: the image is ready but held back, its content null,
// until the decode the player runs from its message queue; then "init"
// and "complete" come together. A new load drops a held decode.
TEST_F(LoaderUrlTest, OnLoadDecodingHoldsTheImageBackUntilItIsDecoded) {
    loadFromContent(fileUrl(kFixtures + "/red6x4.png"), false, false, false, "onLoad");
    playUntilHeld();
    ASSERT_EQ(loader->loadState(), qvmplus::LoaderObject::kHeldForDecode);
    EXPECT_TRUE(loader->hasDecodeJob());
    EXPECT_EQ(seen, "open\nprogress 0/75\nprogress 75/75\n");
    EXPECT_EQ(loader->currentContent(), nullptr);
    enterPlayer(*session->player(), [&] { EXPECT_EQ(loader->get_numChildren(), 0); });
    playUntil("complete");
    EXPECT_EQ(seen, "open\nprogress 0/75\nprogress 75/75\ninit image/png 6x4\ncomplete 75/75\n");
    EXPECT_FALSE(loader->hasDecodeJob());
    EXPECT_NE(loader->currentContent(), nullptr);

    // Held again, then replaced: the dropped decode shows nothing.
    seen.clear();
    loadFromContent(fileUrl(kFixtures + "/tile3x2.png"), false, false, false, "onLoad");
    playUntilHeld();
    ASSERT_EQ(loader->loadState(), qvmplus::LoaderObject::kHeldForDecode);
    loadFromContent(fileUrl(kFixtures + "/red6x4.png"), false);
    EXPECT_FALSE(loader->hasDecodeJob());
    seen.clear();
    playUntil("complete");
    EXPECT_EQ(seen.find("3x2"), std::string::npos) << seen;
    EXPECT_NE(seen.find("init image/png 6x4\ncomplete"), std::string::npos) << seen;
}

TEST_F(LoaderUrlTest, AnEncodedDotDotSegmentIsRefusedAndNothingIsRead) {
    // dir/sub/%2e%2e/red6x4.png names a file that exists.
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::copy_file(kFixtures + "/red6x4.png", dir / "red6x4.png");
    for (const char* dots : {"%2e%2e", "%2E.", ".%2e", ".."}) {
        SCOPED_TRACE(dots);
        const std::string url = fileUrl((dir / "sub").string()) + "/" + dots + "/red6x4.png";
        seen.clear();
        loadFromContent(url, false);
        playUntil("ioError");
        EXPECT_EQ(seen,
                  "URL event 0: " + url + " requested by " + fileUrl(path) + "\nioError 2035 " + url + "\n");
    }
    // The same file by a plain path still loads.
    seen.clear();
    loadFromContent(fileUrl((dir / "red6x4.png").string()), false);
    playUntil("complete");
    EXPECT_NE(seen.find("init image/png 6x4\ncomplete"), std::string::npos) << seen;
}

TEST_F(RemoteLoaderUrlTest, RemoteContentReadsNoLocalFile) {
    // Refused when asked: no stream starts, nothing is traced or read.
    for (const std::string& url :
         {fileUrl(kFixtures + "/red6x4.png"), fileUrl(kFixtures + "/sub/%2e%2e/red6x4.png")}) {
        SCOPED_TRACE(url);
        bool threw = false;
        loadFromContent(url, false, false, false, nullptr, &threw);
        EXPECT_TRUE(threw);
        EXPECT_TRUE(session->player()->loading().loads().started().empty());
        EXPECT_FALSE(loader->hasUrlStream());
        seen.clear();
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(session->playFrame());
            seen += takeText(traces);
        }
        EXPECT_EQ(seen, "");
        EXPECT_EQ(loader->loadState(), qvmplus::LoaderObject::kIdle);
    }
    // Its loads of its own site still go out.
    loadFromContent("http://a.example.com/pic.png", false);
    playUntil("ioError");
    EXPECT_EQ(seen, "ioError 2035 http://a.example.com/pic.png\n");
}

TEST_F(RemoteLoaderUrlTest, APolicyCheckHoldsTheStreamUntilItIsAnswered) {
    for (const int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        HeldPolicyChecks policies;
        session->player()->urlChecks().setPolicyFileProvider(&policies);
        seen.clear();
        loadFromContent("http://b.example.com/pic.png", true);
        ASSERT_EQ(policies.held.size(), 1u);
        EXPECT_EQ(policies.urls[0], "http://b.example.com/pic.png");
        EXPECT_EQ(loader->policyCheck(), qvmplus::LoaderObject::kPolicyPending);
        EXPECT_TRUE(session->player()->loading().loads().started().empty());
        ASSERT_TRUE(session->playFrame());
        EXPECT_EQ(takeText(traces), "");
        enterPlayer(*session->player(), [&] { policies.answer(answer); });
        EXPECT_EQ(loader->policyCheck(),
                  answer ? qvmplus::LoaderObject::kPolicyGranted : qvmplus::LoaderObject::kPolicyRefused);
        // Either way the stream starts; the local files cannot serve http.
        playUntil("ioError");
        EXPECT_EQ(seen, "ioError 2035 http://b.example.com/pic.png\n");
        session->player()->urlChecks().setPolicyFileProvider(nullptr);
    }
}

// A load that asked for no policy file fetches none: its stream starts at
// once and its bytes are readable as the policy files already read say.
TEST_F(RemoteLoaderUrlTest, WithoutCheckPolicyFileTheKnownVerdictDecides) {
    struct Case {
        const char* url;
        int known;
        int32_t policy;
    };
    const Case cases[] = {
        {"http://b.example.com/pic.png", -1, qvmplus::LoaderObject::kPolicyRefused},
        {"http://b.example.com/pic.png", 0, qvmplus::LoaderObject::kPolicyRefused},
        {"http://b.example.com/pic.png", 1, qvmplus::LoaderObject::kPolicyGranted},
        {"http://a.example.com/pic.png", -1, qvmplus::LoaderObject::kPolicyGranted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + std::to_string(c.known));
        HeldPolicyChecks policies;
        policies.known = c.known;
        session->player()->urlChecks().setPolicyFileProvider(&policies);
        seen.clear();
        loadFromContent(c.url, false);
        EXPECT_TRUE(policies.held.empty());
        EXPECT_EQ(loader->policyCheck(), c.policy);
        // The stream went out at once (the local files cannot serve http).
        playUntil("ioError");
        EXPECT_EQ(seen, "ioError 2035 " + std::string(c.url) + "\n");
        session->player()->urlChecks().setPolicyFileProvider(nullptr);
    }
}

TEST_F(RemoteLoaderUrlTest, APendingCheckOfAReplacedLoadIsForgotten) {
    HeldPolicyChecks policies;
    session->player()->urlChecks().setPolicyFileProvider(&policies);
    loadFromContent("http://b.example.com/first.png", true);
    ASSERT_EQ(policies.held.size(), 1u);
    loadFromContent("http://b.example.com/second.png", true);
    ASSERT_EQ(policies.held.size(), 2u);
    enterPlayer(*session->player(), [&] { SecurityCheckRequest::complete(policies.held[0], 1); });
    policies.held.erase(policies.held.begin());
    // The first check's answer reaches nobody: the second still waits.
    EXPECT_EQ(loader->policyCheck(), qvmplus::LoaderObject::kPolicyPending);
    EXPECT_TRUE(loader->hasPendingCheck());
    enterPlayer(*session->player(), [&] { policies.answer(1); });
    playUntil("ioError");
    EXPECT_EQ(seen, "ioError 2035 http://b.example.com/second.png\n");
}

TEST_F(RemoteLoaderUrlTest, RefusedRequestsThatAskMoreThanReadingNeverOpen) {
    struct Case {
        const char* url;
        bool header;
        bool upload;
        const char* trace;
    };
    const Case cases[] = {
        {"http://b.example.com/up", true, true, "securityError 2049 Error #2049\n"},
        {"file://server/share/pic.png", false, false, "securityError 2048 Error #2048\n"},
        {"http://b.example.com/pic.png", true, false, "securityError 2170 Error #2170\n"},
    };
    // No policy provider (the platform player's own is taken out): every
    // cross-domain check is refused at once.
    session->player()->urlChecks().setPolicyFileProvider(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        seen.clear();
        loadFromContent(c.url, false, c.header, c.upload);
        EXPECT_TRUE(session->player()->loading().loads().started().empty());
        EXPECT_FALSE(loader->hasUrlStream());
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(session->playFrame());
            seen += takeText(traces);
        }
        EXPECT_EQ(seen, c.trace);
        EXPECT_EQ(loader->loadState(), qvmplus::LoaderObject::kIdle);
    }
}

} // namespace
} // namespace player
