// A loader's URL loads, driven from C++ over the player's local file
// streams while the content's Main traces the load events: a second load
// closes the first stream and counts from zero; data that ends before the
// content's first frame still sends "init" before "complete"; a missing
// file ends in ioError 2035, a failed stream with an HTTP status sends
// "httpStatus" first; a content file whose code names no block
// compiled into the executable is reported and runs nothing; a request for
// a window shows its navigate line.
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
#include "player/core/PlayerQvmCore.h"
#include "player/core/URLRequest.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/SObject.h"
#include "qlplay_loader_block.h"
#include "tools/qlplay/host/ContentRunner.h"
#include "tools/qlplay/tests/CapturedText.h"
#include "tools/qvfbuild/Manifest.h"
#include "vm/core/QvmCore.h"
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
        ASSERT_TRUE(ContentRunner::writeContentFile(qvmplus::aot::qlplay_loader_block::blockReference, {},
                                                    path, error))
            << error;
        traces = std::tmpfile();
        errors = std::tmpfile();
        session = std::make_unique<ContentSession>(qvmplus::aot::qlplay_loader_block::blockInfo,
                                                   ContentRunOptions{}, traces, errors);
        ASSERT_TRUE(session->open(path, errors));
        ASSERT_TRUE(session->playFrame());
        session->player()->enterPlayer([&] {
            auto* main =
                static_cast<qvmplus::ScriptObject*>(session->rootTimeline()->node()->getScriptObject());
            ASSERT_NE(main, nullptr);
            qvmplus::Atom value = main->toplevel()->getPublicProperty(
                main->atom(), session->core()->internStaticLatin1("loader"));
            loader = dynamic_cast<qvmplus::LoaderObject*>(qvmplus::QvmCore::atomToScriptObject(value));
        });
        ASSERT_NE(loader, nullptr);
        takeText(traces);
    }
    void TearDown() override {
        loader = nullptr;
        session.reset();
        std::fclose(traces);
        std::fclose(errors);
        std::filesystem::remove_all(dir);
    }

    static std::string fileUrl(const std::string& file) { return "file://" + file; }

    bool start(const std::string& url) {
        bool started = false;
        session->player()->enterPlayer([&] { started = loader->startUrlLoad(url); });
        return started;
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
    std::string seen;
};

TEST_F(LoaderUrlTest, ASecondLoadClosesTheFirstStreamAndCountsFromZero) {
    ASSERT_TRUE(start(fileUrl(kFixtures + "/red6x4.png")));
    ASSERT_EQ(session->player()->loads().started().size(), 1u);
    UrlStreamLoader* first = session->player()->loads().started().front();
    ASSERT_TRUE(start(fileUrl(kFixtures + "/loaded_file.qvf")));
    // The first stream is cancelled and let go of; only the second runs.
    ASSERT_EQ(session->player()->loads().started().size(), 1u);
    EXPECT_NE(session->player()->loads().started().front(), first);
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
    ASSERT_EQ(session->player()->loads().started().size(), 1u);
    UrlStreamLoader* stream = session->player()->loads().started().front();
    const std::vector<uint8_t> bytes = qvfbuild::readFileBytes(kFixtures + "/red6x4.png");
    // The whole stream reports at once, as a provider may, before the
    // content's first frame is shown.
    session->player()->enterPlayer([&] {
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
    session->player()->enterPlayer([&] {
        auto* request = new URLRequest(session->player(), page);
        request->securityContext = session->file()->securityContext();
        request->target = "_blank";
        request->allowsFunctionUrls = 1; // a user's click
        EXPECT_EQ(session->player()->queueUrlRequest(request), 1);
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
    ASSERT_EQ(session->player()->loads().started().size(), 1u);
    UrlStreamLoader* stream = session->player()->loads().started().front();
    // As a network stream reports a refused request, before it opened.
    session->player()->enterPlayer([&] { loader->urlStreamFailed(*stream, 404); });
    EXPECT_EQ(takeText(traces), "httpStatus 404\nioError 2035 " + url + "\n");
    EXPECT_TRUE(session->player()->loads().started().empty());
    EXPECT_FALSE(loader->hasUrlStream());
    // What the cancelled stream had read arrives nowhere.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(session->playFrame());
    EXPECT_EQ(takeText(traces), "");
}

TEST_F(LoaderUrlTest, AStreamOfUnknownLengthThatFailsAfterItsDataBeganEndsIn2036) {
    const std::string url = fileUrl(kFixtures + "/red6x4.png");
    ASSERT_TRUE(start(url));
    ASSERT_EQ(session->player()->loads().started().size(), 1u);
    UrlStreamLoader* stream = session->player()->loads().started().front();
    const std::vector<uint8_t> bytes = qvfbuild::readFileBytes(kFixtures + "/red6x4.png");
    session->player()->enterPlayer([&] {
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

} // namespace
} // namespace player
