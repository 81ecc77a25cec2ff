// The legacy XML socket through the class-400 row of the dispatch table (no
// legacy bytecode runs here, so the calls come from C++), against a Python
// echo peer on loopback. Its checks are socket policy checks: the cases run
// in a network namespace with a policy server of their own on port 843.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerSocket.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/policy/tests/SocketTestSupport.h"
#include "player/net/sockets/XmlSocket.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

// What the object's methods heard, in order.
std::vector<std::string> gHeard;
void heardConnect(LegacyPlayer& player, LegacyNativeCall& call) {
    gHeard.push_back("onConnect " + player.atomToText(call.argument(0)));
}
void heardData(LegacyPlayer& player, LegacyNativeCall& call) {
    gHeard.push_back("onData " + player.atomToText(call.argument(0)));
}
void heardClose(LegacyPlayer&, LegacyNativeCall&) {
    gHeard.push_back("onClose");
}

class XmlSockets : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gHeard.clear();
    }
    void TearDown() override {
        if (object) inPlayer([&] { ScriptAtom::release(ScriptAtom::fromObjectPointer(object)); });
        object = nullptr;
        CorePlayerTest::TearDown();
    }
    template <class Body>
    void inPlayer(Body&& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] { body(); }));
    }
    XmlSocket* sockets() { return XmlSocket::of(player()); }
    // A legacy object of content at contentUrl whose methods record what
    // they hear.
    void makeObject(const std::string& contentUrl = "http://127.0.0.1/main.qvf") {
        inPlayer([&] {
            SecurityContext* context =
                player()->settings().securityContexts()->contextForUrlOrCreate(UrlResolution(contentUrl), 10);
            object = player()->legacy().createScriptObject(4);
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
            object->setSecurityContext(context);
            const std::pair<const char*, NativeBlock::NativeFunction> methods[] = {
                {"onConnect", heardConnect}, {"onData", heardData}, {"onClose", heardClose}};
            for (const auto& [name, function] : methods) {
                ScriptObject* native = player()->legacy().createScriptObject(4);
                native->setNativeFunction(function);
                object->setVariable(player()->legacy().nameToAtom(name),
                                    ScriptAtom::fromObjectPointer(native));
            }
        });
    }
    // A call of method (0 connect, 1 send, 2 close) of class 400.
    ScriptAtom call(uint32_t method, std::vector<ScriptAtom> arguments) {
        ScriptAtom result;
        inPlayer([&] {
            ScriptAtom function;
            makeLegacyNative(player()->legacy(), XmlSocket::kClassId, method, false, &function);
            LegacyNativeCall c;
            c.thisAtom = ScriptAtom::fromObjectPointer(object);
            c.arguments = arguments.data();
            c.argumentCount = int32_t(arguments.size());
            EXPECT_TRUE(player()->legacy().callNative(function.asObject(), c));
            ScriptAtom::release(&function);
            result = c.result;
        });
        return result;
    }
    ScriptAtom text(const char* value) {
        ScriptAtom atom;
        inPlayer([&] {
            atom = ScriptAtom::fromCString(value, &player()->legacy(), player()->rootContentVersion());
        });
        return atom;
    }
    // The frame's network work: the player's sockets, then the managers.
    void frame() {
        pollPlayerSockets(player()->async().asyncManager(), &player()->async());
        ASSERT_TRUE(platform->timerFired());
    }
    void framesUntil(size_t heard) {
        for (int i = 0; i < 5000 && gHeard.size() < heard; ++i) {
            frame();
            usleep(1000);
        }
        ASSERT_GE(gHeard.size(), heard);
    }
    std::string resultText(ScriptAtom result) {
        std::string out;
        inPlayer([&] { out = player()->legacy().atomToText(result); });
        return out;
    }
    // The echo peer, with its port.
    void startPeer() {
        peer = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            nimbra::test::python3(),
            std::string(NIMBRA_SOURCE_DIR) + "/player/net/policy/tests/xml_echo_peer.py"});
        port = peer->readLine();
        ASSERT_FALSE(port.empty());
    }

    ScriptObject* object = nullptr;
    std::unique_ptr<SpawnedPeer> peer;
    std::string port;
};

// A null host is the content's own host; the outcome, the messages both
// ways (send writes its texts and one zero byte; FF FE starts a UTF-16
// little-endian message), and close without "onClose".
TEST_F(XmlSockets, ConnectsSendsAndReceives) {
    IN_NETWORK_NAMESPACE();
    PolicyServer master(843, PolicyServer::Mode::kAnswer, policyGranting("*") + '\0');
    ASSERT_TRUE(master.bound());
    startPeer();
    makeObject();
    ScriptAtom number;
    inPlayer([&] { number = ScriptAtom::fromInt(std::stoi(port), player()->legacy().collector()); });
    EXPECT_EQ(resultText(call(0, {ScriptAtom::null(), number})), "true");
    framesUntil(1);
    EXPECT_EQ(gHeard[0], "onConnect true");
    ASSERT_EQ(master.requests().size(), 1u) << "the content's host is asked for its policy";
    ScriptAtom one, yes;
    inPlayer([&] {
        one = ScriptAtom::fromInt(1, player()->legacy().collector());
        yes = ScriptAtom::fromBool(true);
    });
    call(1, {text("a"), one, yes});
    framesUntil(2);
    EXPECT_EQ(gHeard[1], "onData bytes 61317472756500") << "a1true and a zero byte";
    call(1, {text("utf16")});
    framesUntil(3);
    EXPECT_EQ(gHeard[2], "onData \u4e2d\u6587\u0101");
    call(2, {});
    call(1, {text("after close")});
    for (int i = 0; i < 50; ++i) frame();
    EXPECT_EQ(gHeard.size(), 3u) << "close sends nothing more and calls no onClose";
}

// A message that never ends past the limit closes the connection:
// "onClose", no "onData".
TEST_F(XmlSockets, EndlessMessageClosesTheConnection) {
    IN_NETWORK_NAMESPACE();
    PolicyServer master(843, PolicyServer::Mode::kAnswer, policyGranting("*") + '\0');
    ASSERT_TRUE(master.bound());
    startPeer();
    makeObject();
    sockets()->setMessageLimit(64);
    ScriptAtom number;
    inPlayer([&] { number = ScriptAtom::fromInt(std::stoi(port), player()->legacy().collector()); });
    call(0, {text("127.0.0.1"), number});
    framesUntil(1);
    call(1, {text("flood")});
    framesUntil(2);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onConnect true", "onClose"}));
}

// A check the policy denies is told only at the deadline.
TEST_F(XmlSockets, DeniedCheckIsReportedAtTheDeadline) {
    IN_NETWORK_NAMESPACE();
    PolicyServer master(843, PolicyServer::Mode::kAnswer, policyGranting("9000") + '\0');
    ASSERT_TRUE(master.bound());
    makeObject("http://localhost/main.qvf");
    ScriptAtom number;
    inPlayer([&] {
        number = ScriptAtom::fromInt(9100, player()->legacy().collector());
        object->setNumberVariable("timeout", 1000);
    });
    EXPECT_EQ(resultText(call(0, {text("127.0.0.1"), number})), "true");
    for (int i = 0; i < 300 && master.requests().empty(); ++i) {
        frame();
        usleep(1000);
    }
    for (int i = 0; i < 300; ++i) {
        frame();
        usleep(1000);
    }
    EXPECT_TRUE(gHeard.empty()) << "the denial waits for the deadline";
    ASSERT_EQ(sockets()->timeouts().size(), 1u);
    EXPECT_TRUE(sockets()->timeouts().front().failed) << "the policy has denied it already";
    player()->advanceClock(1001);
    frame();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onConnect false"}));
}

// connect's answers without a connection, and the time-out's clamps.
TEST_F(XmlSockets, PortAndTimeoutLimits) {
    makeObject();
    ScriptAtom big;
    inPlayer([&] { big = ScriptAtom::fromInt(70000, player()->legacy().collector()); });
    EXPECT_EQ(resultText(call(0, {text("127.0.0.1"), big})), "false");
    EXPECT_TRUE(sockets()->timeouts().empty()) << "nothing to report";
    player()->advanceClock(700000);
    frame();
    EXPECT_TRUE(gHeard.empty());
    EXPECT_EQ(call(0, {text("127.0.0.1")}).isUndefined(), true) << "one argument: no result";

    struct {
        double given;
        int32_t used;
    } cases[] = {{100, 250}, {-1, 600000}, {600001, 600000}, {249.5, 250}, {30000, 30000}};
    for (const auto& c : cases) {
        inPlayer([&] { object->setNumberVariable("timeout", c.given); });
        int32_t used = 0;
        inPlayer([&] { used = sockets()->timeoutOf(object); });
        EXPECT_EQ(used, c.used) << c.given;
    }
    inPlayer([&] { object->deleteVariable(player()->legacy().nameToAtom("timeout")); });
    int32_t fallback = 0;
    inPlayer([&] { fallback = sockets()->timeoutOf(object); });
    EXPECT_EQ(fallback, 20000);
}

} // namespace
} // namespace player::testing
