// The stream against an independent reader and request writer
// (tests/telemetry/qmf3.py): a dump of every record kind reads back as
// written, and requests in any member order are read as requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryQmfReader.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryRect.h"
#include "player/telemetry/TelemetryRequest.h"
#include "player/telemetry/TelemetryStreamSink.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "tests/support/peer/Peer.h"
#include "tests/support/scratch/ScratchFolder.h"

namespace player {
namespace {

class Collect : public TelemetryByteSink {
public:
    void sendBytes(const uint8_t* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
    }
    std::vector<uint8_t> data;
};

std::string run(const std::string& arguments) {
    // The build's Python, not the first python3 on the PATH.
    const std::string command = nimbra::test::python3() + " " + NIMBRA_QMF3_ORACLE + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "(python3 did not start)";
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    if (status != 0) out += "(exit " + std::to_string(status) + ")";
    return out;
}

TEST(TelemetryOracle, AnIndependentReaderReadsEveryRecordKind) {
    telemetry_test::FakeClock clock;
    clock.wallMillis = 1700000000123.0;
    Collect sent;
    TelemetryStreamSink stream(&sent);
    Telemetry session(&stream, &clock);
    session.start();
    session.writeBool(".b", true);
    session.writeUInt(".u", 4000000000u);
    session.writeInt(".i", -1);
    const uint8_t bytes[] = {1, 2, 3};
    session.writeBytes(".bytes", bytes, 3);
    const uint32_t uints[] = {1, 2};
    session.writeUIntVector(".vec", uints, 2);
    const TelemetryRect view(0, 640, 0, 480);
    session.writeValue(".view", &view, false);
    QmfArray* list = new QmfArray();
    QmfValue item;
    item.setInteger(1);
    list->appendValue(item);
    item.setString("a");
    list->appendValue(item);
    item.setBoolean(true);
    list->setMember("k", item);
    QmfValue listValue;
    listValue.setContainer(QmfValue::kArray, list, false);
    session.writeQmfValue(".list", &listValue, false);
    const uint64_t start = session.currentTime();
    clock.advance(300);
    session.writeSpan(".rend.screen", start, false, false);
    session.writeTime(".mark");
    const uint64_t load = session.currentTime();
    clock.advance(7);
    session.writeSpanString(".load", load, "file", false, false);
    const TelemetryResponseRecord answer = TelemetryResponseRecord::ofUInt(1, 1024);
    stream.writer()->writeObject(&answer);
    const TelemetryErrorRecord error(-3, "Invalid parameters");
    const TelemetryResponseRecord failed = TelemetryResponseRecord::ofError(3, &error);
    stream.writer()->writeObject(&failed);
    session.flush();

    const nimbra::testing::ScratchFolder scratch("telemetry-dump");
    const std::string path = scratch.file("sent.bin");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(sent.data.data(), 1, sent.data.size(), file);
    std::fclose(file);
    EXPECT_EQ(run("decode " + path),
              ".value{name=\".tlm.version\",value=\"3,2\"}\n"
              ".value{name=\".tlm.meta\",value=0.0}\n"
              ".value{name=\".tlm.date\",value=1700000000123.0}\n"
              ".value{name=\".b\",value=true}\n"
              ".value{name=\".u\",value=4000000000.0}\n"
              ".value{name=\".i\",value=-1}\n"
              ".value{name=\".bytes\",value=bytes:\"010203\"}\n"
              ".value{name=\".vec\",value=vector:(1,2)}\n"
              ".value{name=\".view\",value=.rect{xmin=0,xmax=640,ymin=0,ymax=480}}\n"
              ".value{name=\".list\",value=[1,\"a\"]}\n"
              ".span{name=\".rend.screen\",span=300,delta=300}\n"
              ".time{name=\".mark\",delta=0}\n"
              ".spanValue{name=\".load\",span=7,delta=7,value=\"file\"}\n"
              ".response{result=1024,error=null,id=1}\n"
              ".response{result=null,error=.error{code=-3,message=\"Invalid parameters\",data=null},id=3}\n");
}

TEST(TelemetryOracle, RequestsInAnyMemberOrderAreRead) {
    for (const char* order : {"method,params,id", "id,params,method", "params,id,method"}) {
        const std::string hex = run(std::string("request ") + order);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
            bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        ASSERT_GT(bytes.size(), 10u) << order << ": " << hex;

        QmfReferenceTables references;
        QmfReadTables reads;
        QmfClassRegistry registry;
        registry.registerTraits(TelemetryRequest::traits());
        QmfCodecContext context(&references, &reads, &registry);
        TelemetryQmfReader reader(&context, nullptr);
        reader.feed(bytes.data(), bytes.size());
        QmfObject* first = reader.readRequest();
        ASSERT_NE(first, nullptr) << order;
        auto* get = dynamic_cast<TelemetryRequest*>(first);
        ASSERT_NE(get, nullptr) << order;
        EXPECT_STREQ(get->method(), ".bufferLength.get") << order;
        EXPECT_TRUE(get->hasId());
        EXPECT_EQ(get->id(), 11);
        ASSERT_NE(get->params(), nullptr);
        EXPECT_EQ(get->params()->denseCount(), 0u);
        first->release();
        QmfObject* second = reader.readRequest();
        ASSERT_NE(second, nullptr) << order;
        auto* disable = dynamic_cast<TelemetryRequest*>(second);
        ASSERT_NE(disable, nullptr);
        EXPECT_STREQ(disable->method(), ".metric.disable");
        EXPECT_FALSE(disable->hasId());
        QmfValue pattern;
        ASSERT_TRUE(disable->params()->denseValue(0, &pattern));
        EXPECT_STREQ(pattern.text(), ".rend");
        second->release();
        EXPECT_FALSE(reader.stopped());
        EXPECT_EQ(reader.available(), 0u);
    }
}

} // namespace
} // namespace player
