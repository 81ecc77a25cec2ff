// The core connection through the legacy class's native row: connect of
// each kind, calls, status, and the commands of a server handled by the
// tick's command step.
#include "player/net/rtmp/tests/NetConnectionTestSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "player/core/PlayerEntry.h"
#include "player/foundation/RecordStream.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/ProxyDiscovery.h"
#include "player/net/rtmp/RemotingCall.h"
#include "player/net/rtmp/tests/RtmpPeerSupport.h"

namespace player::testing {
namespace {

using Values = std::vector<std::string>;

TEST(NetUrl, ShortNetworkUrisAreRewrittenAgainstTheContent) {
    struct Case {
        const char* uri;
        const char* base;
        const char* expected; // null: refused
    };
    const Case cases[] = {
        {"rtmp:/app", "file:///content/a.qvf", "rtmp://localhost/app"},
        {"rtmp:/app/inst", "http://h/x.qvf", "rtmp://h/app/inst"},
        {"rtmp::1936/app", "http://h/x.qvf", "rtmp://h:1936/app"},
        {"RTMPT:/app", "http://h/x.qvf", "RTMPT://h/app"},
        {"rtmp://other/app", "http://h/x.qvf", "rtmp://other/app"},
        {"rtmp:app", "http://h/x.qvf", nullptr},
        {"rtmp:", "http://h/x.qvf", nullptr},
        {"http:gateway", "http://h/dir/x.qvf", "http://h/dir/gateway"},
        {"http:gateway", "file:///content/a.qvf", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.uri);
        UrlResolution u;
        u.setWithBase(k.uri, nullptr, true);
        const bool made = UrlResolution::parseNetUrl(u, UrlResolution(k.base));
        EXPECT_EQ(made, k.expected != nullptr);
        if (k.expected && made) {
            EXPECT_TRUE(equalsIgnoringAsciiCase(u.url(), k.expected)) << u.url();
        }
    }
}

TEST_F(NetConnectionTest, ANullConnectSucceedsAtOnceAndItsCallsSendNothing) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        EXPECT_EQ(method(object, NetConnection::kConnect, {ScriptAtom::null()}), ScriptAtom::fromBool(true));
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Success status"}));
        ScriptVariable* connected = object->findVariableNamed("isConnected");
        ASSERT_NE(nullptr, connected);
        EXPECT_EQ(connected->value.unboxed(), ScriptAtom::fromBool(true));
        NetConnection* c = coreOf(object);
        ASSERT_NE(nullptr, c);
        EXPECT_TRUE(c->nullConnection());
        method(object, NetConnection::kCall, {text("m"), ScriptAtom::null(), text("x")});
        EXPECT_TRUE(sent(c).empty());
        EXPECT_EQ(nullptr, c->remotingCalls());
        releaseHeld();
    });
}

// A value the codec refuses goes as undefined and the message keeps its
// shape; a buffer that refused a write leaves the message short, and no
// undefined is put in the value's place to make it look whole.
TEST_F(NetConnectionTest, AMessageWhoseBufferRefusedAWriteIsNotMadeWhole) {
    inPlayer([&] {
        Qmf0Stream writer(&player()->legacy(), 0);
        EXPECT_TRUE(netsupport::writeValue(writer, text("a")));
        const int32_t whole = writer.size();
        const uint8_t byte = 0;
        writer.stream().writeBytes(&byte, size_t(RecordStream::kMaxLength) + 1);
        EXPECT_FALSE(netsupport::writeValue(writer, text("b")));
        EXPECT_EQ(whole, writer.size());
        EXPECT_TRUE(writer.overflow());
    });
}

TEST_F(NetConnectionTest, RefusedConnectsReportFailure) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        for (const char* uri : {"rtmp:app", "rtmpe://h/app", "rtmpte://h/app", ""}) {
            SCOPED_TRACE(uri);
            heard().clear();
            ScriptObject* object = connectionObject(context);
            EXPECT_EQ(method(object, NetConnection::kConnect, {text(uri)}), ScriptAtom::fromBool(false));
            EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Failed error"}));
            EXPECT_EQ(nullptr, coreOf(object));
        }
        releaseHeld();
    });
}

TEST_F(NetConnectionTest, AnErrorNobodyTakesReachesSystemOnStatus) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        recordSystemStatus(context);
        ScriptObject* object = connectionObject(context, false);
        method(object, NetConnection::kConnect, {text("rtmp:app")});
        EXPECT_EQ(heard(), (Values{"system NetConnection.Connect.Failed error"}));
        // A status that is no error goes nowhere without the object's handler.
        heard().clear();
        method(object, NetConnection::kConnect, {ScriptAtom::null()});
        EXPECT_TRUE(heard().empty());
        releaseHeld();
    });
}

TEST_F(NetConnectionTest, AConnectWhileAStatusIsDeliveredDoesNothing) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        ScriptAtom again = ScriptAtom::fromInt(7, gc);
        bool tried = false;
        onHeard() = [&] {
            if (tried) return;
            tried = true;
            again = method(object, NetConnection::kConnect, {text("rtmp:/app")});
        };
        EXPECT_EQ(method(object, NetConnection::kConnect, {ScriptAtom::null()}), ScriptAtom::fromBool(true));
        // The inner connect left its result unset and changed nothing.
        EXPECT_TRUE(again.isUndefined());
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Success status"}));
        EXPECT_EQ(connections().size(), 1u);
        EXPECT_TRUE(coreOf(object)->nullConnection());
        releaseHeld();
    });
}

TEST_F(NetConnectionTest, AnRtmpConnectFromFileContentGoesToLocalhostWithItsCommand) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        EXPECT_EQ(method(object, NetConnection::kConnect, {text("rtmp:/app"), text("extra")}),
                  ScriptAtom::fromBool(true));
        NetConnection* c = coreOf(object);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(c->url().url(), "rtmp://localhost/app");
        EXPECT_EQ(c->uri(), "rtmp:/app");
        EXPECT_FALSE(c->httpRemoting());
        // The connect took id 1.
        EXPECT_EQ(c->nextTransactionId(), 2u);
        ScriptObject* responder = player()->legacy().createScriptObject(4);
        method(object, NetConnection::kCall,
               {text("first"), ScriptAtom::fromObjectPointer(responder), text("a")});
        method(object, NetConnection::kCall, {text("second"), ScriptAtom::fromObjectPointer(responder)});
        method(object, NetConnection::kCall, {text("third"), ScriptAtom::null(), ScriptAtom::fromInt(4, gc)});
        EXPECT_EQ(sent(c), (std::vector<Values>{{"20", "\"first\"", "2", "null", "\"a\""},
                                                {"20", "\"second\"", "3", "null"},
                                                {"20", "\"third\"", "0", "null", "4"}}));
        EXPECT_EQ(c->responders().size(), 2u);
        releaseHeld();
    });
}

// The proxy type content gives its connection object is what the connect
// stores on the connection, which the transport choice then reads; a text
// it does not know is no proxy.
TEST_F(NetConnectionTest, TheProxyTypeOfTheObjectReachesTheConnection) {
    const std::pair<const char*, int32_t> cases[] = {{"CONNECTOnly", kProxyConnectOnly},
                                                     {"best", kProxyBest},
                                                     {"http", kProxyHttp},
                                                     {"socks", kProxyNone}};
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        for (const auto& [type, expected] : cases) {
            SCOPED_TRACE(type);
            ScriptObject* object = connectionObject(context);
            object->setVariable(player()->legacy().nameToAtom("proxyType"), text(type), 0);
            method(object, NetConnection::kConnect, {text("rtmp://127.0.0.1:1/app")});
            NetConnection* c = coreOf(object);
            ASSERT_NE(nullptr, c);
            EXPECT_EQ(c->proxyType(), expected);
            method(object, NetConnection::kClose, {});
        }
        releaseHeld();
    });
}

TEST_F(NetConnectionTest, TheConnectCommandListsItsKeysInOrder) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        method(object, NetConnection::kConnect, {text("rtmp:/app/inst")});
        NetConnection* c = coreOf(object);
        ASSERT_NE(nullptr, c);
        LegacyNativeCall call;
        ScriptAtom arguments[2] = {text("rtmp:/app/inst"), text("extra")};
        call.arguments = arguments;
        call.argumentCount = 2;
        StreamMessage* m = c->makeConnectMessage(c->uri(), c->url().path(), false, call, 0);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(m->type(), 20);
        const Values values = qmf::decode(m->payload(), m->payloadLength());
        delete m;
        ASSERT_EQ(values.size(), 4u);
        EXPECT_EQ(values[0], "\"connect\"");
        EXPECT_EQ(values[1], "2");
        EXPECT_EQ(values[2], std::string("{app:\"app/inst\",vantelVer:\"") + CorePlayer::kVersionText +
                                 "\",qvfUrl:undefined,tcUrl:\"rtmp:/app/inst\",vpad:false,capabilities:232,"
                                 "audioCodecs:2551,videoCodecs:124,videoFunction:1,pageUrl:undefined}");
        EXPECT_EQ(values[3], "\"extra\"");
        releaseHeld();
    });
}

TEST_F(NetConnectionTest, AnHttpUriMakesARemotingConnectionWithoutTransport) {
    inPlayer([&] {
        SecurityContext* context = contextFor("http://127.0.0.1/content/a.qvf", kSandboxRemote);
        ScriptObject* object = connectionObject(context);
        EXPECT_EQ(method(object, NetConnection::kConnect, {text("http://127.0.0.1:8080/gateway")}),
                  ScriptAtom::fromBool(true));
        NetConnection* c = coreOf(object);
        ASSERT_NE(nullptr, c);
        EXPECT_TRUE(c->httpRemoting());
        // No connect command took an id.
        EXPECT_EQ(c->nextTransactionId(), 1u);
        ASSERT_NE(nullptr, c->remotingCalls());
        ScriptObject* responder = player()->legacy().createScriptObject(4);
        method(object, NetConnection::kCall,
               {text("m"), ScriptAtom::fromObjectPointer(responder), text("x")});
        EXPECT_TRUE(sent(c).empty());
        RemotingCall* batch = c->remotingCalls();
        EXPECT_EQ(batch->bodyCount(), 1);
        const std::vector<uint8_t> envelope = batch->buildEnvelope();
        std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 1};
        qmf::name(expected, "m");
        qmf::name(expected, "/1");
        std::vector<uint8_t> value = {10, 0, 0, 0, 1};
        qmf::str(value, "x");
        qmf::u32(expected, uint32_t(value.size()));
        expected.insert(expected.end(), value.begin(), value.end());
        EXPECT_EQ(envelope, expected);
        // A header with a value is stored, and a null value removes it.
        method(object, NetConnection::kAddHeader,
               {text("Credentials"), ScriptAtom::fromBool(true), text("k")});
        EXPECT_EQ(batch->headerCount(), 1u);
        method(object, NetConnection::kAddHeader,
               {text("credentials"), ScriptAtom::fromBool(true), ScriptAtom::null()});
        EXPECT_EQ(batch->headerCount(), 0u);
        releaseHeld();
    });
}

// ---- What a server sends

class ServerCommandTest : public NetConnectionTest {
protected:
    // An RTMP connection of file content to a loopback port nobody
    // listens on (its transport fails on its own).
    NetConnection* connect(ScriptObject* object) {
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/app";
        method(object, NetConnection::kConnect, {text(uri.c_str())});
        NetConnection* c = coreOf(object);
        EXPECT_NE(nullptr, c);
        heard().clear();
        return c;
    }
    SecurityContext* contentContext() { return contextFor("file:///content/a.qvf", kSandboxLocalTrusted); }
    // Ticks until the connections whose transports gave up are gone: each
    // failed once and was removed.
    void expectConnectFailedOnItsOwn() {
        for (int i = 0; i < 1000 && connections().size(); ++i) {
            player()->services().tickAll();
            usleep(2000);
        }
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Failed error"}));
        EXPECT_EQ(connections().size(), 0u);
    }
    std::vector<uint8_t> command(const std::string& name, double id, bool withInfo,
                                 const std::vector<std::pair<std::string, std::string>>& info = {}) {
        std::vector<uint8_t> out;
        qmf::str(out, name);
        qmf::num(out, id);
        qmf::null(out);
        if (withInfo) qmf::object(out, info);
        return out;
    }
};

TEST_F(ServerCommandTest, TheConnectAnswerChecksTheObjectEncoding) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        NetConnection* c = connect(object);
        receive(c, command("_result", 1, true,
                           {{"level", "status"},
                            {"code", "NetConnection.Connect.Success"},
                            {"objectEncoding", "#3"}}));
        c->dispatchCommand();
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Failed error objectEncoding error"}));
        EXPECT_FALSE(c->isOpen());
        EXPECT_FALSE(c->isConnected());

        ScriptObject* second = connectionObject(context);
        c = connect(second);
        receive(c, command("_result", 1, true,
                           {{"level", "status"},
                            {"code", "NetConnection.Connect.Success"},
                            {"objectEncoding", "#0"}}));
        c->dispatchCommand();
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Success status"}));
        EXPECT_TRUE(c->isConnected());
        releaseHeld();
    });
}

TEST_F(ServerCommandTest, AServerCallOfAMissingMethodIsAnsweredWhenItHasAnId) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        object->setVariable(player()->legacy().nameToAtom("present"),
                            ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        NetConnection* c = connect(object);
        std::vector<uint8_t> missing = command("absent", 5, false);
        qmf::str(missing, "arg");
        receive(c, missing);
        receive(c, command("absent", 0, false));
        std::vector<uint8_t> present = command("present", 6, false);
        qmf::num(present, 42);
        receive(c, present);
        // Not a function: nothing is called.
        object->setVariable(player()->legacy().nameToAtom("data"), text("plain"), 0);
        receive(c, command("data", 7, false));
        c->dispatchCommand();
        EXPECT_EQ(heard(), (Values{"call 42"}));
        EXPECT_EQ(sent(c), (std::vector<Values>{{"20", "\"_error\"", "5", "null",
                                                 "{code:\"NetConnection.Call.Failed\",level:\"error\"}"},
                                                {"20", "\"_result\"", "6", "null", "\"returned\""},
                                                {"20", "\"_error\"", "7", "null",
                                                 "{code:\"NetConnection.Call.Failed\",level:\"error\"}"}}));
        releaseHeld();
    });
}

TEST_F(ServerCommandTest, AMessageOfMoreValuesThanACommandCarriesIsRefusedWhole) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        object->setVariable(player()->legacy().nameToAtom("present"),
                            ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        NetConnection* c = connect(object);
        const auto callWith = [&](double id, int arguments) {
            std::vector<uint8_t> out = command("present", id, false);
            for (int i = 0; i < arguments; ++i) qmf::num(out, i);
            return out;
        };
        // 61 arguments fill the 64 values; a cut value after them ends the
        // reading as before.
        std::vector<uint8_t> full = callWith(0, 61);
        receive(c, full);
        full.insert(full.end(), {0x00, 0x40});
        receive(c, full);
        receive(c, callWith(0, 62));
        receive(c, callWith(8, 62));
        ScriptObject* responder = player()->legacy().createScriptObject(4);
        responder->setVariable(player()->legacy().nameToAtom("onResult"),
                               ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        method(object, NetConnection::kCall, {text("m"), ScriptAtom::fromObjectPointer(responder)});
        std::vector<uint8_t> answer = command("_result", 2, false);
        for (int i = 0; i < 62; ++i) qmf::num(answer, i);
        receive(c, answer);
        c->dispatchCommand();
        ASSERT_EQ(heard().size(), 2u);
        for (const std::string& line : heard()) EXPECT_EQ(line.substr(line.size() - 6), " 59 60") << line;
        const std::vector<Values> out = sent(c);
        ASSERT_EQ(out.size(), 2u); // the call of "m" and the failure of id 8
        EXPECT_EQ(
            out.back(),
            (Values{
                "20", "\"_error\"", "8", "null",
                "{code:\"NetConnection.Call.Failed\",level:\"error\",description:\"More than 64 values\"}"}));
        // The refused answer is not its responder's: it still waits.
        EXPECT_EQ(c->responders().size(), 1u);
        releaseHeld();
    });
}

TEST_F(ServerCommandTest, ResultsReachTheirResponderOnce) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        NetConnection* c = connect(object);
        ScriptObject* responder = player()->legacy().createScriptObject(4);
        responder->setVariable(player()->legacy().nameToAtom("onResult"),
                               ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        method(object, NetConnection::kCall, {text("m"), ScriptAtom::fromObjectPointer(responder)});
        ASSERT_EQ(c->responders().size(), 1u);
        std::vector<uint8_t> answer = command("_result", 2, false);
        qmf::str(answer, "one");
        receive(c, command("_result", 9, true)); // no such id
        receive(c, answer);
        receive(c, answer); // the record is gone
        // An error for a responder without "onStatus" becomes the connection's status.
        ScriptObject* silent = player()->legacy().createScriptObject(4);
        method(object, NetConnection::kCall, {text("n"), ScriptAtom::fromObjectPointer(silent)});
        receive(c, command("_error", 3, true, {{"code", "NetConnection.Call.Failed"}, {"level", "error"}}));
        c->dispatchCommand();
        EXPECT_EQ(heard(), (Values{"call one", "object NetConnection.Call.Failed error"}));
        EXPECT_EQ(c->responders().size(), 0u);
        releaseHeld();
    });
}

TEST_F(ServerCommandTest, AMalformedCommandEndsTheTickAndSixteenGoPerTick) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        object->setVariable(player()->legacy().nameToAtom("tick"),
                            ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        NetConnection* c = connect(object);
        std::vector<uint8_t> twoValues;
        qmf::str(twoValues, "tick");
        qmf::num(twoValues, 0);
        receive(c, twoValues);
        receive(c, command("tick", 0, false));
        c->dispatchCommand();
        EXPECT_TRUE(heard().empty());
        c->dispatchCommand();
        EXPECT_EQ(heard().size(), 1u);

        heard().clear();
        for (int i = 0; i < 17; ++i) receive(c, command("tick", 0, false));
        c->dispatchCommand();
        EXPECT_EQ(heard().size(), 16u);
        c->dispatchCommand();
        EXPECT_EQ(heard().size(), 17u);
        // A type-17 command must start with a 0 byte.
        heard().clear();
        std::vector<uint8_t> wrapped = {1};
        const std::vector<uint8_t> body = command("tick", 0, false);
        wrapped.insert(wrapped.end(), body.begin(), body.end());
        receive(c, wrapped, 17);
        wrapped[0] = 0;
        receive(c, wrapped, 17);
        c->dispatchCommand();
        EXPECT_TRUE(heard().empty());
        c->dispatchCommand();
        EXPECT_EQ(heard().size(), 1u);
        releaseHeld();
    });
}

TEST_F(ServerCommandTest, TransportStatusesAndQueuedEventsArePostedByThePass) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        method(object, NetConnection::kConnect, {ScriptAtom::null()});
        NetConnection* c = coreOf(object);
        heard().clear();
        c->addTransportStatus("NetConnection.Connect.ProxyAuthFailed");
        c->queueStatusEvent("NetGroup.Connect.Success", "status", ScriptAtom::undefined());
        EXPECT_TRUE(heard().empty());
        player()->services().tickAll();
        EXPECT_EQ(heard(), (Values{"object NetGroup.Connect.Success status",
                                   "object NetConnection.Connect.ProxyAuthFailed status"}));
        releaseHeld();
    });
}

TEST_F(ServerCommandTest, AConnectionWhoseTransportStoppedIsReportedAndRemoved) {
    inPlayer([&] {
        SecurityContext* context = contextFor("file:///content/a.qvf", kSandboxLocalTrusted);
        ScriptObject* object = connectionObject(context);
        NetConnection* c = connect(object);
        // Up, then the server goes.
        receive(
            c, command("_result", 1, true, {{"level", "status"}, {"code", "NetConnection.Connect.Success"}}));
        c->dispatchCommand();
        c->transport()->stop(1);
        heard().clear();
        player()->services().tickAll();
        EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Closed status"}));
        EXPECT_EQ(connections().size(), 0u);
        // A connect that never came up fails once its transport gave up.
        ScriptObject* second = connectionObject(context);
        connect(second);
        expectConnectFailedOnItsOwn();
        releaseHeld();
    });
}

// A peer that completes the handshake and then only pings, as fast as its
// socket takes the bytes, never reading what the player answers.
class PingFloodPeer {
public:
    PingFloodPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~PingFloodPeer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    void stop() { stop_ = true; }
    uint64_t pingsSent() const { return pings_; }

private:
    static bool readAll(int fd, size_t n) {
        std::vector<uint8_t> buffer(n);
        size_t got = 0;
        while (got < n) {
            ssize_t r = recv(fd, buffer.data() + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    }
    void run() {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // C0 and C1 in, S0, S1 and S2 out.
        std::vector<uint8_t> handshake(1 + 2 * 1536, 0);
        handshake[0] = 3;
        if (readAll(fd, 1537) &&
            send(fd, handshake.data(), handshake.size(), MSG_NOSIGNAL) == ssize_t(handshake.size())) {
            const uint8_t ping[18] = {0x02, 0, 0, 0, 0, 0, 6, 0x04, 0, 0, 0, 0, 0, 6, 0xDE, 0xAD, 0xBE, 0xEF};
            std::vector<uint8_t> burst;
            for (int i = 0; i < 512; ++i) burst.insert(burst.end(), ping, ping + sizeof ping);
            while (!stop_) {
                ssize_t w = send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
                if (w <= 0) break;
                pings_ += uint64_t(w) / sizeof ping;
            }
        }
        close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> pings_{0};
    std::thread thread_;
};

size_t residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The ping flood: every ping wants an answer, and answers leave at the
// bandwidth's pace. The answers' queue fills to its bound and the
// connection ends, reported as a failed connect; the player's memory stays
// within 64 MB of where it stood for the 30 s the flood may last.
TEST_F(ServerCommandTest, APingFloodEndsTheConnectionAndNotThePlayersMemory) {
    PingFloodPeer peer;
    ASSERT_NE(peer.port(), 0);
    constexpr size_t kAllowance = size_t(64) << 20;
    const size_t idle = residentBytes();
    size_t most = idle;
    inPlayer([&] {
        ScriptObject* object = connectionObject(contentContext());
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/app";
        method(object, NetConnection::kConnect, {text(uri.c_str())});
        ASSERT_NE(nullptr, coreOf(object));
        heard().clear();
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool closed = false;
    while (std::chrono::steady_clock::now() < end) {
        inPlayer([&] {
            player()->services().tickAll();
            closed = connections().size() == 0;
        });
        most = std::max(most, residentBytes());
        // Past the allowance the check has failed: the flood ends before
        // it takes the machine's memory.
        if (closed || most > idle + kAllowance) break;
        usleep(2000);
    }
    peer.stop();
    EXPECT_LE(most, idle + kAllowance) << "resident bytes grew by " << (most - idle);
    EXPECT_TRUE(closed);
    EXPECT_GT(peer.pingsSent(), 256u);
    EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Failed error"}));
    inPlayer([&] { releaseHeld(); });
}

// A peer session that counts its owners and whose connect is refused.
struct CountedSession : PeerSessionLink {
    static std::atomic<int>& live() {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& made() {
        static std::atomic<int> count{0};
        return count;
    }
    static PeerSessionLink* make(NetConnection*) {
        ++made();
        return new CountedSession;
    }
    CountedSession() { ++live(); }
    ~CountedSession() override { --live(); }
    int32_t timingValue() override { return 0; }
    bool realTime() override { return false; }
    void setRealTime(bool) override {}
    void takeOverStream(RtmpStreamSink*) override {}
    void wakeNetworkLoop() override {}
    void retain() override { refs.fetch_add(1); }
    void release() override {
        if (refs.fetch_sub(1) == 1) delete this;
    }
    std::atomic<int> refs{1};
};

TEST_F(ServerCommandTest, APeerSessionIsFreedOnceTheConnectionAndItsConnectLetGo) {
    NetConnection::setPeerSessionFactory(&CountedSession::make);
    inPlayer([&] {
        SecurityContext* context = contentContext();
        ScriptObject* object = connectionObject(context);
        const std::string uri = "rtmfp://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/app";
        method(object, NetConnection::kConnect, {text(uri.c_str())});
        expectConnectFailedOnItsOwn();
        releaseHeld();
    });
    for (int i = 0; i < 1000 && CountedSession::live() > 0; ++i) usleep(2000);
    NetConnection::setPeerSessionFactory(nullptr);
    EXPECT_EQ(CountedSession::made(), 1);
    EXPECT_EQ(CountedSession::live(), 0);
}

// ---- Against nginx's RTMP module on loopback (in a namespace of the test's own)

TEST_F(ServerCommandTest, NginxAcceptsTheConnectAndItsCloseIsReported) {
    rtmptest::requirePeers();
    if (!rtmptest::enterNamespace()) return;
    rtmptest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    rtmptest::writeFile(dir.path + "/nginx.conf", rtmptest::nginxConfig(dir.path, 1935));
    auto nginx = std::make_unique<rtmptest::Child>(std::vector<std::string>{"nginx", "-p", dir.path, "-c",
                                                                            dir.path + "/nginx.conf", "-e",
                                                                            dir.path + "/error.log"},
                                                   dir.path + "/nginx.log");
    ASSERT_TRUE(nginx->started());
    ScriptObject* object = nullptr;
    const auto tickUntil = [&](size_t lines) {
        for (int i = 0; i < 2500 && heard().size() < lines; ++i) {
            inPlayer([&] { player()->services().tickAll(); });
            usleep(2000);
        }
    };
    // nginx may still be starting: connect until it answers.
    for (int attempt = 0; attempt < 50; ++attempt) {
        heard().clear();
        inPlayer([&] {
            object = connectionObject(contentContext());
            method(object, NetConnection::kConnect, {text("rtmp://127.0.0.1/app")});
        });
        tickUntil(1);
        if (!heard().empty() && heard()[0].find("Success") != std::string::npos) break;
        usleep(50000);
    }
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard()[0], "object NetConnection.Connect.Success status Connection succeeded.");
    inPlayer([&] {
        NetConnection* c = coreOf(object);
        ASSERT_NE(nullptr, c);
        EXPECT_TRUE(c->isConnected());
        EXPECT_EQ(player()->legacy().atomToText(method(object, NetConnection::kGetProtocol)), "rtmp");
        EXPECT_EQ(player()->legacy().atomToText(method(object, NetConnection::kGetConnectedProxyType)),
                  "none");
    });
    // The server goes: the connection reports its end and leaves the list.
    nginx.reset();
    heard().clear();
    tickUntil(1);
    EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Closed status"}));
    inPlayer([&] { EXPECT_EQ(connections().size(), 0u); });
    // Nobody listens now.
    heard().clear();
    inPlayer([&] {
        object = connectionObject(contentContext());
        method(object, NetConnection::kConnect, {text("rtmp://127.0.0.1/app")});
    });
    tickUntil(1);
    EXPECT_EQ(heard(), (Values{"object NetConnection.Connect.Failed error"}));
    inPlayer([&] { releaseHeld(); });
}

// ---- Proxy discovery, on a veth pair inside the namespace

// Content's connection with a discovery zone: with the administrator's
// setting on, the proxy the network names gets the connect command written
// for a discovered proxy ('vpad' true); with it off nothing is asked and
// the server gets the other.
TEST_F(ServerCommandTest, AConnectionWithADiscoveryZoneGoesThroughTheProxyTheNetworkNames) {
    rtmptest::requirePeers();
    if (!rtmptest::enterNamespace()) return;
    ASSERT_TRUE(rtmptest::makeVethPair());
    rtmptest::DiscoveryNginx nginx;
    ASSERT_TRUE(nginx.start());
    rtmptest::Responder responder;
    ASSERT_TRUE(responder.bound);
    responder.answerWith({{"tag=vpadresp;proxyinfo=10.77.0.2:1936;affinity=1"}});
    struct Case {
        bool enabled;
        int port;
        const char* vpad;
        size_t requests;
    } cases[] = {{true, 1936, "Boolean true", 1}, {false, 1935, "Boolean false", 0}};
    std::set<std::vector<uint8_t>> xids;
    size_t asked = 0;
    for (const Case& k : cases) {
        globals->settings.proxyDiscoveryEnable = k.enabled;
        rtmptest::TempDir dir;
        rtmptest::Capture capture(dir.path, k.port);
        heard().clear();
        ScriptObject* object = nullptr;
        inPlayer([&] {
            object = connectionObject(contentContext());
            object->setVariable(player()->legacy().nameToAtom("vpadZone"), ScriptAtom::fromInt(3, gc), 0);
            // Long enough for a loaded machine's responder.
            object->setVariable(player()->legacy().nameToAtom("vpadWait"), ScriptAtom::fromInt(1000, gc), 0);
            method(object, NetConnection::kConnect, {text("rtmp://10.77.0.1/app")});
        });
        for (int i = 0; i < 5000 && heard().empty(); ++i) {
            inPlayer([&] { player()->services().tickAll(); });
            usleep(2000);
        }
        ASSERT_EQ(heard(), (Values{"object NetConnection.Connect.Success status Connection succeeded."}));
        inPlayer([&] {
            NetConnection* c = coreOf(object);
            ASSERT_NE(c, nullptr);
            std::unique_ptr<ProxyDiscoveryRecord> through = c->transport()->discoveryResult();
            EXPECT_EQ(through != nullptr, k.enabled);
            method(object, NetConnection::kClose);
        });
        capture.finish(k.port);
        ASSERT_TRUE(responder.drain());
        // One request a connect on each family when asked (IPv6 hears its
        // own copy too), none otherwise.
        for (const auto& r : responder.requests())
            xids.insert(std::vector<uint8_t>(r.begin() + 4, r.begin() + 8));
        EXPECT_EQ(xids.size(), asked += k.requests);
        const std::string detail =
            rtmptest::runAndRead("tshark -r '" + capture.file +
                                 "' -d tcp.port==1936,rtmpt -Y 'rtmpt.header.typeid == 0x14' -V 2>/dev/null");
        const size_t vpad = detail.find("Property 'vpad'");
        ASSERT_NE(vpad, std::string::npos) << detail;
        const std::string expected = std::string("Property 'vpad' ") + k.vpad + "\n";
        EXPECT_EQ(detail.compare(vpad, expected.size(), expected), 0) << detail.substr(vpad, 60);
    }
    inPlayer([&] { releaseHeld(); });
}

// ---- Changes of the network

void secondRecorder(LegacyPlayer& legacy, LegacyNativeCall& call) {
    recordStatusCall(legacy, call, "second");
}

bool listening(int port) {
    for (int i = 0; i < 2000; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) return true;
        usleep(5000);
    }
    return false;
}

// A socket connection (to nginx) and a tunnelled one (through the test's
// RTMPT bridge to the same nginx): the change reaches the native
// application, then both owners in list order, newest first; only the
// socket one ends. A connection made by a handler during the walk is not
// visited.
TEST_F(ServerCommandTest, ANetworkChangeReachesEveryConnectionAndEndsOnlyTheSocketOne) {
    rtmptest::requirePeers();
    if (!rtmptest::enterNamespace()) return;
    rtmptest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    rtmptest::writeFile(dir.path + "/nginx.conf", rtmptest::nginxConfig(dir.path, 1935));
    rtmptest::Child nginx(
        {"nginx", "-p", dir.path, "-c", dir.path + "/nginx.conf", "-e", dir.path + "/error.log"},
        dir.path + "/nginx.log");
    SpawnedPeer bridge({nimbra::test::python3(), std::string(NIMBRA_RTMP_TEST_DIR) + "/rtmpt_bridge.py",
                        "--target", "1935", "--port", "80", "--log", dir.path + "/bridge.log"});
    ASSERT_EQ(bridge.readLine(), "80");
    ASSERT_TRUE(listening(1935));
    ScriptObject* socketOne = nullptr;
    ScriptObject* tunnelled = nullptr;
    inPlayer([&] {
        socketOne = connectionObject(contentContext());
        method(socketOne, NetConnection::kConnect, {text("rtmp://127.0.0.1/app")});
        tunnelled = connectionObject(contentContext(), false);
        tunnelled->setVariable(player()->legacy().nameToAtom("onStatus"),
                               ScriptAtom::fromObjectPointer(function(secondRecorder)), 0);
        method(tunnelled, NetConnection::kConnect, {text("rtmpt://127.0.0.1/app")});
    });
    const auto tickUntil = [&](size_t lines) {
        for (int i = 0; i < 5000 && heard().size() < lines; ++i) {
            inPlayer([&] { player()->services().tickAll(); });
            usleep(2000);
        }
    };
    tickUntil(2);
    std::sort(heard().begin(), heard().end());
    ASSERT_EQ(heard(), (Values{"object NetConnection.Connect.Success status Connection succeeded.",
                               "second NetConnection.Connect.Success status Connection succeeded."}));
    heard().clear();
    // The first owner's handler makes another connection.
    ScriptObject* made = nullptr;
    onHeard() = [&] {
        if (made) return;
        made = connectionObject(contentContext());
        method(made, NetConnection::kConnect, {text("rtmp://127.0.0.1/app")});
    };
    inPlayer([&] { NetConnectionList::networkChanged(player(), [] { heard().push_back("application"); }); });
    onHeard() = nullptr;
    EXPECT_EQ(heard(), (Values{"application", "second NetConnection.Connect.NetworkChange status",
                               "object NetConnection.Connect.NetworkChange status"}));
    ASSERT_NE(made, nullptr);
    inPlayer([&] {
        EXPECT_FALSE(coreOf(socketOne)->isOpen());
        EXPECT_TRUE(coreOf(tunnelled)->isOpen());
        EXPECT_EQ(player()->legacy().atomToText(method(tunnelled, NetConnection::kGetProtocol)), "rtmpt");
    });
    // The next passes report the socket connection's end; the tunnelled one
    // and the new one stay.
    heard().clear();
    for (int i = 0; i < 50; ++i) {
        inPlayer([&] { player()->services().tickAll(); });
        usleep(2000);
    }
    EXPECT_NE(std::find(heard().begin(), heard().end(), "object NetConnection.Connect.Closed status"),
              heard().end());
    EXPECT_EQ(std::count_if(heard().begin(), heard().end(),
                            [](const std::string& l) { return l.rfind("second", 0) == 0; }),
              0);
    inPlayer([&] {
        EXPECT_EQ(coreOf(socketOne), nullptr);
        ASSERT_NE(coreOf(tunnelled), nullptr);
        EXPECT_TRUE(coreOf(tunnelled)->isConnected());
        releaseHeld();
    });
}

// The player was to close (its heap gave out): the change closes it and
// tells nobody, neither the application nor a connection.
TEST_F(ServerCommandTest, AChangeWhileACloseIsPendingClosesThePlayerAndTellsNobody) {
    inPlayer([&] { connect(connectionObject(contentContext())); });
    abortHeap();
    ASSERT_TRUE(player()->isClosePending());
    bool told = false;
    EXPECT_FALSE(
        enterPlayer(*player(), [&] { NetConnectionList::networkChanged(player(), [&] { told = true; }); }));
    EXPECT_FALSE(told);
    EXPECT_TRUE(heard().empty());
    // The player and its objects went with the close.
    held.clear();
}

} // namespace
} // namespace player::testing
