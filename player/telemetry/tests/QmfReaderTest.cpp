// The stream's decoder and its value containers: every kind read and
// written back byte for byte, arrays with private tables, the request
// reader's ring (rollback, growth, limits), dictionary keys and cycles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfDictionary.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfTypedObject.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/TelemetryQmfReader.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRequest.h"
#include "player/telemetry/tests/StreamBytes.h"

namespace player {
namespace {

using namespace telemetry_test;

class Collect : public TelemetryByteSink {
public:
    void sendBytes(const uint8_t* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
    }
    Bytes data;
};

// A session's codec: writer tables, read tables, the registry with the
// request class.
struct Codec {
    QmfReferenceTables references;
    QmfReadTables reads;
    QmfClassRegistry registry;
    QmfCodecContext context{&references, &reads, &registry};
    Codec() { registry.registerTraits(TelemetryRequest::traits()); }
};

// Encodes with fresh tables.
template <class Fn>
Bytes encode(Fn&& fn) {
    QmfReferenceTables tables;
    QmfCodecContext context(&tables, nullptr, nullptr);
    Collect sent;
    TelemetryQmfWriter writer(&context, &sent);
    fn(writer);
    writer.sendBuffered();
    return sent.data;
}

// Reads one value from the bytes with fresh read tables.
bool decode(const Bytes& bytes, QmfValue* out, uint8_t* error = nullptr) {
    Codec codec;
    QmfByteArray stream(&codec.context);
    stream.append(bytes.data(), bytes.size());
    const bool ok = stream.reader().readValue(out);
    if (error) *error = stream.reader().error();
    return ok;
}

TEST(QmfReader, EveryKindReadsAndWritesBackTheSameBytes) {
    const Bytes dbl = B({0x3F, 0xF8, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* what;
        Bytes in;
        Bytes out; // empty: as in
    };
    const Case cases[] = {
        {"undefined", B({0x00}), B({0x01})},
        {"null", B({0x01}), {}},
        {"false", B({0x02}), {}},
        {"true", B({0x03}), {}},
        {"integer", B({0x04, 0xFF, 0xFF, 0xFF, 0xFE}), {}},
        {"double", B({0x05}) + dbl, {}},
        {"string", B({0x06, 0x07}) + T("abc"), {}},
        {"xml document", B({0x07, 0x09}) + T("<a/>"), {}},
        {"date", B({0x08, 0x01}) + dbl, {}},
        {"array", B({0x09, 0x05, 0x03, 'k', 0x04, 0x01, 0x01, 0x06, 0x03, 'x', 0x04, 0x02}), {}},
        {"sealed object", B({0x0A, 0x13, 0x05}) + T("pt") + B({0x03, 'x', 0x04, 0x07}), {}},
        {"dynamic object", B({0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01}), {}},
        {"xml", B({0x0B, 0x07}) + T("<b>"), {}},
        {"byte array", B({0x0C, 0x07, 1, 2, 3}), {}},
        {"int vector", B({0x0D, 0x05, 0x00, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}), {}},
        {"uint vector", B({0x0E, 0x03, 0x01, 0x80, 0, 0, 0}), {}},
        {"double vector", B({0x0F, 0x03, 0x00}) + dbl, {}},
        {"object vector", B({0x10, 0x05, 0x00, 0x03, '*', 0x04, 0x01, 0x06, 0x01}), {}},
        {"dictionary", B({0x11, 0x03, 0x01, 0x04, 0x01, 0x06, 0x03, 'a'}), {}},
        {"object twice", B({0x09, 0x05, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x02}), {}},
    };
    for (const Case& c : cases) {
        QmfValue value;
        uint8_t error = 0;
        ASSERT_TRUE(decode(c.in, &value, &error)) << c.what << " error " << int(error);
        EXPECT_EQ(value.marker(), c.in[0] == 0 ? 0 : c.in[0]) << c.what;
        const Bytes out = encode([&](TelemetryQmfWriter& w) { w.writeQmfValue(&value); });
        EXPECT_EQ(hex(out), hex(c.out.empty() ? c.in : c.out)) << c.what;
    }
}

TEST(QmfReader, NumbersAndBadMarkers) {
    Codec codec;
    QmfByteArray stream(&codec.context);
    const Bytes bytes = B({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0xC0, 0x0C, 0,
                           0,    0,    0,    0,    0,    0x05, 0x41, 0xF0, 0,    0,    0,    0,    0,    0});
    stream.append(bytes.data(), bytes.size());
    QmfReader& reader = stream.reader();
    EXPECT_EQ(reader.readInt(), -1);
    EXPECT_EQ(reader.readUIntOrDouble(), 536870911u);
    EXPECT_EQ(reader.readInt(), -3) << "a double truncated toward zero";
    EXPECT_EQ(reader.readUIntOrDouble(), 0u) << "2^32 wraps to 0";
    EXPECT_EQ(reader.error(), QmfReader::kNoError);
    EXPECT_EQ(reader.readDouble(), -1.0);
    EXPECT_EQ(reader.error(), QmfReader::kNotEnoughData);

    for (const Bytes& bad :
         {B({0x12}), B({0x06, 0x02}), B({0x0A, 0x05}), B({0x09, 0x03, 0x01, 0x09, 0x02})}) {
        QmfValue value;
        uint8_t error = 0;
        EXPECT_FALSE(decode(bad, &value, &error)) << hex(bad);
        EXPECT_EQ(error, QmfReader::kMalformed) << hex(bad);
        EXPECT_TRUE(value.isEmpty());
    }
    // Lengths beyond the bytes at hand are not enough data, and nothing is
    // allocated for them.
    for (const Bytes& short_ : {B({0x06, 0xBF, 0xFF, 0xFF, 0xFF}), B({0x0D, 0xBF, 0xFF, 0xFF, 0xFF, 0x00}),
                                B({0x11, 0x81, 0x01, 0x00}), B({0x09, 0x85, 0x01})}) {
        QmfValue value;
        uint8_t error = 0;
        EXPECT_FALSE(decode(short_, &value, &error)) << hex(short_);
        EXPECT_EQ(error, QmfReader::kNotEnoughData) << hex(short_);
    }
}

TEST(QmfReader, InlineTraitsWithTheExternalizableBitAreOrdinary) {
    QmfValue value;
    ASSERT_TRUE(decode(B({0x0A, 0x17, 0x05}) + T("pt") + B({0x03, 'x', 0x04, 0x07}), &value));
    auto* object = static_cast<QmfTypedObject*>(value.container());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getTraits()->className(), "pt");
    ASSERT_NE(object->member("x"), nullptr);
    EXPECT_EQ(object->member("x")->integer(), 7);
    ASSERT_TRUE(decode(B({0x0A, 0x07, 0x05}) + T("pt"), &value));
    EXPECT_EQ(static_cast<QmfTypedObject*>(value.container())->getTraits()->memberCount(), 0u);
}

TEST(QmfArray, AStringTwiceKeepsOneIndexAndGoesInlineOncePerSession) {
    QmfArray* array = new QmfArray();
    QmfValue text;
    text.setString("dup");
    array->appendValue(text);
    array->appendValue(text);
    EXPECT_EQ(array->denseCount(), 2u);
    EXPECT_EQ(array->readTables().stringCount(), 1u);
    QmfValue back;
    ASSERT_TRUE(array->denseValue(1, &back));
    EXPECT_STREQ(back.text(), "dup");
    QmfValue member;
    member.setInteger(5);
    array->setMember("k", member);
    const char* name = array->nextAssociativeName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "k");
    ASSERT_TRUE(array->associativeValue(&back));
    EXPECT_EQ(back.integer(), 5);
    EXPECT_EQ(array->nextAssociativeName(), nullptr);

    QmfReferenceTables tables;
    QmfCodecContext context(&tables, nullptr, nullptr);
    Collect sent;
    TelemetryQmfWriter writer(&context, &sent);
    writer.writeArray(array);
    writer.writeArray(array);
    writer.sendBuffered();
    const Bytes first = B({0x09, 0x05, 0x03, 'k', 0x04, 0x05, 0x01, 0x06, 0x07}) + T("dup") + B({0x06, 0x02});
    const Bytes second = B({0x09, 0x05, 0x00, 0x04, 0x05, 0x01, 0x06, 0x02, 0x06, 0x02});
    EXPECT_EQ(hex(sent.data), hex(first + second));
    array->release();
}

TEST(QmfDictionary, NullAndUndefinedAreOneKeyIntegerAndDoubleTwo) {
    QmfValue dictionary;
    ASSERT_TRUE(decode(B({0x11, 0x09, 0x00, 0x01, 0x04, 0x01, 0x00, 0x04, 0x02, 0x04, 0x01, 0x04,
                          0x03, 0x05, 0x3F, 0xF0, 0,    0,    0,    0,    0,    0,    0x04, 0x04}),
                       &dictionary));
    const auto* map = static_cast<const QmfDictionary*>(dictionary.container());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->count(), 3u);
    QmfValue key;
    key.setUndefined();
    ASSERT_NE(map->find(key), nullptr);
    EXPECT_EQ(map->find(key)->integer(), 2);
    key.setInteger(1);
    EXPECT_EQ(map->find(key)->integer(), 3);
    key.setDouble(1.0);
    EXPECT_EQ(map->find(key)->integer(), 4);
    key.setBoolean(true);
    EXPECT_EQ(map->find(key), nullptr);

    QmfDictionary grown;
    for (int i = 0; i < 500; ++i) {
        key.setInteger(i);
        grown.set(key, key);
    }
    EXPECT_EQ(grown.count(), 500u);
    key.setInteger(321);
    EXPECT_EQ(grown.find(key)->integer(), 321);
}

TEST(QmfReader, CyclesAreFreedAsOneGroup) {
    const int64_t baseline = QmfCounted::liveCount();
    const Bytes cycles[] = {
        B({0x09, 0x03, 0x01, 0x09, 0x00}),                            // an array holding itself
        B({0x0A, 0x13, 0x05}) + T("pt") + B({0x03, 'x', 0x0A, 0x00}), // an object holding itself
        B({0x09, 0x03, 0x01, 0x0A, 0x13, 0x05}) + T("pt") +
            B({0x03, 'x', 0x09, 0x00}),                // array -> object -> array
        B({0x11, 0x03, 0x00, 0x04, 0x01, 0x11, 0x00}), // a dictionary holding itself
        // a ".request" whose parameters hold themselves: the request's own
        // reference to them is one between members of the group too
        B({0x0A, 0x13, 0x11}) + T(".request") + B({0x0D}) + T("params") + B({0x09, 0x03, 0x01, 0x09, 0x02}),
        // [[[ref 1]], [ref 2]]: the second inner array joins the cycle late.
        B({0x09, 0x05, 0x01, 0x09, 0x03, 0x01, 0x09, 0x03, 0x01, 0x09, 0x02, 0x09, 0x03, 0x01, 0x09, 0x04}),
    };
    for (const Bytes& bytes : cycles) {
        QmfValue value;
        ASSERT_TRUE(decode(bytes, &value)) << hex(bytes);
        ASSERT_NE(value.container(), nullptr);
        ASSERT_NE(value.container()->cycleGroup(), nullptr) << hex(bytes);
        QmfValue copy = value;
        value.destroy();
        EXPECT_GT(QmfCounted::liveCount(), baseline);
        copy.destroy();
        EXPECT_EQ(QmfCounted::liveCount(), baseline) << hex(bytes);
    }
}

// A ".request" as a tool writes it, members in the order given.
class ToolRequest : public QmfObject {
public:
    ToolRequest(const char* method, const char* param, int32_t id, bool swapped)
        : QmfObject(false), method_(method), param_(param), id_(id), swapped_(swapped) {}
    const QmfTraits* getTraits() const override { return swapped_ ? &swappedTraits_ : &traits_; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        if (swapped_) {
            writer.writeInt(id_);
            writer.writeStringValue(param_);
            writer.writeStringValue(method_);
        } else {
            writer.writeStringValue(method_);
            writer.writeStringValue(param_);
            writer.writeInt(id_);
        }
    }

private:
    static constexpr const char* kNames[] = {"method", "params", "id"};
    static constexpr const char* kSwapped[] = {"id", "params", "method"};
    static inline const QmfStaticTraits traits_{".request", kNames, 3};
    static inline const QmfStaticTraits swappedTraits_{".request", kSwapped, 3};
    const char* method_;
    const char* param_;
    int32_t id_;
    bool swapped_;
};

struct ReaderFixture : TelemetryReaderNotification {
    Codec codec;
    TelemetryQmfReader reader{&codec.context, this};
    std::vector<std::string> methods;
    bool pollOnFull = true;

    void readerBufferFull() override {
        if (pollOnFull) poll();
    }
    void poll() {
        while (QmfObject* object = reader.readRequest()) {
            if (auto* request = dynamic_cast<TelemetryRequest*>(object)) {
                methods.push_back(request->method() ? request->method() : "(null)");
            }
            object->release();
            if (!reader.available()) break;
        }
    }
    void feed(const Bytes& bytes) { reader.feed(bytes.data(), bytes.size()); }
};

TEST(TelemetryQmfReader, ARequestSplitOverThreeFeedsIsReadOnceWhole) {
    const Bytes request = encode([](TelemetryQmfWriter& w) {
        const ToolRequest r(".bufferLength.get", "x", 1, false);
        w.writeObject(&r);
    });
    ReaderFixture f;
    const size_t a = 5, b = 20;
    f.feed(Bytes(request.begin(), request.begin() + a));
    EXPECT_EQ(f.reader.readRequest(), nullptr);
    EXPECT_EQ(f.reader.available(), a);
    EXPECT_EQ(f.codec.reads.stringCount(), 0u);
    EXPECT_EQ(f.codec.reads.traitsCount(), 0u);
    f.feed(Bytes(request.begin() + a, request.begin() + b));
    EXPECT_EQ(f.reader.readRequest(), nullptr);
    EXPECT_EQ(f.reader.available(), b);
    EXPECT_EQ(f.codec.reads.stringCount(), 0u);
    EXPECT_EQ(f.codec.reads.objectCount(), 0u);
    f.feed(Bytes(request.begin() + b, request.end()));
    QmfObject* object = f.reader.readRequest();
    ASSERT_NE(object, nullptr);
    auto* parsed = dynamic_cast<TelemetryRequest*>(object);
    ASSERT_NE(parsed, nullptr);
    EXPECT_STREQ(parsed->method(), ".bufferLength.get");
    EXPECT_TRUE(parsed->hasId());
    EXPECT_EQ(parsed->id(), 1);
    ASSERT_NE(parsed->params(), nullptr);
    EXPECT_FALSE(parsed->params()->isArray()) << "a bare value is a one-element list";
    QmfValue param;
    ASSERT_TRUE(parsed->params()->denseValue(0, &param));
    EXPECT_STREQ(param.text(), "x");
    object->release();
    EXPECT_EQ(f.reader.available(), 0u);
    EXPECT_EQ(f.reader.readRequest(), nullptr);
    EXPECT_FALSE(f.reader.stopped());
}

TEST(TelemetryQmfReader, OtherValuesAreSkippedAndMembersMatchByName) {
    ReaderFixture f;
    // A string, a number and an array first; then a request, and one with
    // another tool's member order, all in the same session's tables.
    Bytes both = encode([](TelemetryQmfWriter& w) {
        w.writeStringValue("s");
        w.writeInt(5);
        QmfArray* list = new QmfArray();
        QmfValue one;
        one.setInteger(1);
        list->appendValue(one);
        w.writeArray(list);
        list->release();
        const ToolRequest r(".metric.enable", ".rend", 7, false);
        w.writeObject(&r);
        const ToolRequest s(".metric.disable", ".x", 8, true);
        w.writeObject(&s);
    });
    f.feed(both);
    f.poll();
    ASSERT_EQ(f.methods.size(), 2u);
    EXPECT_EQ(f.methods[0], ".metric.enable");
    EXPECT_EQ(f.methods[1], ".metric.disable");
    EXPECT_EQ(f.reader.available(), 0u);
}

TEST(TelemetryQmfReader, TheRingGrowsForALargeRequestUpToItsLimit) {
    ReaderFixture f;
    const std::string method(3000, 'm');
    const Bytes request = encode([&](TelemetryQmfWriter& w) {
        const ToolRequest r(method.c_str(), "p", 2, false);
        w.writeObject(&r);
    });
    ASSERT_GT(request.size(), 3000u);
    f.feed(request);
    EXPECT_EQ(f.reader.capacity(), 4096u);
    f.poll();
    ASSERT_EQ(f.methods.size(), 1u);
    EXPECT_EQ(f.methods[0], method);

    // A value claiming more than the ring may ever hold stops the reader.
    ReaderFixture big;
    big.feed(B({0x06, 0xBF, 0xFF, 0xFF, 0xFF}));
    const Bytes chunk(64 * 1024, 'a');
    for (int i = 0; i < 40 && !big.reader.stopped(); ++i) big.feed(chunk);
    EXPECT_TRUE(big.reader.stopped());
    EXPECT_LE(big.reader.capacity(), TelemetryQmfReader::kMaxCapacity);
    big.feed(chunk);
    EXPECT_EQ(big.reader.readRequest(), nullptr);

    // Without anyone to consume, a full ring stops the reader.
    ReaderFixture deaf;
    deaf.pollOnFull = false;
    deaf.feed(Bytes(2000, 0x01));
    EXPECT_TRUE(deaf.reader.stopped());
}

TEST(TelemetryQmfReader, MalformedOrTooDeepDataStopsTheReader) {
    ReaderFixture deep;
    Bytes nested;
    for (int i = 0; i < 300; ++i) nested = nested + B({0x09, 0x03, 0x01});
    deep.feed(nested + B({0x01}));
    EXPECT_EQ(deep.reader.readRequest(), nullptr);
    EXPECT_TRUE(deep.reader.stopped());

    ReaderFixture shallow;
    Bytes ok;
    for (int i = 0; i < 200; ++i) ok = ok + B({0x09, 0x03, 0x01});
    shallow.feed(ok + B({0x01}));
    EXPECT_EQ(shallow.reader.readRequest(), nullptr);
    EXPECT_FALSE(shallow.reader.stopped());
    EXPECT_EQ(shallow.reader.available(), 0u);

    ReaderFixture bad;
    bad.feed(B({0x12, 0x0A}));
    EXPECT_EQ(bad.reader.readRequest(), nullptr);
    EXPECT_TRUE(bad.reader.stopped());
}

TEST(TelemetryQmfReader, RandomBytesInRandomSplitsNeverCrash) {
    std::mt19937 random(243);
    const int64_t baseline = QmfCounted::liveCount();
    for (int round = 0; round < 300; ++round) {
        ReaderFixture f;
        Bytes bytes(random() % 600);
        for (uint8_t& b : bytes) b = uint8_t(random() % 3 ? random() % 20 : random());
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 40);
            f.reader.feed(bytes.data() + at, n);
            at += n;
            f.poll();
        }
    }
    EXPECT_EQ(QmfCounted::liveCount(), baseline);
}

} // namespace
} // namespace player
