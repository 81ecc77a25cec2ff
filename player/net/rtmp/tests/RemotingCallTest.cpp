// Remoting over HTTP: the replies a gateway may send, handed to a batch as
// the player's loader hands them, and the posts of the player's request
// queue against a gateway of the test's own on loopback.
#include <chrono>
#include <sstream>
#include <thread>

#include "player/foundation/tests/SpawnedPeer.h"
#include "player/net/rtmp/RemotingCall.h"
#include "player/net/rtmp/tests/NetConnectionTestSupport.h"
#include "player/net/url/CocoaURLStreamProvider.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

using Values = std::vector<std::string>;

// A reply envelope: version, headers {name, must-understand, value}, bodies
// {target, value}.
struct Reply {
    uint16_t version = 0;
    std::vector<std::tuple<std::string, bool, std::vector<uint8_t>>> headers;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bodies;
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        qmf::u16(out, version);
        qmf::u16(out, uint32_t(headers.size()));
        for (const auto& [name, must, value] : headers) {
            qmf::name(out, name);
            out.push_back(must ? 1 : 0);
            qmf::u32(out, uint32_t(value.size()));
            out.insert(out.end(), value.begin(), value.end());
        }
        qmf::u16(out, uint32_t(bodies.size()));
        for (const auto& [target, value] : bodies) {
            qmf::name(out, target);
            qmf::name(out, "null");
            qmf::u32(out, uint32_t(value.size()));
            out.insert(out.end(), value.begin(), value.end());
        }
        return out;
    }
};

std::vector<uint8_t> stringValue(const std::string& s) {
    std::vector<uint8_t> out;
    qmf::str(out, s);
    return out;
}

// A strict array of strings: the arguments of a body's call.
std::vector<uint8_t> arrayValue(const std::vector<std::string>& items) {
    std::vector<uint8_t> out = {10};
    qmf::u32(out, uint32_t(items.size()));
    for (const std::string& item : items) qmf::str(out, item);
    return out;
}

std::vector<uint8_t> statusValue(const char* level) {
    std::vector<uint8_t> out;
    qmf::object(out, {{"level", level}, {"code", "Gateway.Said"}});
    return out;
}

class RemotingTest : public NetConnectionTest {
protected:
    // A remoting connection of file content with two responders: id 1 with
    // "onResult" and "onStatus", id 2 with neither.
    NetConnection* connect(ScriptObject* object, const char* uri = "http://127.0.0.1:9/gateway") {
        EXPECT_EQ(method(object, NetConnection::kConnect, {text(uri)}), ScriptAtom::fromBool(true));
        NetConnection* c = coreOf(object);
        EXPECT_NE(nullptr, c);
        return c;
    }
    ScriptObject* responder(bool withHandlers) {
        ScriptObject* r = player()->legacy().createScriptObject(4);
        held.push_back(r);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(r));
        if (withHandlers) {
            r->setVariable(player()->legacy().nameToAtom("onResult"),
                           ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
            r->setVariable(player()->legacy().nameToAtom("onStatus"),
                           ScriptAtom::fromObjectPointer(function(objectRecorder)), 0);
        }
        return r;
    }
    SecurityContext* content() { return contextFor("file:///content/a.qvf", kSandboxLocalTrusted); }
};

TEST_F(RemotingTest, ReplyBodiesReachTheirResponders) {
    inPlayer([&] {
        SecurityContext* context = content();
        recordSystemStatus(context);
        ScriptObject* object = connectionObject(context);
        NetConnection* c = connect(object);
        method(object, NetConnection::kCall, {text("a"), ScriptAtom::fromObjectPointer(responder(true))});
        method(object, NetConnection::kCall, {text("b"), ScriptAtom::fromObjectPointer(responder(false))});
        ASSERT_EQ(c->responders().size(), 2u);
        RemotingCall* batch = c->remotingCalls();

        Reply reply;
        reply.bodies = {{"/1/onResult", stringValue("one")}, {"/2/onStatus", statusValue("error")}};
        EXPECT_TRUE(batch->processResponse(reply.bytes().data(), int32_t(reply.bytes().size())));
        // The second responder has no "onStatus": the connection's takes it.
        EXPECT_EQ(heard(), (Values{"call one", "object Gateway.Said error"}));
        EXPECT_EQ(c->responders().size(), 0u);

        // Without the connection's handler, "System" hears it.
        heard().clear();
        object->deleteVariable(player()->legacy().nameToAtom("onStatus"));
        method(object, NetConnection::kCall, {text("c"), ScriptAtom::fromObjectPointer(responder(false))});
        reply.bodies = {{"/3/onStatus", statusValue("error")}, {"/3/onStatus", statusValue("status")}};
        batch->processResponse(reply.bytes().data(), int32_t(reply.bytes().size()));
        EXPECT_EQ(heard(), (Values{"system Gateway.Said error"}));
        releaseHeld();
    });
}

TEST_F(RemotingTest, BadRepliesReportTheirErrors) {
    inPlayer([&] {
        SecurityContext* context = content();
        ScriptObject* object = connectionObject(context);
        object->setVariable(player()->legacy().nameToAtom("known"),
                            ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        NetConnection* c = connect(object);
        RemotingCall* batch = c->remotingCalls();
        struct Case {
            const char* name;
            Reply reply;
            size_t cut;
            Values expected;
        };
        Reply version3;
        version3.version = 3;
        version3.bodies = {{"known", stringValue("x")}};
        Reply mustUnderstand;
        mustUnderstand.headers = {{"Credentials", true, stringValue("k")}};
        mustUnderstand.bodies = {{"known", stringValue("x")}};
        Reply optional;
        optional.headers = {{"Credentials", false, stringValue("k")}, {"known", true, stringValue("h")}};
        optional.bodies = {{"known", stringValue("x")}};
        Reply cut;
        cut.bodies = {{"known", arrayValue({"first", "more"})}, {"known", stringValue("second value")}};
        std::vector<std::string> elements;
        std::string allOfThem = "call";
        for (int i = 0; i < 70; ++i) {
            elements.push_back("e" + std::to_string(i));
            allOfThem += " e" + std::to_string(i);
        }
        Reply wide;
        wide.bodies = {{"known", arrayValue(elements)}};
        // An associative array whose one key is a high index.
        std::vector<uint8_t> sparse = {8, 0, 0, 0, 1};
        qmf::name(sparse, "100000");
        qmf::str(sparse, "x");
        sparse.insert(sparse.end(), {0, 0, 9});
        Reply tooWide;
        tooWide.bodies = {{"known", sparse}, {"known", stringValue("after")}};
        const Case cases[] = {
            {"version", version3, 0, {"object NetConnection.Call.BadVersion error  "}},
            {"must understand",
             mustUnderstand,
             0,
             {"object Client.Header.MustUnderstand error Credentials "}},
            // A body's value that is no array gives no arguments.
            {"optional header", optional, 0, {"call h", "call"}},
            {"cut body", cut, 4, {"call first more", "object Client.Data.UnderFlow error  "}},
            // More elements than a command message may carry all arrive.
            {"wide array", wide, 0, {allOfThem}},
            // One no call could take is refused; the next body still goes.
            {"sparse array", tooWide, 0, {"call"}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            heard().clear();
            std::vector<uint8_t> bytes = k.reply.bytes();
            bytes.resize(bytes.size() - k.cut);
            batch->processResponse(bytes.data(), int32_t(bytes.size()));
            EXPECT_EQ(heard(), k.expected);
        }
        releaseHeld();
    });
}

TEST_F(RemotingTest, AFailedPostAndACloseReportToTheConnection) {
    inPlayer([&] {
        SecurityContext* context = content();
        ScriptObject* object = connectionObject(context);
        NetConnection* c = connect(object);
        c->remotingCalls()->callFailed(500);
        EXPECT_EQ(
            heard(),
            (Values{"object NetConnection.Call.Failed error HTTP: Status 500 http://127.0.0.1:9/gateway"}));
        heard().clear();
        method(object, NetConnection::kCall, {text("m")});
        player()->services().tickAll(); // the batch goes, a fresh one takes its place
        size_t batches = 0;
        for (RemotingCall* b = c->remotingCalls(); b; b = b->next) ++batches;
        EXPECT_EQ(batches, 2u);
        method(object, NetConnection::kClose);
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Closed status", "object  status  ",
                                   "object  status  "}));
        // Calls after the close go nowhere.
        method(object, NetConnection::kCall, {text("late")});
        for (RemotingCall* b = c->remotingCalls(); b; b = b->next) EXPECT_EQ(b->bodyCount(), 0);
        releaseHeld();
    });
}

// ---- Against a gateway on loopback

class GatewayTest : public RemotingTest {
protected:
    void SetUp() override {
        RemotingTest::SetUp();
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        peer = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            ::nimbra::test::python3(),
            std::string(NIMBRA_SOURCE_DIR) + "/player/net/rtmp/tests/remoting_gateway.py"});
        port = peer->readLine();
        ASSERT_FALSE(port.empty()) << "the gateway did not start";
        factory = std::make_unique<CocoaURLStreamFactory>(&player()->loading().loads().localProvider());
        player()->loading().loads().setProvider(factory.get());
    }
    void TearDown() override {
        inPlayer([&] { releaseHeld(); });
        peer.reset();
        RemotingTest::TearDown();
        factory.reset();
    }
    // Frames until done() or the time is up.
    void run(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            inPlayer([&] {
                player()->services().tickAll();
                player()->urlRequests().processUrlRequests(false);
            });
            platform->timerFired(1);
            if (done()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::unique_ptr<SpawnedPeer> peer;
    std::unique_ptr<CocoaURLStreamFactory> factory;
    std::string port;
};

TEST_F(GatewayTest, TheCallsOfAFrameGoAsOnePost) {
    ScriptObject* object = nullptr;
    NetConnection* c = nullptr;
    inPlayer([&] {
        object = connectionObject(content());
        c = connect(object, ("http://127.0.0.1:" + port + "/gateway").c_str());
        method(object, NetConnection::kAddHeader,
               {text("Credentials"), ScriptAtom::fromBool(false), text("k")});
        for (const char* name : {"first", "second", "third"})
            method(object, NetConnection::kCall,
                   {text(name), ScriptAtom::fromObjectPointer(responder(true)), text("x")});
    });
    run([&] { return heard().size() >= 3; });
    EXPECT_EQ(heard(), (Values{"call ok:first", "call ok:second", "call ok:third"}));
    EXPECT_EQ(peer->readLine(), "POST /gateway type=application/x-qmf version=0 headers=Credentials bodies=3 "
                                "first:/1 second:/2 third:/3");
    inPlayer([&] {
        EXPECT_EQ(c->responders().size(), 0u);
        heard().clear();
        method(object, NetConnection::kCall,
               {text("fourth"), ScriptAtom::fromObjectPointer(responder(true))});
    });
    run([&] { return !heard().empty(); });
    EXPECT_EQ(heard(), (Values{"call ok:fourth"}));
    EXPECT_EQ(peer->readLine(),
              "POST /gateway type=application/x-qmf version=0 headers=Credentials bodies=1 fourth:/4");
}

TEST_F(GatewayTest, AnHttpErrorFailsTheCall) {
    inPlayer([&] {
        ScriptObject* object = connectionObject(content());
        connect(object, ("http://127.0.0.1:" + port + "/fail").c_str());
        method(object, NetConnection::kCall, {text("m"), ScriptAtom::null()});
    });
    run([&] { return !heard().empty(); });
    EXPECT_EQ(heard(), (Values{"object NetConnection.Call.Failed error HTTP: Status 500 http://127.0.0.1:" +
                               port + "/fail"}));
}

} // namespace
} // namespace player::testing
