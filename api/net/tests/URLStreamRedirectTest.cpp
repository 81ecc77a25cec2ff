// A URL stream redirected to another site whose policy check the test
// answers: the redirect is reported at once (to a stream that listened for
// "httpResponseStatus" when its load began), and nothing of the new URL is
// announced or readable until the check allows it; then one "progress"
// for all that arrived and the completion, or, refused, "securityError"
// 2048 with nothing readable.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/net/URLStreamObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/ContentLoads.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/UrlStreamLoader.h"
#include "player/security/SecurityCheckRequest.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// Holds the policy checks until the test answers them.
struct HeldChecks : PolicyFileProvider {
    ~HeldChecks() override { answer(0); }
    void checkPolicy(SecurityCheckRequest* check, const std::string&) override { held.push_back(check); }
    int verdictNow(SecurityCheckRequest*, const std::string&) override { return -1; }
    void answer(int result) {
        std::vector<SecurityCheckRequest*> checks;
        checks.swap(held);
        for (SecurityCheckRequest* check : checks) SecurityCheckRequest::complete(check, result);
    }
    std::vector<SecurityCheckRequest*> held;
};

// The platform followed a redirect to `to` at once: the new URL's
// response, its eight bytes in two pieces and the end.
struct FollowedRedirect : UrlStreamProvider {
    bool start(UrlStreamLoader& loader) override {
        const uint8_t block[4] = {1, 2, 3, 4};
        loader.postFinalUrl(to, 302);
        loader.postResponse(200, to, "Content-Length: 8\r\n");
        loader.postOpened();
        loader.postSizeKnown(8);
        loader.postData(block, 4);
        loader.postData(block, 4);
        loader.postFinished();
        return true;
    }
    std::string to = "http://other.example.net/moved.bin";
};

class URLStreamRedirectTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        player()->urlChecks().setPolicyFileProvider(&checks);
        player()->loading().loads().setProvider(&network);
    }
    void TearDown() override {
        inCore([&] { pins.clear(); });
        checks.answer(0);
        player()->loading().loads().setProvider(nullptr);
        player()->urlChecks().setPolicyFileProvider(nullptr);
        SystemApiTest::TearDown();
    }
    // A stream of remote content, its events noted, loading url.
    void load(const char* url) {
        inContent("http://r.example.com/m.qvf", [&] {
            qvmplus::ClassClosure* streams = toplevel->playerClassNamed("vantel.net:URLStream");
            qvmplus::ClassClosure* requests = toplevel->playerClassNamed("vantel.net:URLRequest");
            qvmplus::ClassClosure* recorders = contentClass(toplevel, "EventRecorder");
            ASSERT_TRUE(streams && requests && recorders);
            Atom none[1] = {qvmplus::nullObjectAtom};
            stream = dynamic_cast<qvmplus::URLStreamObject*>(
                core->atomToScriptObject(streams->construct(0, none)));
            ASSERT_NE(stream, nullptr);
            Atom recorderArgs[2] = {qvmplus::nullObjectAtom, stream->atom()};
            recorder = core->atomToScriptObject(recorders->construct(1, recorderArgs));
            // The stream lets go of itself once its load ended; the test
            // still reads it.
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(stream));
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(recorder));
            Atom requestArgs[2] = {qvmplus::nullObjectAtom, str(url)->atom()};
            stream->load(core->atomToScriptObject(requests->construct(1, requestArgs)));
        });
    }
    void pump() {
        for (int i = 0; i < 3; ++i) platform->timerFired(100000);
    }
    std::string events() {
        std::string out;
        inCore([&] {
            Atom text = toplevel->getPublicProperty(recorder->atom(), str("text"));
            Atom argv[1] = {recorder->atom()};
            out = utf8(core->atomToString(core->atomToScriptObject(text)->call(0, argv)));
        });
        return out;
    }
    uint32_t available() {
        uint32_t n = 0;
        inCore([&] { n = stream->get_bytesAvailable(); });
        return n;
    }

    HeldChecks checks;
    FollowedRedirect network;
    qvmplus::URLStreamObject* stream = nullptr;
    qvmplus::ScriptObject* recorder = nullptr;
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

TEST_F(URLStreamRedirectTest, TheNewSiteIsHeldUntilItsCheckAnswers) {
    // Refused: nothing of the new site shows, not even its status (the
    // redirect's stays).
    load("http://r.example.com/a.bin");
    pump();
    EXPECT_EQ(events(), "httpStatus 302");
    EXPECT_EQ(available(), 0u);
    ASSERT_FALSE(checks.held.empty());
    inCore([&] { checks.answer(0); });
    pump();
    EXPECT_EQ(events(), "httpStatus 302, httpStatus 302, securityError 2048");
    EXPECT_EQ(available(), 0u);

    // Allowed: what arrived meanwhile is announced once, whole, then the end.
    load("http://r.example.com/a.bin");
    pump();
    EXPECT_EQ(events(), "httpStatus 302");
    EXPECT_EQ(available(), 0u);
    ASSERT_FALSE(checks.held.empty());
    inCore([&] { checks.answer(1); });
    pump();
    EXPECT_EQ(events(),
              "httpStatus 302, httpResponseStatus 200, open, progress 8/8, httpStatus 200, complete");
    EXPECT_EQ(available(), 8u);
}

} // namespace
} // namespace player::testing
