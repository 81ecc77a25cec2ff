// The session against the tool: requests fed as the transport delivers
// them, answered through the stream, the per-frame push and a lost
// connection, over a transport that keeps what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryStreamSink.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "player/telemetry/tests/ToolSide.h"

namespace player {
namespace {

using telemetry_test::FakeClock;
using telemetry_test::Param;
using telemetry_test::ToolSide;

class FakeTransport : public TelemetryTransport {
public:
    void setListener(TransportListener* l) override { listener = l; }
    bool connect() override {
        ++connects;
        return connectResult;
    }
    void close() override { ++closes; }
    bool isConnected() const override { return connected; }
    void send(const uint8_t* bytes, size_t length) override {
        sent.insert(sent.end(), bytes, bytes + length);
    }
    void flush() override { ++flushes; }
    size_t memorySize() const override { return 100; }
    uint64_t takeSendTime() override {
        const uint64_t t = sendTime;
        sendTime = 0;
        return t;
    }

    TransportListener* listener = nullptr;
    bool connectResult = true;
    bool connected = true;
    int connects = 0, closes = 0, flushes = 0;
    uint64_t sendTime = 0;
    std::vector<uint8_t> sent;
};

class CommandsTest : public ::testing::Test {
protected:
    CommandsTest() { session.start(); }

    // Delivers bytes as the transport would, then runs the frame's service
    // and pushes the stream; the lines of the stream that came with it.
    std::vector<std::string> exchange(const std::vector<uint8_t>& bytes) {
        transport.listener->onData(bytes.data(), bytes.size());
        session.tick();
        session.flush();
        return tool.read(transport.sent);
    }
    std::vector<std::string> ask(const char* method, const Param& param, std::optional<int32_t> id) {
        return answers(exchange(tool.request(method, param, id)));
    }
    // Only the answers.
    static std::vector<std::string> answers(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(".response", 0) == 0) out.push_back(line);
        return out;
    }
    static std::string ok(const std::string& result, int id) {
        return ".response{result=" + result + ",error=null,id=" + std::to_string(id) + "}";
    }
    static std::string failed(int code, const char* message, int id) {
        return ".response{result=null,error=.error{code=" + std::to_string(code) + ",message=\"" + message +
               "\",data=null},id=" + std::to_string(id) + "}";
    }

    FakeClock clock;
    FakeTransport transport;
    TelemetryStreamSink stream{&transport};
    Telemetry session{&stream, &clock, &transport};
    ToolSide tool;
};

TEST_F(CommandsTest, TheSessionOpensOnTheTransportWithItsThreeRecords) {
    ASSERT_NE(transport.listener, nullptr);
    EXPECT_EQ(transport.connects, 1);
    session.flush();
    const std::vector<std::string> lines = tool.read(transport.sent);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], ".value{name=\".tlm.version\",value=\"3,2\"}");
    EXPECT_EQ(lines[1], ".value{name=\".tlm.meta\",value=0d}");
    EXPECT_EQ(lines[2], ".value{name=\".tlm.date\",value=1700000000123d}");
}

TEST_F(CommandsTest, AFailedConnectStillOpensTheStream) {
    FakeTransport refusing;
    refusing.connectResult = false;
    TelemetryStreamSink other(&refusing);
    Telemetry second(&other, &clock, &refusing);
    second.start();
    EXPECT_TRUE(second.isActive());
    second.flush();
    ToolSide reader;
    const std::vector<std::string> lines = reader.read(refusing.sent);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(".tlm.version"), std::string::npos);
}

TEST_F(CommandsTest, TheBuiltinCommandsAnswerAsTheToolExpects) {
    struct Case {
        const char* method;
        Param param;
        std::optional<int32_t> id;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {".bufferLength.get", Param::none(), 1, {ok("1024", 1)}},
        {".bufferLength.set", Param::real(2048.5), 3, {failed(-3, "Invalid parameters", 3)}},
        {".bufferLength.get", Param::none(), 2, {ok("1024", 2)}},
        {".bufferLength.set", Param::integer(2048), 3, {ok("true", 3)}},
        {".bufferLength.get", Param::none(), 4, {ok("2048", 4)}},
        {".bufferLength.set", Param::integer(100), 5, {ok("true", 5)}},
        {".bufferLength.get", Param::none(), 6, {ok("256", 6)}},
        {".bufferLength.set", Param::none(), 9, {failed(-3, "Invalid parameters", 9)}},
        {".metric.disable", Param::string(".rend.*"), 7, {ok("true", 7)}},
        {".metric.isEnabled", Param::string(".rend.screen"), 8, {ok("false", 8)}},
        {".metric.isEnabled", Param::bare(".player.x"), 10, {ok("true", 10)}},
        {".metric.enable", Param::integer(1), 11, {failed(-3, "Invalid parameters", 11)}},
        {".metric.enable", Param::bare(".rend.gl"), 12, {ok("true", 12)}},
        {".metric.isEnabled", Param::string(".rend.gl.x"), 13, {ok("true", 13)}},
        {".spanThreshold.set", Param::real(1.0), 14, {failed(-3, "Invalid parameters", 14)}},
        {".spanThreshold.set", Param::integer(0), 15, {ok("true", 15)}},
        {".no.such", Param::none(), 4, {failed(-2, "Invalid method", 4)}},
        {".no.such", Param::none(), std::nullopt, {}},
        {nullptr, Param::none(), 16, {failed(-2, "Invalid method", 16)}},
        {".metric.disable", Param::string(".ql.*"), std::nullopt, {}},
        // Method names compare case-sensitively.
        {".BufferLength.get", Param::none(), 17, {failed(-2, "Invalid method", 17)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.method, c.param, c.id), c.expected) << (c.method ? c.method : "(no method)");
    EXPECT_EQ(session.spanThreshold(), 0u);
    EXPECT_FALSE(session.isMetricEnabled(".ql.x", false));
    EXPECT_FALSE(session.isMetricEnabled(".rend.screen", false));
}

TEST_F(CommandsTest, ADisabledFamilyLeavesTheStreamAndOthersStay) {
    ask(".metric.disable", Param::string(".rend.*"), 7);
    const uint64_t start = session.currentTime();
    clock.advance(50);
    session.writeSpan(".rend.screen", start, true, false);
    session.writeSpan(".player.render", start, true, false);
    session.writeInt(".rend.count", 3);
    session.writeInt(".player.count", 3);
    session.flush();
    std::vector<std::string> lines = tool.read(transport.sent);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_EQ(all.find(".rend."), std::string::npos) << all;
    EXPECT_NE(all.find(".span{name=\".player.render\",span=50"), std::string::npos) << all;
    EXPECT_NE(all.find(".value{name=\".player.count\",value=3}"), std::string::npos) << all;
}

TEST_F(CommandsTest, TwoRequestsInOneReadAreAnsweredInOrderOnOnePoll) {
    std::vector<uint8_t> both = tool.request(".bufferLength.set", Param::integer(4096), 21);
    const std::vector<uint8_t> second = tool.request(".bufferLength.get", Param::none(), 22);
    both.insert(both.end(), second.begin(), second.end());
    transport.listener->onData(both.data(), both.size());
    session.pollCommands();
    session.flush();
    EXPECT_EQ(answers(tool.read(transport.sent)), (std::vector<std::string>{ok("true", 21), ok("4096", 22)}));
}

TEST_F(CommandsTest, ARequestSplitAcrossReadsIsAnsweredOnceWhole) {
    const std::vector<uint8_t> bytes = tool.request(".bufferLength.get", Param::none(), 31);
    const size_t half = bytes.size() / 2;
    EXPECT_TRUE(answers(exchange({bytes.begin(), bytes.begin() + std::ptrdiff_t(half)})).empty());
    EXPECT_EQ(answers(exchange({bytes.begin() + std::ptrdiff_t(half), bytes.end()})),
              std::vector<std::string>{ok("1024", 31)});
}

TEST_F(CommandsTest, EachPollIsTimedAsACommandSpan) {
    session.setSpanThreshold(0);
    session.pollCommands();
    session.flush();
    const std::vector<std::string> lines = tool.read(transport.sent);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(".span{name=\".tlm.commandtime\"", 0), 0u) << lines.back();
}

TEST_F(CommandsTest, TheTickPushesOnceASecondUnlessTheBufferIsSmall) {
    session.tick();
    const size_t opened = transport.sent.size();
    const int flushes = transport.flushes;
    // Idle, within the second: nothing goes.
    session.writeInt(".player.x", 1);
    session.tick();
    EXPECT_EQ(transport.sent.size(), opened);
    EXPECT_EQ(transport.flushes, flushes);
    // A second later the buffer goes, ".tlm.txtime" first when time was spent.
    transport.sendTime = 42;
    clock.wallMillis += 1000;
    session.tick();
    EXPECT_GT(transport.sent.size(), opened);
    EXPECT_EQ(transport.flushes, flushes + 1);
    std::vector<std::string> lines = tool.read(transport.sent);
    EXPECT_EQ(lines.back(), ".value{name=\".tlm.txtime\",value=42}");

    // After ".bufferLength.set" [100] every tick with data pushes.
    ask(".bufferLength.set", Param::integer(100), 1);
    for (int frame = 0; frame < 3; ++frame) {
        const size_t before = transport.sent.size();
        session.writeInt(".player.frame", frame);
        session.tick();
        EXPECT_GT(transport.sent.size(), before) << frame;
    }
    // ... and a tick without data does not.
    const int idle = transport.flushes;
    session.tick();
    EXPECT_EQ(transport.flushes, idle);
}

TEST_F(CommandsTest, ALostConnectionEndsTheSessionForGood) {
    ask(".bufferLength.set", Param::integer(2048), 1);
    transport.listener->onClose();
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(transport.closes, 1);
    EXPECT_EQ(session.bufferLength(), 0u);
    const size_t sent = transport.sent.size();
    session.writeInt(".player.x", 1);
    session.tick();
    session.flush();
    const std::vector<uint8_t> late = tool.request(".bufferLength.get", Param::none(), 2);
    transport.listener->onData(late.data(), late.size());
    session.pollCommands();
    EXPECT_EQ(transport.sent.size(), sent);
    EXPECT_EQ(transport.connects, 1);
    size_t transportBytes = 0;
    session.memorySize(&transportBytes);
    EXPECT_EQ(transportBytes, 100u);
}

TEST_F(CommandsTest, OnlyResponsesAreWrittenAsResponses) {
    session.flush();
    const size_t before = transport.sent.size();
    const TelemetryErrorRecord error(-2, "Invalid method");
    session.writeResponse(&error);
    session.flush();
    EXPECT_EQ(transport.sent.size(), before);
    const TelemetryResponseRecord answer = TelemetryResponseRecord::ofBool(5, true);
    session.writeResponse(&answer);
    session.flush();
    EXPECT_EQ(answers(tool.read(transport.sent)), std::vector<std::string>{ok("true", 5)});
}

} // namespace
} // namespace player
