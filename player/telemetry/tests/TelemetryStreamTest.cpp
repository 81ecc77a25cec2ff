// The telemetry stream's encoder: the exact bytes of a session's records
// through the session and its stream sink, numbers at the edges of the
// integer range, string, traits and object references, and the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryRect.h"
#include "player/telemetry/TelemetryStreamSink.h"
#include "player/telemetry/tests/StreamBytes.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"

namespace player {
namespace {

using namespace telemetry_test;

// Keeps every byte sent, and each send's size.
class ByteRecorder : public TelemetryByteSink {
public:
    void sendBytes(const uint8_t* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        sends.push_back(count);
    }
    Bytes data;
    std::vector<size_t> sends;
};

// A writer over fresh tables that keeps what it encodes.
struct WriterFixture {
    QmfReferenceTables tables;
    QmfCodecContext context{&tables, nullptr, nullptr};
    ByteRecorder sent;
    TelemetryQmfWriter writer{&context, &sent};

    Bytes take() {
        writer.sendBuffered();
        Bytes out = sent.data;
        sent.data.clear();
        sent.sends.clear();
        return out;
    }
};

TEST(TelemetryStreamTest, ASessionOpensAndSpansWithTheStreamsBytes) {
    telemetry_test::FakeClock clock;
    clock.wallMillis = 1700000000123.0;
    ByteRecorder sent;
    TelemetryStreamSink sink(&sent);
    Telemetry session(&sink, &clock);
    session.start();
    session.flush();
    const Bytes opening = B({0x0A, 0x23, 0x0D}) + T(".value") + B({0x09}) + T("name") + B({0x0B}) +
                          T("value") + B({0x06, 0x19}) + T(".tlm.version") + B({0x06, 0x07}) + T("3,2") +
                          B({0x0A, 0x01, 0x06, 0x13}) + T(".tlm.meta") + B({0x05, 0, 0, 0, 0, 0, 0, 0, 0}) +
                          B({0x0A, 0x01, 0x06, 0x13}) + T(".tlm.date") +
                          B({0x05, 0x42, 0x78, 0xBC, 0xFE, 0x56, 0x87, 0xB0, 0x00});
    EXPECT_EQ(hex(sent.data), hex(opening));

    sent.data.clear();
    const uint64_t start = session.currentTime();
    clock.advance(300);
    session.writeSpan(".rend.screen", start, false, false);
    session.flush();
    // Traits index 1; "name" is string 1, sent as the reference 02.
    const Bytes span = B({0x0A, 0x33, 0x0B}) + T(".span") + B({0x02, 0x09}) + T("span") + B({0x0B}) +
                       T("delta") + B({0x06, 0x19}) + T(".rend.screen") +
                       B({0x04, 0x82, 0x2C, 0x04, 0x82, 0x2C});
    EXPECT_EQ(hex(sent.data), hex(span));

    // The same name again: a string reference of at most two bytes, the
    // record 0A 05 (traits 1) and the two numbers.
    sent.data.clear();
    const uint64_t again = session.currentTime();
    clock.advance(10);
    session.writeSpan(".rend.screen", again, false, false);
    session.flush();
    EXPECT_EQ(hex(sent.data), hex(B({0x0A, 0x05, 0x06, 0x14, 0x04, 0x0A, 0x04, 0x0A})));
    EXPECT_LE(sent.data.size(), 14u);
}

TEST(TelemetryStreamTest, AResponseWithNewNamesHasTheStreamsBytes) {
    WriterFixture f;
    const TelemetryResponseRecord response = TelemetryResponseRecord::ofUInt(1, 1024);
    f.writer.writeObject(&response);
    EXPECT_EQ(hex(f.take()),
              hex(B({0x0A, 0x33, 0x13}) + T(".response") + B({0x0D}) + T("result") + B({0x0B}) + T("error") +
                  B({0x05}) + T("id") + B({0x04, 0x88, 0x00, 0x01, 0x04, 0x01})));

    const TelemetryErrorRecord error(-2, "Invalid method");
    const TelemetryResponseRecord failed = TelemetryResponseRecord::ofError(4, &error);
    f.writer.writeObject(&failed);
    EXPECT_EQ(hex(f.take()),
              hex(B({0x0A, 0x01, 0x01, 0x0A, 0x33, 0x0D}) + T(".error") + B({0x09}) + T("code") + B({0x0F}) +
                  T("message") + B({0x09}) + T("data") + B({0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x06, 0x1D}) +
                  T("Invalid method") + B({0x01, 0x04, 0x04})));
}

TEST(TelemetryStreamTest, IntegersOutsideTwentyNineBitsBecomeDoubles) {
    struct Case {
        const char* what;
        void (*write)(TelemetryQmfWriter&);
        Bytes bytes;
    };
    const Case cases[] = {
        {"2^28-1", [](TelemetryQmfWriter& w) { w.writeInt(268435455); }, B({0x04, 0xBF, 0xFF, 0xFF, 0xFF})},
        {"2^28 unsigned", [](TelemetryQmfWriter& w) { w.writeUInt(268435456u); },
         B({0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0})},
        {"2^28 signed 64", [](TelemetryQmfWriter& w) { w.writeInt64(268435456); },
         B({0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0})},
        {"-1", [](TelemetryQmfWriter& w) { w.writeInt(-1); }, B({0x04, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"-2^28", [](TelemetryQmfWriter& w) { w.writeInt(-(1 << 28)); }, B({0x04, 0xC0, 0x80, 0x80, 0x00})},
        {"-2^28-1", [](TelemetryQmfWriter& w) { w.writeInt(-(1 << 28) - 1); },
         B({0x05, 0xC1, 0xB0, 0, 0, 0x01, 0, 0, 0})},
        {"127", [](TelemetryQmfWriter& w) { w.writeUInt64(127); }, B({0x04, 0x7F})},
        {"128", [](TelemetryQmfWriter& w) { w.writeUInt(128); }, B({0x04, 0x81, 0x00})},
        {"16384", [](TelemetryQmfWriter& w) { w.writeInt(16384); }, B({0x04, 0x81, 0x80, 0x00})},
        {"2^21", [](TelemetryQmfWriter& w) { w.writeInt(1 << 21); }, B({0x04, 0x80, 0xC0, 0x80, 0x00})},
        {"2^64-1", [](TelemetryQmfWriter& w) { w.writeUInt64(~uint64_t(0)); },
         B({0x05, 0x43, 0xF0, 0, 0, 0, 0, 0, 0})},
        {"double", [](TelemetryQmfWriter& w) { w.writeDouble(1.5); },
         B({0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0})},
        {"booleans", [](TelemetryQmfWriter& w) { w.writeBoolean(true), w.writeBoolean(false); },
         B({0x03, 0x02})},
        {"null object", [](TelemetryQmfWriter& w) { w.writeObject(nullptr); }, B({0x01})},
        {"null string", [](TelemetryQmfWriter& w) { w.writeStringValue(nullptr); }, B({0x01})},
    };
    for (const Case& c : cases) {
        WriterFixture f;
        c.write(f.writer);
        EXPECT_EQ(hex(f.take()), hex(c.bytes)) << c.what;
        EXPECT_EQ(f.writer.depth(), 0u) << c.what;
        EXPECT_GE(f.writer.topLevelCount(), 1u) << c.what;
    }
}

TEST(TelemetryStreamTest, EmptyNamesStayOutOfTheStringTable) {
    WriterFixture f;
    f.writer.writeStringValue("");
    f.writer.writeStringValue("");
    f.writer.writeStringValue("x");
    f.writer.writeStringValue("x");
    EXPECT_EQ(hex(f.take()), hex(B({0x06, 0x01, 0x06, 0x01, 0x06, 0x03, 'x', 0x06, 0x00})));
    EXPECT_EQ(f.tables.stringCount(), 1);
    EXPECT_EQ(f.writer.topLevelCount(), 4u);
}

// A counted object holding two members: the same child twice.
class PairObject : public QmfObject {
public:
    explicit PairObject(const QmfObject* child) : QmfObject(false), child_(child) {}
    const QmfTraits* getTraits() const override { return &traits_; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        writer.writeObject(child_);
        writer.writeObject(child_);
    }

private:
    static constexpr const char* kNames[] = {"a", "b"};
    static inline const QmfStaticTraits traits_{"pair", kNames, 2};
    const QmfObject* child_;
};

class LeafObject : public QmfObject {
public:
    LeafObject() : QmfObject(false) {}
    const QmfTraits* getTraits() const override { return &traits_; }
    void writeMembers(TelemetryQmfWriter& writer) const override { writer.writeInt(7); }

private:
    static constexpr const char* kNames[] = {"n"};
    static inline const QmfStaticTraits traits_{"leaf", kNames, 1};
};

TEST(TelemetryStreamTest, AnObjectIsSentOncePerTopLevelValue) {
    WriterFixture f;
    const LeafObject leaf;
    const PairObject pair(&leaf);
    f.writer.writeObject(&pair);
    const Bytes leafInline = B({0x0A, 0x13, 0x09}) + T("leaf") + B({0x03}) + T("n") + B({0x04, 0x07});
    // The pair is object 0, the leaf object 1: its second appearance is 0A 02.
    const Bytes first = B({0x0A, 0x23, 0x09}) + T("pair") + B({0x03}) + T("a") + B({0x03}) + T("b") +
                        leafInline + B({0x0A, 0x02});
    EXPECT_EQ(hex(f.take()), hex(first));
    EXPECT_EQ(f.writer.topLevelCount(), 1u);
    EXPECT_EQ(f.tables.objectCount(), 0);

    // A new top-level value: the objects in full again, their names and
    // traits by reference.
    f.writer.writeObject(&pair);
    EXPECT_EQ(hex(f.take()), hex(B({0x0A, 0x01, 0x0A, 0x05, 0x04, 0x07, 0x0A, 0x02})));
    EXPECT_EQ(f.tables.traitsCount(), 2);
}

TEST(TelemetryStreamTest, RecordsOfEveryKindAndValueEncode) {
    telemetry_test::FakeClock clock;
    ByteRecorder sent;
    TelemetryStreamSink sink(&sent);
    Telemetry session(&sink, &clock);
    session.start();
    session.flush();
    sent.data.clear();

    const uint8_t bytes[] = {1, 2, 3};
    session.writeBytes(".b", bytes, 3);
    const uint32_t uints[] = {1, 0xFFFFFFFF};
    session.writeUIntVector(".u", uints, 2);
    const TelemetryRect rect(0, 640, -1, 480);
    session.writeValue(".r", &rect, false);
    session.writeValue(".n", nullptr, false);
    session.writeTime(".t");
    session.writeSpanInt(".s", 0, -5, true, false);
    session.flush();
    const Bytes expected =
        B({0x0A, 0x01, 0x06, 0x05}) + T(".b") + B({0x0C, 0x07, 1, 2, 3}) + B({0x0A, 0x01, 0x06, 0x05}) +
        T(".u") + B({0x0E, 0x05, 0x00, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}) + B({0x0A, 0x01, 0x06, 0x05}) +
        T(".r") + B({0x0A, 0x43, 0x0B}) + T(".rect") + B({0x09}) + T("xmin") + B({0x09}) + T("xmax") +
        B({0x09}) + T("ymin") + B({0x09}) + T("ymax") +
        B({0x04, 0x00, 0x04, 0x85, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x83, 0x60}) +
        B({0x0A, 0x01, 0x06, 0x05}) + T(".n") + B({0x01}) + B({0x0A, 0x23, 0x0B}) + T(".time") +
        B({0x02, 0x0B}) + T("delta") + B({0x06, 0x05}) + T(".t") + B({0x04, 0x00}) + B({0x0A, 0x43, 0x15}) +
        T(".spanValue") + B({0x02, 0x09}) + T("span") + B({0x22, 0x04, 0x06, 0x05}) + T(".s") +
        B({0x04, 0x00, 0x04, 0x00}) + B({0x04, 0xFF, 0xFF, 0xFF, 0xFB});
    EXPECT_EQ(hex(sent.data), hex(expected));
}

TEST(TelemetryStreamTest, TheBufferKeepsItsRequestedLengthAndSendsLargePutsWhole) {
    WriterFixture f;
    EXPECT_EQ(f.writer.capacity(), 1024u);
    f.writer.setBufferLength(10);
    EXPECT_EQ(f.writer.capacity(), 256u);
    EXPECT_EQ(f.writer.requestedLength(), 10u);
    f.writer.setBufferLength(5000000);
    EXPECT_EQ(f.writer.capacity(), 1048576u);
    EXPECT_EQ(f.writer.requestedLength(), 5000000u);
    f.writer.setBufferLength(1024);

    const Bytes big(2000, 0x5A);
    f.writer.put(big.data(), big.size());
    EXPECT_EQ(f.writer.used(), 0u);
    ASSERT_EQ(f.sent.sends.size(), 1u);
    EXPECT_EQ(f.sent.sends[0], 2000u);

    // Bytes that do not fit push the buffer first, then start it again.
    const Bytes part(1000, 1);
    f.writer.put(part.data(), part.size());
    f.writer.put(part.data(), part.size());
    EXPECT_EQ(f.sent.sends.size(), 2u);
    EXPECT_EQ(f.sent.sends[1], 1000u);
    EXPECT_EQ(f.writer.used(), 1000u);
    // Shrinking below what is buffered sends it first; growing keeps it.
    f.writer.setBufferLength(300);
    EXPECT_EQ(f.sent.sends.size(), 3u);
    EXPECT_EQ(f.writer.used(), 0u);
    f.writer.put(part.data(), 100);
    f.writer.setBufferLength(4096);
    EXPECT_EQ(f.writer.used(), 100u);
    EXPECT_EQ(std::memcmp(f.writer.buffer(), part.data(), 100), 0);
}

// A record of three members, as the memory events are.
constexpr const char* kProbeMembers[] = {"time", "id", "type"};
const QmfStaticTraits kProbeTraits(".probe.record", kProbeMembers, 3);
class ProbeRecord : public TelemetryRecordObject {
public:
    ProbeRecord(uint64_t time, uint64_t id, const char* type) : time_(time), id_(id), type_(type) {}
    const QmfTraits* getTraits() const override { return &kProbeTraits; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        writer.writeUInt64(time_);
        writer.writeUInt64(id_);
        writer.writeStringValue(type_);
    }

private:
    uint64_t time_, id_;
    const char* type_;
};

// Records encoded in place from their prefix, numbers and the type's
// reference carry the bytes writeValue gives them, numbers at the integer
// range's edges and past it included; parts not yet in the tables go the
// usual way.
TEST(TelemetryStreamTest, RecordsEncodedInPlaceHaveTheUsualBytes) {
    const uint64_t numbers[] = {0, 127, 128, 16383, 16384, (1u << 28) - 1, 1u << 28, 0x7F1234567890ull};
    const char* types[] = {"[object A]", "[object B]"};
    telemetry_test::FakeClock clock;
    ByteRecorder usual, direct;
    TelemetryStreamSink usualSink(&usual), directSink(&direct);
    Telemetry usualSession(&usualSink, &clock), directSession(&directSink, &clock);
    usualSession.start();
    directSession.start();
    int inPlace = 0, fallback = 0;
    for (uint64_t time : numbers)
        for (uint64_t id : numbers)
            for (const char* type : types) {
                const ProbeRecord record(time, id, type);
                usualSession.writeValue(".probe", &record, false);
                Telemetry::DirectRecords batch(&directSession);
                ASSERT_TRUE(batch.passes(".probe"));
                TelemetryQmfWriter* writer = batch.writer();
                ASSERT_NE(writer, nullptr);
                uint8_t prefix[TelemetryQmfWriter::kMaxRecordPrefix];
                uint8_t reference[8];
                const uint32_t prefixLength =
                    writer->recordPrefix(TelemetryValueRecord::traits(), ".probe", &kProbeTraits, prefix);
                const uint32_t referenceLength =
                    writer->stringValueReference(type, std::strlen(type), reference);
                if (!prefixLength || !referenceLength) {
                    batch.writeValue(".probe", &record);
                    ++fallback;
                    continue;
                }
                uint8_t* out = writer->reserveValue(64);
                ASSERT_NE(out, nullptr);
                uint32_t n = 0;
                std::memcpy(out, prefix, prefixLength);
                n += prefixLength;
                n += TelemetryQmfWriter::encodeUInt64(time, out + n);
                n += TelemetryQmfWriter::encodeUInt64(id, out + n);
                std::memcpy(out + n, reference, referenceLength);
                writer->endValueAt(n + referenceLength);
                ++inPlace;
            }
    usualSession.flush();
    directSession.flush();
    // The first record enters the classes, the name and "[object A]"; the
    // second "[object B]"; every other one is encoded in place.
    EXPECT_EQ(fallback, 2);
    EXPECT_EQ(inPlace, 8 * 8 * 2 - 2);
    EXPECT_EQ(hex(direct.data), hex(usual.data));
    // With the session closed the batch writes nothing.
    directSession.stop();
    Telemetry::DirectRecords closed(&directSession);
    EXPECT_FALSE(closed.passes(".probe"));
    EXPECT_EQ(closed.writer(), nullptr);
}

TEST(TelemetryStreamTest, TablesGrowAndClearPerKind) {
    QmfReferenceTables tables;
    char name[16];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        EXPECT_EQ(tables.addString(name), i);
    }
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        EXPECT_EQ(tables.findString(name, std::strlen(name)), i);
    }
    EXPECT_EQ(tables.findString("n300", 4), -1);
    int objects[300];
    for (int i = 0; i < 300; ++i) tables.addObject(&objects[i]);
    EXPECT_EQ(tables.findObject(&objects[299]), 299);
    EXPECT_EQ(tables.reserveObjectIndex(), 300);
    tables.clearObjects();
    EXPECT_EQ(tables.findObject(&objects[0]), -1);
    EXPECT_EQ(tables.findString("n7", 2), 7);
    // A lookup found again at the same place is still forgotten with its
    // table.
    std::snprintf(name, sizeof(name), "n7");
    EXPECT_EQ(tables.findString(name, 2), 7);
    int traits = 0;
    tables.addTraits(&traits);
    EXPECT_EQ(tables.findTraits(&traits), 0);
    EXPECT_EQ(tables.findTraits(&traits), 0);
    tables.clearStrings();
    tables.clearTraits();
    EXPECT_EQ(tables.findString(name, 2), -1);
    EXPECT_EQ(tables.findTraits(&traits), -1);
    // The key hashes: bytes sign-extended, the address's eight bytes.
    EXPECT_EQ(QmfReferenceTables::hashBytes("\xFF", 1), 0xFFFFFFFFu);
    EXPECT_EQ(QmfReferenceTables::hashBytes("ab", 2), uint32_t(('a' << 4) ^ 'b'));
    EXPECT_EQ(QmfReferenceTables::hashAddress(nullptr), 0x9be17165u);
}

} // namespace
} // namespace player
