// The Socket natives from C++ in a toplevel of remote content, against
// loopback Python peers this test starts: the caller's checks, the target's
// check (held by the test and answered), typed values through an echo peer
// in both byte orders, code-page text against Python's codecs, the events
// of failures and closes, the receive limit under 100 MiB the test does not
// read; then the secure socket against openssl s_server with certificates
// Python makes at run time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/net/DatagramSocketObject.h"
#include "api/net/SecureSocketObject.h"
#include "api/net/SocketObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "host/cfnetwork/StreamPair.h"
#include "player/core/PolicyFileProvider.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "tests/support/peer/Peer.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::SocketObject;

const std::string kPeer = std::string(NIMBRA_SOURCE_DIR) + "/api/net/tests/socket_peer.py";

// Holds the socket checks (or answers them at once), noting their targets.
struct SocketChecks : PolicyFileProvider {
    ~SocketChecks() override { answer(0); }
    void checkPolicy(SecurityCheckRequest* check, const std::string&) override {
        targets.push_back(check->secondUrl());
        if (autoAnswer >= 0)
            SecurityCheckRequest::complete(check, autoAnswer);
        else
            held.push_back(check);
    }
    int verdictNow(SecurityCheckRequest*, const std::string&) override { return -1; }
    void answer(int result) {
        std::vector<SecurityCheckRequest*> checks;
        checks.swap(held);
        for (SecurityCheckRequest* check : checks) SecurityCheckRequest::complete(check, result);
    }
    std::vector<SecurityCheckRequest*> held;
    std::vector<std::string> targets;
    int autoAnswer = -1;
};

std::unique_ptr<SpawnedPeer> peerOf(std::vector<std::string> arguments, std::string* line) {
    arguments.insert(arguments.begin(), {nimbra::test::python3(), kPeer});
    auto peer = std::make_unique<SpawnedPeer>(arguments);
    *line = peer->readLine();
    return peer;
}

class SocketNatives : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        // Error texts in full, with their arguments.
        makeCore(&systemTestLibrary(), true);
        player()->urlChecks().setPolicyFileProvider(&checks);
    }
    void TearDown() override {
        if (contentToplevel)
            asContent([&] {
                for (SocketObject* s : sockets)
                    if (s->stream()) s->internalClose();
            });
        inCore([&] { pins.clear(); });
        checks.answer(0);
        player()->urlChecks().setPolicyFileProvider(nullptr);
        hostcfnet::setTrustAnchorsFile("");
        SystemApiTest::TearDown();
    }
    // A socket of content at url (its class: Socket, or made directly as a
    // secure socket), its events noted.
    SocketObject* makeSocket(bool secure = false, const char* url = "http://127.0.0.1/m.qvf") {
        SocketObject* socket = nullptr;
        inContent(url, [&] {
            qvmplus::ClassClosure* cls =
                toplevel->playerClassNamed(secure ? "vantel.net:SecureSocket" : "vantel.net:Socket");
            qvmplus::ClassClosure* recorders = contentClass(toplevel, "SocketRecorder");
            ASSERT_TRUE(cls && recorders);
            Atom none[1] = {qvmplus::nullObjectAtom};
            qvmplus::ScriptObject* made = secure ? qvmplus::SecureSocketObject::createFor(cls)
                                                 : core->atomToScriptObject(cls->construct(0, none));
            socket = dynamic_cast<SocketObject*>(made);
            ASSERT_NE(socket, nullptr);
            Atom recorderArgs[2] = {qvmplus::nullObjectAtom, socket->atom()};
            recorder = core->atomToScriptObject(recorders->construct(1, recorderArgs));
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(socket));
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(recorder));
            contentToplevel = toplevel;
        });
        sockets.push_back(socket);
        return socket;
    }
    // work as the content that made the socket.
    template <class Work>
    void asContent(Work&& work) {
        inCore([&] {
            toplevel = contentToplevel;
            RunningContent running(core, toplevel->codeContext());
            work();
        });
    }
    int32_t errorIn(std::function<void()> work) {
        int32_t id = -1;
        asContent([&] { id = errorOf(work); });
        return id;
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
    qvmplus::ByteArrayObject* newBytes() {
        qvmplus::ByteArrayObject* bytes = nullptr;
        inCore([&] {
            Atom method = toplevel->getPublicProperty(recorder->atom(), str("newBytes"));
            Atom argv[1] = {recorder->atom()};
            bytes = dynamic_cast<qvmplus::ByteArrayObject*>(
                core->atomToScriptObject(core->atomToScriptObject(method)->call(0, argv)));
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(bytes));
        });
        return bytes;
    }
    // Frames until done() or about ten seconds.
    template <class Done>
    bool framesUntil(Done&& done) {
        for (int i = 0; i < 10000; ++i) {
            if (done()) return true;
            platform->frameTimerFired();
            usleep(1000);
        }
        return done();
    }
    bool eventsHave(const std::string& text) {
        return framesUntil([&] { return events().find(text) != std::string::npos; });
    }
    void connect(SocketObject* socket, const char* host, int port) {
        asContent([&] { socket->internalConnect(host ? str(host) : nullptr, port); });
    }
    uint32_t available(SocketObject* socket) {
        uint32_t n = 0;
        inCore([&] { n = socket->stream() ? socket->stream()->available() : 0; });
        return n;
    }

    SocketChecks checks;
    qvmplus::ScriptObject* recorder = nullptr;
    PlayerToplevel* contentToplevel = nullptr;
    std::vector<SocketObject*> sockets;
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

// What the natives refuse before any check, and what passes.
TEST_F(SocketNatives, TheCallersChecks) {
    SocketObject* socket = makeSocket();
    EXPECT_EQ(errorIn([&] { socket->internalConnect(str("127.0.0.1"), 65536); }), 2003);
    EXPECT_EQ(socket->stream(), nullptr);
    // Port 0 passes the natives: its check is asked.
    EXPECT_EQ(errorIn([&] { socket->internalConnect(str("127.0.0.1"), 0); }), -1);
    ASSERT_EQ(checks.held.size(), 1u);
    EXPECT_EQ(checks.targets.back(), "xmlsocket://127.0.0.1:0");
    // No host, or an empty one: the content's own.
    for (const char* host : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(errorIn([&] { socket->internalConnect(host ? str(host) : nullptr, 4000); }), -1);
        ASSERT_NE(socket->stream(), nullptr);
        EXPECT_EQ(socket->stream()->host(), "127.0.0.1");
        EXPECT_EQ(checks.targets.back(), "xmlsocket://127.0.0.1:4000");
    }
    // Unconnected: every stream operation 2002.
    asContent([&] { socket->internalClose(); });
    EXPECT_EQ(errorIn([&] { socket->flush(); }), 2002);
    EXPECT_EQ(errorIn([&] { socket->writeInt(1); }), 2002);
    EXPECT_EQ(errorIn([&] { socket->get_bytesAvailable(); }), 2002);
    EXPECT_EQ(errorIn([&] { socket->internalClose(); }), 2002);
    EXPECT_EQ(errorIn([&] { socket->set_objectEncoding(1); }), 2008);
    EXPECT_EQ(errorIn([&] { socket->set_endian(str("middle")); }), 2008);
    EXPECT_EQ(errorIn([&] { socket->set_endian(nullptr); }), 2007);
    asContent([&] {
        EXPECT_EQ(socket->get_localAddress(), nullptr);
        EXPECT_EQ(socket->get_remotePort(), 0);
        EXPECT_FALSE(socket->get_connected());
    });
    // allowNetworking "none".
    player()->urlChecks().setHostPermissions(-1, 2, false, false);
    EXPECT_EQ(errorIn([&] { socket->internalConnect(str("127.0.0.1"), 80); }), 2146);
    player()->urlChecks().setHostPermissions(-1, 0, false, false);
    // A local file that may not use the network.
    SandboxDomain* domain = contentToplevel->contentFile()->securityContext()->domain();
    const uint32_t original = domain->sandboxType;
    domain->sandboxType = kSandboxLocalWithFile;
    EXPECT_EQ(errorIn([&] { socket->internalConnect(str("127.0.0.1"), 80); }), 2010);
    domain->sandboxType = original;
    EXPECT_EQ(events(), "");
}

// The administrator's host list: a host off it is refused with the event,
// without a check.
TEST_F(SocketNatives, AHostOffTheAdministratorsListIsRefused) {
    globals->settings.disableSockets = 1;
    SocketObject* socket = makeSocket();
    connect(socket, "127.0.0.1", 4000);
    EXPECT_EQ(
        events(),
        "securityError 2048 Error #2048: Security sandbox violation: http://127.0.0.1/m.qvf cannot load data "
        "from xmlsocket://127.0.0.1:4000.");
    EXPECT_TRUE(checks.targets.empty());
    EXPECT_EQ(socket->stream(), nullptr);
    globals->settings.disableSockets = 0;
}

// The bytes of text in a character set, as Python's codecs write them, in hex.
std::string pythonEncoded(const std::string& text, const std::string& charset) {
    const std::string command =
        nimbra::test::python3() +
        " -c 'import sys; sys.stdout.write(sys.argv[1].encode(sys.argv[2]).hex())' '" + text + "' " + charset;
    FILE* run = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (size_t n; run && (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) out.append(buffer, n);
    if (run) ::pclose(run);
    return out;
}

class EchoedSocket : public SocketNatives {
protected:
    void SetUp() override {
        SocketNatives::SetUp();
        std::string port;
        peer = peerOf({"echo"}, &port);
        ASSERT_FALSE(port.empty());
        socket = makeSocket();
        connect(socket, "127.0.0.1", std::stoi(port));
        ASSERT_EQ(checks.held.size(), 1u);
        inCore([&] { checks.answer(1); });
        ASSERT_TRUE(eventsHave("connect"));
    }
    // Waits for n bytes to be there.
    void echoed(uint32_t n) {
        ASSERT_TRUE(framesUntil([&] { return available(socket) >= n; })) << n;
    }

    std::unique_ptr<SpawnedPeer> peer;
    SocketObject* socket = nullptr;
};

// Every typed write flushed comes back from the echo peer and reads back
// the same, in both byte orders; a read past what arrived raises 2030 and
// takes nothing.
TEST_F(EchoedSocket, TypedValuesComeBackInBothByteOrders) {
    for (const char* order : {"bigEndian", "littleEndian"}) {
        qvmplus::ByteArrayObject* bytes = newBytes();
        asContent([&] {
            socket->set_endian(str(order));
            bytes->byteArray().writeUTFBytes(str("xyz"));
            socket->writeBoolean(true);
            socket->writeByte(-5);
            socket->writeShort(-1234);
            socket->writeInt(-123456789);
            socket->writeUnsignedInt(0xFEDCBA98u);
            socket->writeFloat(1.1);
            socket->writeDouble(-2.5e300);
            socket->writeUTF(core->stringFromUTF8("h\xc3\xa9", -1));
            socket->writeUTFBytes(str("plain"));
            socket->writeBytes(bytes, 1, 2);
            socket->flush();
        });
        echoed(1 + 1 + 2 + 4 + 4 + 4 + 8 + (2 + 3) + 5 + 2);
        asContent([&] {
            EXPECT_TRUE(socket->readBoolean());
            EXPECT_EQ(socket->readByte(), -5);
            EXPECT_EQ(socket->readShort(), -1234);
            EXPECT_EQ(socket->readInt(), -123456789);
            EXPECT_EQ(socket->readUnsignedInt(), 0xFEDCBA98u);
            EXPECT_EQ(socket->readFloat(), double(1.1f));
            EXPECT_EQ(socket->readDouble(), -2.5e300);
            EXPECT_EQ(utf8(socket->readUTF()), "h\xc3\xa9");
            EXPECT_EQ(utf8(socket->readUTFBytes(5)), "plain");
            EXPECT_EQ(socket->readUnsignedByte(), uint32_t('y'));
            EXPECT_EQ(socket->get_bytesAvailable(), 1u);
        });
        EXPECT_EQ(errorIn([&] { socket->readInt(); }), 2030) << order;
        asContent([&] {
            EXPECT_EQ(socket->get_bytesAvailable(), 1u);
            EXPECT_EQ(socket->readUnsignedByte(), uint32_t('z'));
        });
    }
}

// Text in other character sets is written as Python's codecs write it.
TEST_F(EchoedSocket, MultiByteTextAsPythonsCodecsWriteIt) {
    const struct {
        const char* charset;
        const char* text;
    } cases[] = {{"shift_jis", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e abc"},
                 {"koi8-r", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
                 {"windows-1252", "caf\xc3\xa9 \xe2\x82\xac"}};
    for (const auto& c : cases) {
        const std::string expected = pythonEncoded(c.text, c.charset);
        ASSERT_FALSE(expected.empty()) << c.charset;
        asContent([&] {
            socket->writeMultiByte(core->stringFromUTF8(c.text, -1), str(c.charset));
            socket->flush();
        });
        echoed(uint32_t(expected.size() / 2));
        std::string hex;
        asContent([&] {
            static const char digits[] = "0123456789abcdef";
            while (socket->get_bytesAvailable()) {
                const uint32_t b = socket->readUnsignedByte();
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
        });
        EXPECT_EQ(hex, expected) << c.charset;
    }
    EXPECT_EQ(errorIn([&] { socket->writeMultiByte(nullptr, str("utf-8")); }), 2007);
    EXPECT_EQ(errorIn([&] { socket->writeMultiByte(str("a"), nullptr); }), 2007);
}

// "outputProgress" only for root content above version 12.
TEST_F(EchoedSocket, OutputProgressAboveVersionTwelve) {
    ScriptPlayer* root = player()->rootPlayer();
    ASSERT_NE(root, nullptr);
    const int32_t original = root->rawContentVersion();
    for (int32_t version : {12, 13}) {
        root->setContentVersion(version);
        asContent([&] {
            socket->writeInt(7);
            socket->flush();
        });
        echoed(4);
        asContent([&] { socket->readInt(); });
    }
    root->setContentVersion(original);
    const std::string heard = events();
    EXPECT_EQ(heard.find("outputProgress"), heard.rfind("outputProgress")) << heard;
    EXPECT_NE(heard.find("outputProgress 0/4"), std::string::npos) << heard;
}

// A closed port reports "ioError" 2031 naming the host; a peer that closes
// gives "close", after which the socket has no stream.
TEST_F(SocketNatives, FailuresAndClosesReachTheEvents) {
    std::string ports;
    auto peer = peerOf({"content"}, &ports);
    int echo = 0, closed = 0, closing = 0;
    ASSERT_EQ(std::sscanf(ports.c_str(), "%d %d %d", &echo, &closed, &closing), 3) << ports;
    checks.autoAnswer = 1;
    SocketObject* refused = makeSocket();
    connect(refused, "127.0.0.1", closed);
    ASSERT_TRUE(eventsHave("ioError"));
    EXPECT_EQ(events(), "ioError 2031 Error #2031: Socket Error. URL: 127.0.0.1");
    EXPECT_EQ(refused->stream(), nullptr);

    SocketObject* socket = makeSocket();
    connect(socket, "127.0.0.1", closing);
    ASSERT_TRUE(eventsHave("close"));
    EXPECT_EQ(events(), "connect, close");
    EXPECT_EQ(errorIn([&] { socket->readByte(); }), 2002);
    asContent([&] { EXPECT_FALSE(socket->get_connected()); });
}

// A refused check is only the failure flag; a connection that comes up
// after the script half asked is dropped without "connect".
TEST_F(SocketNatives, RefusedChecksAndLateSuccesses) {
    std::string port;
    auto peer = peerOf({"echo"}, &port);
    SocketObject* socket = makeSocket();
    connect(socket, "127.0.0.1", std::stoi(port));
    inCore([&] { checks.answer(0); });
    ASSERT_NE(socket->stream(), nullptr);
    asContent([&] { EXPECT_TRUE(socket->didFailureOccur()); });

    connect(socket, "127.0.0.1", std::stoi(port));
    asContent([&] { EXPECT_FALSE(socket->didFailureOccur()); });
    inCore([&] { checks.answer(1); });
    ASSERT_TRUE(framesUntil([&] { return socket->stream() == nullptr; }));
    asContent([&] { EXPECT_TRUE(socket->didFailureOccur()); });
    EXPECT_EQ(events(), "");
}

// 100 MiB the script does not read: the socket stops reading at its limit
// and goes on as the script reads; every byte arrives, in order.
TEST_F(SocketNatives, UnreadBytesStayUnderTheReceiveLimit) {
    std::string port;
    auto peer = peerOf({"flood", "100"}, &port);
    checks.autoAnswer = 1;
    SocketObject* socket = makeSocket();
    connect(socket, "127.0.0.1", std::stoi(port));
    ASSERT_TRUE(eventsHave("connect"));
    const size_t limit = socket->stream()->receiveLimit();
    EXPECT_EQ(limit, size_t(16) << 20);
    ASSERT_TRUE(framesUntil([&] { return available(socket) >= limit; }));
    for (int i = 0; i < 200; ++i) {
        platform->frameTimerFired();
        usleep(1000);
    }
    EXPECT_LT(available(socket), limit + 65536);
    const uint64_t total = uint64_t(100) << 20;
    uint64_t read = 0;
    bool inOrder = true;
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(framesUntil([&] {
        inCore([&] {
            const uint32_t n = socket->stream()->available();
            buffer.resize(n);
            if (n) socket->stream()->read(buffer.data(), n);
            for (uint32_t i = 0; i < n && inOrder; ++i) inOrder = buffer[i] == uint8_t((read + i) % 251);
            read += n;
        });
        return read >= total || !inOrder;
    }));
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(read, total);
}

// ---- The secure socket

class SecureSockets : public SocketNatives {
protected:
    void SetUp() override {
        SocketNatives::SetUp();
        char pattern[] = "/tmp/nimbra-socket-tls-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string line;
        auto maker = peerOf({"certs", dir}, &line);
        ASSERT_EQ(line, "written");
        hostcfnet::setTrustAnchorsFile(dir + "/ca.pem");
        checks.autoAnswer = 1;
    }
    void TearDown() override {
        SocketNatives::TearDown();
        std::filesystem::remove_all(dir);
    }
    // s_server with the certificate name, reversing each line it reads.
    std::unique_ptr<SpawnedPeer> server(const std::string& name, const std::string& address, int port) {
        auto peer = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            "openssl", "s_server", "-accept", address + ":" + std::to_string(port), "-cert",
            dir + "/" + name + ".pem", "-key", dir + "/" + name + ".key", "-rev", "-naccept", "1"});
        if (!peer->waitFor("ACCEPT")) return nullptr;
        return peer;
    }
    // Connects, writes a line at once and waits for the outcome.
    qvmplus::SecureSocketObject* run(const char* host, int port) {
        auto* socket = static_cast<qvmplus::SecureSocketObject*>(makeSocket(true));
        connect(socket, host, port);
        asContent([&] {
            if (socket->stream()) socket->writeUTFBytes(str("abc\n"));
        });
        EXPECT_TRUE(framesUntil([&] { return socket->getConnectionResultSet(); })) << host;
        if (socket->getConnectionResult() == 0) {
            asContent([&] { socket->flush(); });
            EXPECT_TRUE(framesUntil([&] { return available(socket) >= 4; }));
        } else {
            EXPECT_TRUE(eventsHave("ioError"));
        }
        return socket;
    }

    std::string dir;
};

// The verification's outcome codes; bytes flow only over a trusted peer.
TEST_F(SecureSockets, OnlyATrustedPeerCarriesBytes) {
    const struct {
        const char* certificate;
        uint32_t code;
    } cases[] = {{"good", 0}, {"expired", 5}, {"notyet", 11}, {"wronghost", 6}, {"selfsigned", 7}};
    for (const auto& c : cases) {
        const int port = freeLoopbackPort();
        auto peer = server(c.certificate, "127.0.0.1", port);
        ASSERT_NE(peer, nullptr) << c.certificate;
        qvmplus::SecureSocketObject* socket = run("127.0.0.1", port);
        EXPECT_EQ(socket->getConnectionResult(), c.code) << c.certificate;
        if (c.code == 0) {
            std::string line;
            asContent([&] { line = utf8(socket->readUTFBytes(4)); });
            EXPECT_EQ(line, "cba\n");
            EXPECT_EQ(events(), "connect, outputProgress 0/4, socketData 4/0");
        } else {
            EXPECT_EQ(events(), "ioError 2031 Error #2031: Socket Error. URL: 127.0.0.1") << c.certificate;
        }
        EXPECT_EQ(checks.targets.back(), "tlssocket://127.0.0.1:" + std::to_string(port));
    }
}

// A peer that speaks no TLS fails the handshake (3); the IPv6 loopback is
// checked in its bracketed text and connects.
TEST_F(SecureSockets, HandshakeFailuresAndTheIPv6Loopback) {
    std::string port;
    auto echo = peerOf({"echo"}, &port);
    qvmplus::SecureSocketObject* plain = run("127.0.0.1", std::stoi(port));
    EXPECT_EQ(plain->getConnectionResult(), 3u);

    const int v6 = freeLoopbackPort();
    auto peer = server("good", "[::1]", v6);
    ASSERT_NE(peer, nullptr);
    qvmplus::SecureSocketObject* socket = run("::1", v6);
    EXPECT_EQ(checks.targets.back(), "tlssocket://[::1]:" + std::to_string(v6));
    EXPECT_EQ(socket->getConnectionResult(), 0u);
}

// Script cannot make one; the chain-building certificates are refused.
TEST_F(SecureSockets, ScriptSeesNoSecureSockets) {
    inContent("http://127.0.0.1/m.qvf", [&] {
        qvmplus::ClassClosure* cls = toplevel->playerClassNamed("vantel.net:SecureSocket");
        ASSERT_NE(cls, nullptr);
        Atom none[1] = {qvmplus::nullObjectAtom};
        EXPECT_EQ(errorOf([&] { cls->construct(0, none); }), 2014);
        EXPECT_FALSE(static_cast<qvmplus::SecureSocketClass*>(cls)->get_isSupported());
    });
    auto* socket = static_cast<qvmplus::SecureSocketObject*>(makeSocket(true));
    qvmplus::ByteArrayObject* certificate = newBytes();
    std::FILE* pem = std::fopen((dir + "/good.pem").c_str(), "rb");
    ASSERT_NE(pem, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pem)) > 0;) text.append(buffer, n);
    std::fclose(pem);
    asContent([&] { certificate->byteArray().writeUTFBytes(core->stringFromUTF8(text.c_str(), -1)); });
    EXPECT_EQ(errorIn([&] { socket->addBinaryChainBuildingCertificate(nullptr, true); }), 2004);
    EXPECT_EQ(errorIn([&] { socket->addBinaryChainBuildingCertificate(certificate, true); }), 2004);
    asContent([&] {
        EXPECT_EQ(socket->get_serverCertificate(), nullptr);
        EXPECT_FALSE(socket->getConnectionResultSet());
    });
}

// The recorded outcome as the script half's certificate status; no
// outcome recorded reads "unknown".
TEST_F(SocketNatives, RecordedOutcomesAsCertificateStatuses) {
    auto* socket = static_cast<qvmplus::SecureSocketObject*>(makeSocket(true));
    auto status = [&] {
        std::string out;
        asContent([&] {
            Atom value = toplevel->getPublicProperty(socket->atom(), str("serverCertificateStatus"));
            out = utf8(core->atomToString(value));
        });
        return out;
    };
    EXPECT_EQ(status(), "unknown");
    const struct {
        int32_t code;
        const char* status;
    } cases[] = {{0, "trusted"},           {3, "invalid"},          {11, "notYetValid"},
                 {12, "invalid"},          {99, "invalid"},         {5, "expired"},
                 {6, "principalMismatch"}, {7, "untrustedSigners"}, {10, "invalidChain"}};
    for (const auto& c : cases) {
        socket->streamSecureResult(c.code);
        EXPECT_EQ(status(), c.status) << c.code;
    }
}

// ---- The datagram socket object

class DatagramSockets : public SocketNatives {
protected:
    // The player's network objects, and how many of them were let go
    // (cancelled, left for the reaper).
    std::pair<int, int> networkObjects() {
        int all = 0, cancelled = 0;
        ASyncManager::Iterator objects(player()->async().asyncManager(), &player()->async());
        while (NetworkASync* object = objects.next()) {
            ++all;
            cancelled += object->isCancelled() ? 1 : 0;
        }
        return {all, cancelled};
    }
    qvmplus::DatagramSocketObject* make(std::string* error = nullptr) {
        qvmplus::DatagramSocketObject* made = nullptr;
        inContent("http://127.0.0.1/m.qvf", [&] {
            qvmplus::ClassClosure* cls = toplevel->playerClassNamed("vantel.net:DatagramSocket");
            ASSERT_NE(cls, nullptr);
            SandboxDomain* domain = toplevel->contentFile()->securityContext()->domain();
            if (!error) domain->sandboxType = kSandboxApplication;
            Atom none[1] = {qvmplus::nullObjectAtom};
            const int32_t id = errorOf([&] {
                made = dynamic_cast<qvmplus::DatagramSocketObject*>(
                    core->atomToScriptObject(cls->construct(0, none)));
            });
            if (error) *error = std::to_string(id);
            if (made) {
                pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(made));
                qvmplus::ClassClosure* recorders = contentClass(toplevel, "SocketRecorder");
                Atom recorderArgs[2] = {qvmplus::nullObjectAtom, made->atom()};
                recorder = core->atomToScriptObject(recorders->construct(1, recorderArgs));
                pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(recorder));
            }
        });
        return made;
    }
};

// Remote content is refused with 3205, the service made for it closed once
// the refused object goes.
TEST_F(DatagramSockets, RemoteContentIsRefusedAndItsServiceClosed) {
    const auto [before, cancelledBefore] = networkObjects();
    std::string error;
    EXPECT_EQ(make(&error), nullptr);
    EXPECT_EQ(error, "3205");
    inCore([&] { gc->collect(false, true); });
    // The refused object had its service and relay, and its destruction
    // let both go.
    EXPECT_EQ(networkObjects(), std::make_pair(before + 1, cancelledBefore + 1));
}

// A server socket of remote content is refused the same way.
TEST_F(DatagramSockets, RemoteContentGetsNoServerSocket) {
    inContent("http://127.0.0.1/m.qvf", [&] {
        qvmplus::ClassClosure* cls = toplevel->playerClassNamed("vantel.net:ServerSocket");
        ASSERT_NE(cls, nullptr);
        Atom none[1] = {qvmplus::nullObjectAtom};
        EXPECT_EQ(errorOf([&] { cls->construct(0, none); }), 3205);
    });
}

// Application content gets a working service: a datagram from a plain UDP
// socket arrives as "data" with its source.
TEST_F(DatagramSockets, ApplicationContentReceives) {
    qvmplus::DatagramSocketObject* socket = make();
    ASSERT_NE(socket, nullptr);
    inCore([&] {
        ASSERT_EQ(socket->service()->bind(0, "127.0.0.1"), qvmplus::DatagramSocketService::kNone);
        ASSERT_EQ(socket->service()->receive(), qvmplus::DatagramSocketService::kNone);
    });
    const int port = socket->service()->localPort();
    ASSERT_GT(port, 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(fd, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 5);
    ::close(fd);
    bool heard = false;
    for (int i = 0; i < 5000 && !heard; ++i) {
        platform->timerFired(1000);
        heard = events().find("data") != std::string::npos;
        usleep(1000);
    }
    EXPECT_EQ(events(), "data 127.0.0.1 5");
}

} // namespace
} // namespace player::testing
