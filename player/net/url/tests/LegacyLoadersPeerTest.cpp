// The legacy variable loader against the loopback HTTP peer, through the
// platform provider on the real clock: what a load, a send-and-load by POST
// with custom headers and one by GET put on the wire, as the peer's echo
// (method, target, header lines and body) shows it, and a load that fills
// its object and marks it loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/url/URLCache.h"
#include "player/core/ContentLoads.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/net/url/CocoaURLStreamProvider.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

using A = ScriptAtom;

// What the receivers' "onData" and "onLoad" heard, in order.
std::vector<std::string> gPeerHeard;

void heardNative(LegacyPlayer& player, LegacyNativeCall& call) {
    std::string line = call.function ? player.atomToText(call.function->functionName()) : "";
    for (int32_t i = 0; i < call.argumentCount; ++i) line += "|" + player.atomToText(call.argument(i));
    gPeerHeard.push_back(line);
}

class LegacyLoadersPeerTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gPeerHeard.clear();
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        peer = std::make_unique<SpawnedPeer>(
            std::vector<std::string>{::nimbra::test::python3(),
                                     std::string(NIMBRA_SOURCE_DIR) + "/player/net/url/tests/http_peer.py"});
        std::istringstream said(peer->readLine());
        said >> port;
        ASSERT_FALSE(port.empty()) << "the peer did not start";
        base = "http://127.0.0.1:" + port;
        hostfoundation::URLCache::shared().removeAll();
        player()->loading().loads().setProvider(&factory);
    }
    void TearDown() override {
        if (player()) {
            enterPlayer(*player(), [&] {
                for (ScriptObject* o : kept) ScriptAtom::release(A::fromObjectPointer(o));
                kept.clear();
            });
            player()->loading().loads().setProvider(nullptr);
        }
        peer.reset();
        CorePlayerTest::TearDown();
    }
    // The content of the peer's own origin.
    SecurityContext* site() {
        return player()->settings().securityContexts()->contextForUrl(UrlResolution(base + "/m.qvf"), 8,
                                                                      false, 1, nullptr, 0, nullptr, true);
    }
    ScriptObject* object() {
        ScriptObject* o = player()->legacy().createScriptObject(4);
        A::retain(A::fromObjectPointer(o));
        kept.push_back(o);
        o->setSecurityContext(site());
        return o;
    }
    void listen(ScriptObject* target, const char* name) {
        ScriptObject* f = player()->legacy().createScriptObject(4);
        RCScriptAtom held(A::fromObjectPointer(f));
        f->setNativeFunction(heardNative);
        f->setFunctionName(player()->legacy().nameToAtom(name));
        target->setVariable(player()->legacy().nameToAtom(name), held.get());
    }
    A text(const std::string& s) { return A::fromCString(s.c_str(), &player()->legacy(), 8); }
    std::string loader(uint32_t index, ScriptObject* self, std::vector<A> args) {
        A made = A::undefined();
        makeLegacyNative(player()->legacy(), 301, index, false, &made);
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(self, nullptr, A::undefined(), int32_t(args.size()), false,
                                              made.asObject(), 0, 0);
        RCScriptAtom result(stack.pop());
        A::release(&made);
        return player()->legacy().atomToText(result.get());
    }
    // Runs the request queue, then delivers the streams' reports until
    // count things were heard or the time is up.
    void pump(size_t count) {
        enterPlayer(*player(), [&] { player()->urlRequests().processUrlRequests(false); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gPeerHeard.size() < count && std::chrono::steady_clock::now() < end) {
            platform->timerFired(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    CocoaURLStreamFactory factory{nullptr};
    std::unique_ptr<SpawnedPeer> peer;
    std::string port, base;
    std::vector<ScriptObject*> kept;
};

TEST_F(LegacyLoadersPeerTest, RequestsOnTheWire) {
    ScriptObject* vars = nullptr;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        vars = object();
        vars->setStringVariable("x", "1");
        vars->setStringVariable("y", "a b");
        RCScriptAtom headers(A::newArray(&player()->legacy()));
        const char* pairs[] = {"X-Mine", "v1", "Referer", "http://elsewhere.example/"};
        for (int i = 0; i < 4; ++i) headers.get().asObject()->setElement(i, text(pairs[i]));
        vars->setVariable(player()->legacy().nameToAtom("_customHeaders"), headers.get(), kVarHidden);
        ScriptObject* posted = object();
        listen(posted, "onData");
        EXPECT_EQ(loader(2, vars, {text(base + "/echo"), A::fromObjectPointer(posted)}), "true");
    });
    pump(1);
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        ScriptObject* got = object();
        listen(got, "onData");
        EXPECT_EQ(loader(2, vars, {text(base + "/echo"), A::fromObjectPointer(got), text("get")}), "true");
    });
    pump(2);
    ASSERT_EQ(gPeerHeard.size(), 2u);
    const std::string& post = gPeerHeard[0];
    EXPECT_EQ(post.rfind("onData|POST /echo\n", 0), 0u) << post;
    EXPECT_NE(post.find("X-Mine: v1"), std::string::npos) << post;
    EXPECT_EQ(post.find("elsewhere.example"), std::string::npos) << "a denied header stays behind: " << post;
    EXPECT_NE(post.find("body:x=1&y=a%20b"), std::string::npos) << post;
    const std::string& get = gPeerHeard[1];
    EXPECT_EQ(get.rfind("onData|GET /echo?x=1&y=a%20b\n", 0), 0u) << get;
    EXPECT_EQ(get.substr(get.size() - 5), "body:") << "nothing in the body: " << get;
}

TEST_F(LegacyLoadersPeerTest, ALoadFillsItsObject) {
    ScriptObject* target = nullptr;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        target = object();
        listen(target, "onLoad");
        EXPECT_EQ(loader(0, target, {text(base + "/text")}), "true");
        EXPECT_EQ(player()->legacy().atomToText(target->findVariableNamed("loaded")->value), "false");
    });
    pump(1);
    EXPECT_EQ(gPeerHeard, std::vector<std::string>{"onLoad|true"});
    enterPlayer(*player(), [&] {
        EXPECT_EQ(player()->legacy().atomToText(target->findVariableNamed("loaded")->value), "true");
        EXPECT_NE(target->findVariableNamed("hello"), nullptr) << "the response's text decoded";
    });
}

} // namespace
} // namespace player::testing
