// Remote shared objects against a scripted connection: the use request,
// change rounds and their acknowledgements through the player's frame
// tick, a server change to a property changed here, removals, the update
// rate, connect's URI check, hostile server messages; and a writer killed
// while it flushes, whose file is always a whole image.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/foundation/RecordStream.h"
#include "player/storage/SharedObjectChannel.h"
#include "player/storage/tests/SharedObjectTestSupport.h"

namespace player::testing {
namespace {

using namespace player::sharedobjects;

// A connection that keeps what the objects send.
class ScriptedChannel : public SharedObjectChannel {
public:
    bool sendSharedObjectMessage(uint8_t type, const uint8_t* bytes, int32_t length, double) override {
        types.push_back(type);
        sent.emplace_back(bytes, bytes + length);
        return true;
    }
    std::string connectionUri() const override { return uri; }
    uint32_t objectEncoding() const override { return encoding; }
    const SecurityContext* securityContext() const override { return context; }
    void reportStatus(const char* code, const char* level, const char*) override {
        statuses.push_back(std::string(code) + " " + level);
    }
    void callHandler(ScriptObject*, const uint8_t* bytes, int32_t length) override {
        calls.emplace_back(bytes, bytes + length);
    }

    std::string uri = "rtmp://media.example.com/app";
    uint32_t encoding = 0;
    const SecurityContext* context = nullptr;
    std::vector<uint8_t> types;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> statuses;
    std::vector<std::vector<uint8_t>> calls;
};

// A sent message as text: "name|event name ..." with the events' types and
// the names they carry.
std::string describe(const std::vector<uint8_t>& message) {
    RecordStream s;
    s.initReader(message.data(), int32_t(message.size()));
    auto text = [&]() {
        const uint16_t n = s.readU16();
        const uint8_t* at = s.take(n);
        return at ? std::string(reinterpret_cast<const char*>(at), n) : std::string();
    };
    std::string out = text();
    s.readU32(), s.readU32(), s.readU32();
    while (s.remaining() > 0) {
        const uint8_t type = s.readU8();
        const int32_t at = s.position();
        const int32_t end = at + 4 + int32_t(s.readU32());
        out += "|" + std::to_string(type);
        if (type == 3 || type == 10) out += " " + text();
        s.moveTo(end);
    }
    return out;
}

// A server message: the header, then events.
struct ServerMessage {
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void utf(const std::string& s) {
        u16(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    ServerMessage(const std::string& name, uint32_t flags = 0) {
        utf(name);
        u32(1), u32(flags), u32(0);
    }
    ServerMessage& event(uint8_t type, const std::vector<uint8_t>& data) {
        u8(type), u32(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    static std::vector<uint8_t> names(std::initializer_list<std::string> list) {
        ServerMessage m("");
        m.bytes.clear();
        for (const std::string& n : list) m.utf(n);
        return m.bytes;
    }
    static std::vector<uint8_t> number(const std::string& name, double value) {
        ServerMessage m("");
        m.bytes.clear();
        m.utf(name);
        m.u8(0);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        m.u32(uint32_t(bits >> 32)), m.u32(uint32_t(bits));
        return m.bytes;
    }
};

std::vector<std::string>& syncs() {
    static std::vector<std::string> seen;
    return seen;
}

// "onSync": one line per call, "name:code" per item.
void recordSync(LegacyPlayer& legacy, LegacyNativeCall& call) {
    ScriptObject* list = call.argument(0).unboxed().asObject();
    std::string line;
    for (int32_t i = 0; list && i < list->arrayLength(); ++i) {
        ScriptAtom item;
        list->getElement(i, &item);
        ScriptObject* entry = item.unboxed().asObject();
        if (!entry) continue;
        ScriptVariable* name = entry->findVariableNamed("name");
        line += (line.empty() ? "" : " ") + (name ? legacy.atomToText(name->value) : std::string()) + ":" +
                legacy.atomToText(entry->findVariableNamed("code")->value);
    }
    syncs().push_back(line);
}

class SharedObjectSyncTest : public SharedObjectTest {
protected:
    void SetUp() override {
        SharedObjectTest::SetUp();
        syncs().clear();
    }
    void TearDown() override {
        inPlayer([&] { connections.clear(); });
        SharedObjectTest::TearDown();
    }
    // A remote object of content at www.example.com connected to the
    // channel (whose legacy object is registered with the store).
    ScriptObject* connected(ScriptedChannel& channel, ScriptAtom persistence = ScriptAtom::fromBool(false)) {
        SecurityContext* context = contextFor("http://www.example.com/g.qvf", 0);
        channel.context = context;
        ScriptObject* object = createRemote(context, "game", "rtmp://media.example.com/app", persistence);
        EXPECT_NE(nullptr, object);
        if (!object) return nullptr;
        ScriptObject* handler = player()->legacy().createScriptObject(4);
        handler->setNativeFunction(recordSync);
        object->setVariable(player()->legacy().nameToAtom("onSync"), ScriptAtom::fromObjectPointer(handler),
                            0);
        ScriptObject* status = player()->legacy().createScriptObject(4);
        status->setNativeFunction(recordStatus);
        object->setVariable(player()->legacy().nameToAtom("onStatus"), ScriptAtom::fromObjectPointer(status),
                            0);
        ScriptObject* connection = player()->legacy().createScriptObject(4);
        connections.emplace_back(ScriptAtom::fromObjectPointer(connection));
        store().addChannel(connection, &channel);
        EXPECT_EQ(ScriptAtom::fromBool(true),
                  callMethod(object, kConnectMethod, {ScriptAtom::fromObjectPointer(connection)}));
        return object;
    }
    void deliver(ScriptedChannel& channel, const ServerMessage& message) {
        EXPECT_TRUE(dispatchSharedObjectMessage(store(), kSharedObjectMessageQmf0, message.bytes.data(),
                                                int32_t(message.bytes.size()), &channel));
    }
    // One frame of the player: its tick services the store.
    void frame() { player()->frameTick().advanceFrames(); }

    std::deque<RCScriptAtom> connections;
    // Outlives the player, which is shut down in TearDown.
    ScriptedChannel channel;
};

TEST_F(SharedObjectSyncTest, UseRequestChangeAndSuccessRounds) {
    inPlayer([&] {
        ScriptObject* object = connected(channel);
        ASSERT_NE(nullptr, object);
        ASSERT_EQ(1u, channel.sent.size());
        EXPECT_EQ("game|1", describe(channel.sent[0]));
        EXPECT_EQ(kSharedObjectMessageQmf0, channel.types[0]);

        // Before the use success only that event counts.
        deliver(channel, ServerMessage("game").event(4, ServerMessage::number("early", 5)));
        EXPECT_EQ(ScriptAtom::undefined(), dataValue(object, "early"));
        EXPECT_TRUE(syncs().empty());
        deliver(channel, ServerMessage("game").event(11, {}).event(4, ServerMessage::number("a", 1)));
        ASSERT_EQ(1u, syncs().size());
        EXPECT_EQ("a:change", syncs()[0]);
        EXPECT_EQ(ScriptAtom::fromInt(1, gc), dataValue(object, "a"));

        frame();
        EXPECT_EQ(1u, channel.sent.size()) << "the server's own value is not sent back";
        setData(object, "score", ScriptAtom::fromInt(10, gc));
        frame();
        ASSERT_EQ(2u, channel.sent.size());
        EXPECT_EQ("game|3 score", describe(channel.sent[1]));
        setData(object, "score", ScriptAtom::fromInt(11, gc));
        frame();
        EXPECT_EQ(2u, channel.sent.size()) << "nothing while the round is unacknowledged";
        deliver(channel, ServerMessage("game").event(5, ServerMessage::names({"score"})));
        EXPECT_EQ("score:success", syncs().back());
        frame();
        ASSERT_EQ(3u, channel.sent.size());
        EXPECT_EQ("game|3 score", describe(channel.sent[2])) << "the change made while waiting";

        // Messages of another object or connection are ignored.
        ScriptedChannel other;
        other.context = channel.context;
        const ServerMessage stray = ServerMessage("game").event(8, {});
        EXPECT_FALSE(dispatchSharedObjectMessage(store(), kSharedObjectMessageQmf0, stray.bytes.data(),
                                                 int32_t(stray.bytes.size()), &other));
        const ServerMessage unknown = ServerMessage("nobody").event(8, {});
        EXPECT_FALSE(dispatchSharedObjectMessage(store(), kSharedObjectMessageQmf0, unknown.bytes.data(),
                                                 int32_t(unknown.bytes.size()), &channel));
        EXPECT_EQ(ScriptAtom::fromInt(11, gc), dataValue(object, "score"));
    });
}

TEST_F(SharedObjectSyncTest, RejectsRemovalsAndTheUpdateRate) {
    inPlayer([&] {
        ScriptObject* object = connected(channel);
        ASSERT_NE(nullptr, object);
        deliver(channel, ServerMessage("game").event(11, {}));

        // Changed here, not acknowledged, changed by the server: rejected,
        // the server's value wins.
        setData(object, "hp", ScriptAtom::fromInt(1, gc));
        frame();
        ASSERT_EQ("game|3 hp", describe(channel.sent.back()));
        deliver(channel, ServerMessage("game").event(4, ServerMessage::number("hp", 99)));
        EXPECT_EQ("hp:reject", syncs().back());
        EXPECT_EQ(ScriptAtom::fromInt(99, gc), dataValue(object, "hp"));

        // A deleted property is sent as a removal and goes with its success.
        dataOf(object)->deleteVariable(player()->legacy().nameToAtom("hp"));
        const size_t before = channel.sent.size();
        frame();
        ASSERT_EQ(before + 1, channel.sent.size());
        EXPECT_EQ("game|10 hp", describe(channel.sent.back()));
        ScriptVariable* removal = dataOf(object)->findVariableNamed("hp");
        ASSERT_NE(nullptr, removal) << "kept, hidden, until the server answers";
        EXPECT_TRUE(removal->flags() & kVarHidden);
        deliver(channel, ServerMessage("game").event(5, ServerMessage::names({"hp"})));
        EXPECT_EQ(nullptr, dataOf(object)->findVariableNamed("hp"));

        // Rate 0: only a forced send, which close makes.
        callMethod(object, kSetFpsMethod, {ScriptAtom::fromInt(0, gc)});
        setData(object, "x", ScriptAtom::fromInt(1, gc));
        const size_t held = channel.sent.size();
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(held, channel.sent.size());
        callMethod(object, kCloseMethod);
        ASSERT_EQ(held + 2, channel.sent.size());
        EXPECT_EQ("game|3 x", describe(channel.sent[held]));
        EXPECT_EQ("game|2", describe(channel.sent[held + 1]));
        EXPECT_EQ(nullptr, sharedObjectCoreOf(object)->connection);
    });
}

TEST_F(SharedObjectSyncTest, ConnectChecksTheUriAndClosingTheConnectionDetaches) {
    channel.uri = "rtmp://media.example.com/other";
    inPlayer([&] {
        SecurityContext* context = contextFor("http://www.example.com/g.qvf", 0);
        channel.context = context;
        ScriptObject* object =
            createRemote(context, "game", "rtmp://media.example.com/app", ScriptAtom::fromBool(false));
        ASSERT_NE(nullptr, object);
        ScriptObject* status = player()->legacy().createScriptObject(4);
        status->setNativeFunction(recordStatus);
        object->setVariable(player()->legacy().nameToAtom("onStatus"), ScriptAtom::fromObjectPointer(status),
                            0);
        ScriptObject* connection = player()->legacy().createScriptObject(4);
        connections.emplace_back(ScriptAtom::fromObjectPointer(connection));
        store().addChannel(connection, &channel);
        EXPECT_EQ(ScriptAtom::fromBool(false),
                  callMethod(object, kConnectMethod, {ScriptAtom::fromObjectPointer(connection)}));
        EXPECT_EQ("SharedObject.UriMismatch error", statuses().back());
        EXPECT_TRUE(channel.sent.empty());
        EXPECT_EQ(ScriptAtom::fromBool(false),
                  callMethod(object, kConnectMethod, {ScriptAtom::fromBool(true)}))
            << "not a connection";

        channel.uri = "rtmp://media.example.com/APP";
        EXPECT_EQ(
            ScriptAtom::fromBool(true),
            callMethod(object, kConnectMethod, {ScriptAtom::fromObjectPointer(connection), text("k=1")}));
        EXPECT_EQ("game?k=1|1", describe(channel.sent.back()));
        closeSharedObjectsOf(store(), &channel);
        EXPECT_EQ(nullptr, sharedObjectCoreOf(object)->connection);
        EXPECT_EQ(nullptr, store().channelOf(connection));
    });
}

TEST_F(SharedObjectSyncTest, HostileServerMessagesAreIgnored) {
    inPlayer([&] {
        ScriptObject* object = connected(channel);
        ASSERT_NE(nullptr, object);
        deliver(channel, ServerMessage("game").event(11, {}));
        ServerMessage longEvent("game");
        longEvent.event(4, ServerMessage::number("a", 1));
        longEvent.bytes[longEvent.bytes.size() - 13] = 0x7F; // a length past the message
        deliver(channel, longEvent);
        EXPECT_EQ(ScriptAtom::undefined(), dataValue(object, "a"));
        ServerMessage cut("game");
        cut.event(4, ServerMessage::number("b", 2));
        cut.bytes.resize(cut.bytes.size() - 4);
        deliver(channel, cut);
        EXPECT_EQ(ScriptAtom::undefined(), dataValue(object, "b"));
        // A value cut short inside its event's length.
        ServerMessage inner("game");
        std::vector<uint8_t> data = ServerMessage::number("c", 3);
        data.resize(data.size() - 2);
        inner.event(4, data);
        inner.event(4, ServerMessage::number("d", 4));
        deliver(channel, inner);
        EXPECT_EQ(ScriptAtom::undefined(), dataValue(object, "c"));
        EXPECT_EQ(ScriptAtom::fromInt(4, gc), dataValue(object, "d"))
            << "the next event is read from its own start";
        // A QMF3 message on a QMF0 connection, and one without its 0 byte.
        std::vector<uint8_t> qmf3 = {0};
        qmf3.insert(qmf3.end(), inner.bytes.begin(), inner.bytes.end());
        EXPECT_FALSE(dispatchSharedObjectMessage(store(), kSharedObjectMessageQmf3, qmf3.data(),
                                                 int32_t(qmf3.size()), &channel));
        channel.encoding = 3;
        qmf3[0] = 1;
        EXPECT_FALSE(dispatchSharedObjectMessage(store(), kSharedObjectMessageQmf3, qmf3.data(),
                                                 int32_t(qmf3.size()), &channel));
        const uint8_t header[] = {0, 4, 'g', 'a'};
        EXPECT_FALSE(dispatchSharedObjectMessage(store(), kSharedObjectMessageQmf0, header, 4, &channel));
    });
}

TEST_F(SharedObjectSyncTest, ALocallyPersistedRemoteObjectKeepsItsCopy) {
    inPlayer([&] {
        ScriptObject* object = connected(channel, text("/"));
        ASSERT_NE(nullptr, object);
        SharedObjectCore* core = sharedObjectCoreOf(object);
        EXPECT_EQ(kPersistedLocally | kPersistentOnServer, core->flags);
        deliver(
            channel,
            ServerMessage("game", kPersistentOnServer).event(11, {}).event(4, ServerMessage::number("a", 1)));
        EXPECT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
        EXPECT_TRUE(fileExists(store().storeRoot() + "/www.example.com/app/game.sor"));
    });
}

// The writer is killed at random moments while it flushes one image after
// another: the file is always one of them, whole.
TEST_F(SharedObjectTest, AWriterKilledWhileFlushingLeavesAWholeImage) {
    std::string file;
    std::vector<std::vector<uint8_t>> images;
    inPlayer([&] {
        ScriptObject* object = createLocal(contextFor("http://www.example.com/g.qvf", 0), "n");
        ASSERT_NE(nullptr, object);
        for (int i = 0; i < 2; ++i) {
            setData(object, "v", text(std::string(20000 + i * 7000, char('a' + i)).c_str()));
            ASSERT_EQ(ScriptAtom::fromBool(true), callMethod(object, kFlushMethod));
            file = sharedObjectCoreOf(object)->paths.existingPath;
            images.push_back(readBytes(file));
        }
    });
    ASSERT_EQ(2u, images.size());
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The writer: the two images in turn, for ever.
            enterPlayer(*player(), [&] {
                ScriptObject* object = nullptr;
                for (SharedObjectCore* core = store().first(); core; core = core->next)
                    object = core->legacyObject();
                for (int i = 0;; ++i) {
                    setData(object, "v",
                            text(std::string(20000 + (i & 1) * 7000, char('a' + (i & 1))).c_str()));
                    callMethod(object, kFlushMethod);
                }
            });
            _exit(0);
        }
        usleep(2000 + (round * 3137) % 20000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::vector<uint8_t> now = readBytes(file);
        EXPECT_TRUE(now == images[0] || now == images[1])
            << "round " << round << ": " << now.size() << " bytes";
    }
}

} // namespace
} // namespace player::testing
