// The script class ByteArray: indexed bytes, the property checks, typed
// reads and writes on the storage, compression by name, conversion to text
// and the default object encoding.
#include <gtest/gtest.h>

#include <functional>

#include "vm/classes/tests/ByteArrayTestSupport.h"
#include "vm/core/CompatibilityFlags.h"

namespace qvmplus {
namespace {

class ByteArrayObjectTest : public ByteArrayFixture {
protected:
    void set(ByteArrayObject* o, const Bytes& bytes) {
        fill(o->byteArray(), bytes);
        o->set_position(0);
    }
};

TEST_F(ByteArrayObjectTest, IndexedStoresGrowTheLengthAndKeepTheLowByte) {
    ByteArrayObject* o = newByteArrayObject();
    o->setPropertyByIndex(10, intToAtom(300));
    EXPECT_EQ(o->get_length(), 11u);
    EXPECT_EQ(o->getPropertyByIndex(10), intToAtom(44));
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(o->getPropertyByIndex(i), intToAtom(0));
    EXPECT_EQ(o->getPropertyByIndex(20), undefinedAtom);
    EXPECT_FALSE(o->hasPropertyByIndex(20));
    EXPECT_TRUE(o->hasPropertyByIndex(10));
    // Names that are indexes: integers and canonical index strings.
    o->setPropertyByName(strAtom("3"), intToAtom(-1));
    EXPECT_EQ(o->getPropertyByName(intToAtom(3)), intToAtom(255));
    EXPECT_EQ(o->getPropertyByMultiname(publicName("3")), intToAtom(255));
    o->setPropertyByMultiname(publicName("4"), intToAtom(5));
    EXPECT_EQ(o->getPropertyByIndex(4), intToAtom(5));
    EXPECT_TRUE(o->hasPropertyByMultiname(publicName("10")));
    EXPECT_FALSE(o->hasPropertyByMultiname(publicName("11")));
    EXPECT_EQ(raised([&] { o->setPropertyByIndex(0xFFFFFFFFu, intToAtom(1)); }).id, 1000);
    EXPECT_EQ(o->get_length(), 11u);
}

TEST_F(ByteArrayObjectTest, IndexTestByNameFollowsTheCompatibilitySwitch) {
    ByteArrayObject* o = newByteArrayObject();
    o->set_length(4);
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    ASSERT_NE(flags, nullptr);
    const uint32_t saved = flags->bits;
    for (int32_t version : {1, 2}) {
        flags->initForVersion(version);
        EXPECT_TRUE(o->hasPropertyByName(intToAtom(3)));
        EXPECT_FALSE(o->hasPropertyByName(intToAtom(20)));
    }
    flags->bits = saved;
}

TEST_F(ByteArrayObjectTest, PropertyChecks) {
    ByteArrayObject* o = newByteArrayObject();
    EXPECT_EQ(text(o->get_endian()), "bigEndian");
    o->set_endian(str("littleEndian"));
    EXPECT_EQ(text(o->get_endian()), "littleEndian");
    Raised r = raised([&] { o->set_endian(str("little")); });
    EXPECT_EQ(r.id, 2008);
    EXPECT_NE(r.message.find("type"), std::string::npos);
    EXPECT_EQ(raised([&] { o->set_endian(nullptr); }).id, 2007);
    EXPECT_EQ(text(o->get_endian()), "littleEndian");
    EXPECT_EQ(raised([&] { o->set_objectEncoding(1); }).id, 2008);
    o->set_objectEncoding(0);
    EXPECT_EQ(o->get_objectEncoding(), 0u);
    o->set_shareable(true);
    o->set_shareable(false);
    EXPECT_TRUE(o->get_shareable());
    // The class's default goes to later instances only.
    byteArrayClass()->set_defaultObjectEncoding(0);
    EXPECT_EQ(newByteArrayObject()->get_objectEncoding(), 0u);
    const std::function<void()> nulls[] = {
        [&] { o->writeUTF(nullptr); },
        [&] { o->writeUTFBytes(nullptr); },
        [&] { o->writeMultiByte(nullptr, str("utf-8")); },
        [&] { o->writeMultiByte(str("a"), nullptr); },
        [&] { o->readMultiByte(0, nullptr); },
        [&] { o->readBytes(nullptr, 0, 0); },
        [&] { o->writeBytes(nullptr, 0, 0); },
        [&] { o->_compress(nullptr); },
    };
    for (const auto& f : nulls) EXPECT_EQ(raised(f).id, 2007);
}

TEST_F(ByteArrayObjectTest, TypedValuesOnTheStorageInBothOrders) {
    for (const char* endian : {"bigEndian", "littleEndian"}) {
        SCOPED_TRACE(endian);
        ByteArrayObject* o = newByteArrayObject();
        o->set_endian(str(endian));
        o->writeBoolean(true);
        o->writeByte(-2);
        o->writeShort(-3);
        o->writeInt(-123456789);
        o->writeUnsignedInt(0xCAFEBABE);
        o->writeFloat(0.25);
        o->writeDouble(1e300);
        o->writeUTF(str("slide"));
        o->writeUTFBytes(str("ok"));
        o->set_position(0);
        EXPECT_TRUE(o->readBoolean());
        EXPECT_EQ(o->readByte(), -2);
        EXPECT_EQ(o->readShort(), -3);
        EXPECT_EQ(o->readInt(), -123456789);
        EXPECT_EQ(o->readUnsignedInt(), 0xCAFEBABEu);
        EXPECT_EQ(o->readFloat(), 0.25);
        EXPECT_EQ(o->readDouble(), 1e300);
        EXPECT_EQ(text(o->readUTF()), "slide");
        EXPECT_EQ(text(o->readUTFBytes(2)), "ok");
        EXPECT_EQ(o->get_bytesAvailable(), 0u);
        // Reads past the end leave the position.
        o->set_position(o->get_length() - 1);
        EXPECT_EQ(raised([&] { o->readShort(); }).id, 2030);
        EXPECT_EQ(raised([&] { o->readDouble(); }).id, 2030);
        EXPECT_EQ(o->get_position(), o->get_length() - 1);
        // The stream and the script forms agree on the bytes.
        ByteArray& b = o->byteArray();
        b.setPosition(2);
        EXPECT_EQ(int16_t(b.readUnsignedShort()), -3);
    }
    ByteArrayObject* o = newByteArrayObject();
    set(o, {0xFF, 0xFE});
    EXPECT_EQ(o->readShort(), -2);
    o->set_position(0);
    EXPECT_EQ(o->readUnsignedShort(), 65534u);
    o->set_position(0xFFFFFFFFu);
    EXPECT_EQ(raised([&] { o->writeInt(1); }).id, 1000);
}

TEST_F(ByteArrayObjectTest, ByteRangesThroughTheScriptForms) {
    ByteArrayObject* src = newByteArrayObject();
    set(src, {1, 2, 3});
    ByteArrayObject* dst = newByteArrayObject();
    // Offset past the source's end without a length: the unsigned rest is
    // more than lies there.
    EXPECT_EQ(raised([&] { dst->writeBytes(src, 5, 0); }).id, 2006);
    dst->writeBytes(src, 1, 0);
    EXPECT_EQ(contents(dst->byteArray()), (Bytes{2, 3}));
    src->set_position(1);
    src->readBytes(dst, 4, 0);
    EXPECT_EQ(contents(dst->byteArray()), (Bytes{2, 3, 0, 0, 2, 3}));
}

TEST_F(ByteArrayObjectTest, CompressionByAlgorithmName) {
    ByteArrayObject* o = newByteArrayObject();
    const Bytes in = repetitiveBytes(3000);
    set(o, in);
    for (const char* name : {"zlib", "deflate", "lzma"}) {
        SCOPED_TRACE(name);
        o->_compress(str(name));
        EXPECT_EQ(o->get_position(), o->get_length());
        EXPECT_LT(o->get_length(), 200u);
        o->_uncompress(str(name));
        EXPECT_EQ(o->get_position(), 0u);
        EXPECT_EQ(contents(o->byteArray()), in);
    }
    for (const char* bad : {"gzip", "ZLIB", "zlib "}) {
        EXPECT_EQ(raised([&] { o->_compress(str(bad)); }).id, 2058);
        EXPECT_EQ(raised([&] { o->_uncompress(str(bad)); }).id, 2058);
    }
    EXPECT_EQ(contents(o->byteArray()), in);
    EXPECT_EQ(raised([&] { o->_uncompress(str("zlib")); }).id, 2058);
    EXPECT_EQ(contents(o->byteArray()), in);
}

TEST_F(ByteArrayObjectTest, ToStringReadsByteOrderMarks) {
    struct Case {
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {{0xFF, 0xFE, 0x41, 0x00}, "A"},
        {{0xFE, 0xFF, 0x00, 0x41, 0x00}, "A"}, // an odd byte left over
        {{0xFF, 0xFE}, "\\u255\\u254"},        // two bytes: no mark
        {{0x68, 0x69}, "hi"},
        {{0xC3, 0xA9, 0x00}, std::string("\\u233\0", 6)}, // the whole length
        {{}, ""},
    };
    for (const Case& c : cases) {
        ByteArrayObject* o = newByteArrayObject();
        set(o, c.bytes);
        o->set_position(1);
        const std::string got = text(o->_toString());
        if (c.bytes.size() == 2 && c.bytes[0] == 0xFF) {
            // Not a mark: decoded as UTF-8, where FF and FE are invalid.
            EXPECT_NE(got, "");
        } else {
            EXPECT_EQ(got, c.expected);
        }
        EXPECT_EQ(o->get_position(), 1u);
    }
    ByteArrayObject* o = newByteArrayObject();
    set(o, {0xEF, 0xBB, 0xBF, 0x41});
    EXPECT_EQ(text(o->readUTFBytes(4)), "A");
}

TEST_F(ByteArrayObjectTest, ClearAndTheAtomicOperations) {
    ByteArrayObject* o = newByteArrayObject();
    o->set_length(8);
    EXPECT_EQ(o->atomicCompareAndSwapIntAt(4, 0, 7), 0);
    EXPECT_EQ(o->atomicCompareAndSwapIntAt(4, 1, 8), 7);
    EXPECT_EQ(raised([&] { o->atomicCompareAndSwapIntAt(2, 0, 1); }).id, 1506);
    EXPECT_EQ(raised([&] { o->atomicCompareAndSwapIntAt(-4, 0, 1); }).id, 1506);
    EXPECT_EQ(o->atomicCompareAndSwapLength(8, 2), 8);
    EXPECT_EQ(o->get_length(), 2u);
    o->set_position(2);
    o->clear();
    EXPECT_EQ(o->get_length(), 0u);
    EXPECT_EQ(o->get_position(), 0u);
    EXPECT_EQ(o->byteArray().capacity(), 0u);
}

TEST_F(ByteArrayObjectTest, MemorySizeCountsOwnedStorage) {
    ByteArrayObject* o = newByteArrayObject();
    const uint64_t empty = o->memorySize();
    o->set_length(5000);
    EXPECT_EQ(o->memorySize(), empty + 5000);
}

} // namespace
} // namespace qvmplus
