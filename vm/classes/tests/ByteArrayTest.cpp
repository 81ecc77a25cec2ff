// The byte array buffer and its streams: growth and limits, cursor rules,
// borrowed storage, typed reads and writes in both byte orders, UTF text and
// byte ranges, the atomic operations, domain memory and shared buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "gc/SafepointScope.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/tests/ByteArrayTestSupport.h"

namespace qvmplus {
namespace {

class ByteArrayTest : public ByteArrayFixture {};

TEST_F(ByteArrayTest, GrowthDoublesFromA4096FloorAndScriptLengthsStartExact) {
    ByteArray b(toplevel());
    EXPECT_EQ(b.getLength(), 0u);
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.bytes(), nullptr);
    b.writeU8(1);
    EXPECT_EQ(b.capacity(), 4096u);
    b.setPosition(4096);
    b.writeU8(2);
    EXPECT_EQ(b.capacity(), 8192u);
    b.setPosition(8192);
    b.writeU8(3);
    EXPECT_EQ(b.capacity(), 16384u);
    // A write needing more than double takes its end.
    Bytes big(40000, 9);
    b.write(big.data(), uint32_t(big.size()));
    EXPECT_EQ(b.capacity(), 8193u + 40000u);
    EXPECT_EQ(b.bytes()[0], 1);
    EXPECT_EQ(b.bytes()[4096], 2);

    ByteArray s(toplevel());
    s.setLength(10, true);
    EXPECT_EQ(s.capacity(), 10u);
    s.setLength(11, true);
    EXPECT_EQ(s.capacity(), 4096u);
    ByteArray p(toplevel());
    p.setLength(10, false);
    EXPECT_EQ(p.capacity(), 4096u);
}

TEST_F(ByteArrayTest, ShorterLengthKeepsBytesAndNewStorageIsZero) {
    ByteArray b(toplevel());
    fill(b, {1, 2, 3, 4, 5, 6});
    b.setLength(2, true);
    EXPECT_EQ(b.getPosition(), 2u); // clamped to the new length
    b.setLength(6, true);
    EXPECT_EQ(contents(b), (Bytes{1, 2, 3, 4, 5, 6}));
    // Growing past the capacity copies only the length.
    b.setLength(2, true);
    b.setLength(5000, true);
    EXPECT_EQ(b.bytes()[1], 2);
    for (uint32_t i = 2; i < 5000; ++i) ASSERT_EQ(b.bytes()[i], 0) << i;
}

TEST_F(ByteArrayTest, LargeScriptLengthsMoveIn24MiBSteps) {
    ByteArray b(toplevel());
    b.setLength(30000000, true);
    EXPECT_EQ(b.capacity(), 50331648u);
    b.bytes();
    b.writableAt(29999999)[0] = 7;
    b.setLength(100, true);
    EXPECT_EQ(b.capacity(), 25165824u);
    EXPECT_EQ(b.getLength(), 100u);
    // Player lengths never shrink the storage.
    b.setLength(10, false);
    EXPECT_EQ(b.capacity(), 25165824u);
}

TEST_F(ByteArrayTest, LimitsRaiseMemoryErrorAndChangeNothing) {
    ByteArray b(toplevel());
    fill(b, {1, 2, 3});
    const std::function<void()> cases[] = {
        [&] { b.setLength(ByteArray::kMaxCapacity, true); },
        [&] { b.setLength(0xFFFFFFFFu, false); },
        [&] { b.ensureCapacity(ByteArray::kMaxCapacity); },
        [&] {
            b.setPosition(ByteArray::kMaxCapacity - 1);
            b.writeShort(1);
        },
        [&] {
            b.setPosition(0xFFFFFFFFu);
            b.writeU8(1);
        },
        [&] { b.writableAt(0xFFFFFFFFu); },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raised(c).id, 1000);
        EXPECT_EQ(contents(b), (Bytes{1, 2, 3}));
        EXPECT_EQ(b.capacity(), 4096u);
    }
    ScriptException* error = nullptr;
    EXPECT_FALSE(b.tryEnsureCapacity(ByteArray::kMaxCapacity, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorId(), 1000);
    EXPECT_TRUE(b.tryEnsureCapacity(9000, &error));
    EXPECT_GE(b.capacity(), 9000u);
}

TEST_F(ByteArrayTest, CursorBeyondTheLengthReadsNothingAndWritesExtendWithZeroGap) {
    ByteArray b(toplevel());
    fill(b, {1, 2});
    b.setPosition(10);
    EXPECT_EQ(b.available(), 0u);
    b.writeU8(9);
    EXPECT_EQ(contents(b), (Bytes{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST_F(ByteArrayTest, ReadPastTheEndRaises2030AndKeepsThePosition) {
    ByteArray b(toplevel());
    fill(b, {1, 2, 3});
    b.setPosition(1);
    const std::function<void()> reads[] = {
        [&] { b.readInt(); },
        [&] { b.readDouble(); },
        [&] { b.readUTFBytes(3); },
        [&] { b.readUTF(); }, // length 0x0203 > 1 byte left
        [&] {
            uint8_t out[3];
            b.read(out, 3);
        },
        [&] { b.readMultiByte(5, str("utf-8")); },
    };
    for (const auto& r : reads) {
        EXPECT_EQ(raised(r).id, 2030);
        EXPECT_EQ(b.getPosition(), 1u) << &r - reads;
        b.setPosition(1);
    }
    EXPECT_EQ(b.readUnsignedShort(), 0x0203u);
}

TEST_F(ByteArrayTest, TypedValuesRoundTripInBothByteOrders) {
    for (uint32_t endian : {DataIOBase::kBigEndian, DataIOBase::kLittleEndian}) {
        ByteArray b(toplevel());
        b.endian = endian;
        b.writeBoolean(true);
        b.writeU8(0xFE);
        b.writeShort(0xBEEF);
        b.writeInt(-123456789);
        b.writeUnsignedInt(0xCAFEBABE);
        b.writeFloat(1.5f);
        b.writeDouble(-0.1);
        b.writeUTF(str("tiles"));
        b.setPosition(0);
        EXPECT_TRUE(b.readBoolean());
        EXPECT_EQ(b.readUnsignedByte(), 0xFE);
        EXPECT_EQ(b.readUnsignedShort(), 0xBEEF);
        EXPECT_EQ(b.readInt(), -123456789);
        EXPECT_EQ(b.readUnsignedInt(), 0xCAFEBABEu);
        EXPECT_EQ(b.readFloat(), 1.5f);
        EXPECT_EQ(b.readDouble(), -0.1);
        EXPECT_EQ(text(b.readUTF()), "tiles");
        EXPECT_EQ(b.available(), 0u);
        // The bytes of 0xBEEF show the order.
        EXPECT_EQ(b.bytes()[2], endian == DataIOBase::kBigEndian ? 0xBE : 0xEF);
    }
}

TEST_F(ByteArrayTest, DoubleLayoutInEachOrder) {
    ByteArray be(toplevel());
    be.writeDouble(1.0);
    EXPECT_EQ(contents(be), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    ByteArray le(toplevel());
    le.endian = DataIOBase::kLittleEndian;
    le.writeDouble(1.0);
    EXPECT_EQ(contents(le), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST_F(ByteArrayTest, UtfBytesSkipTheMarkAndStopAtZeroButConsumeAll) {
    struct Case {
        Bytes bytes;
        const char* expected;
    };
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {{0xEF, 0xBB, 0xBF}, ""},
        {{0x61, 0x62, 0x00, 0x63, 0x64}, "ab"},
        {{0xC3, 0xA9}, "\\u233"},
    };
    for (const Case& c : cases) {
        ByteArray b(toplevel());
        fill(b, c.bytes);
        b.setPosition(0);
        const std::string got = text(b.readUTFBytes(uint32_t(c.bytes.size())));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(b.getPosition(), c.bytes.size());
    }
}

TEST_F(ByteArrayTest, WriteUtfTakesAtMost65535Bytes) {
    ByteArray b(toplevel());
    const std::string exact(65535, 'x');
    b.writeUTF(str(exact.c_str()));
    EXPECT_EQ(b.getLength(), 65537u);
    EXPECT_EQ(b.bytes()[0], 0xFF);
    EXPECT_EQ(b.bytes()[1], 0xFF);
    const std::string over(65536, 'x');
    EXPECT_EQ(raised([&] { b.writeUTF(str(over.c_str())); }).id, 2006);
    EXPECT_EQ(b.getLength(), 65537u);
    b.setPosition(0);
    EXPECT_EQ(b.readUTF()->length(), 65535);
}

TEST_F(ByteArrayTest, ByteRangesBetweenByteArrays) {
    ByteArray src(toplevel());
    fill(src, {1, 2, 3, 4, 5});
    src.setPosition(1);
    ByteArray dst(toplevel());
    dst.readBytes(dst, 0, 0); // nothing available: nothing happens
    src.readBytes(dst, 2, 0); // everything available, the target grows
    EXPECT_EQ(contents(dst), (Bytes{0, 0, 2, 3, 4, 5}));
    EXPECT_EQ(src.available(), 0u);
    src.setPosition(0);
    EXPECT_EQ(raised([&] { src.readBytes(dst, 0, 6); }).id, 2030);
    EXPECT_EQ(raised([&] { src.readBytes(dst, 0xFFFFFFFFu, 2); }).id, 2006);
    EXPECT_EQ(src.getPosition(), 0u);

    ByteArray out(toplevel());
    out.writeBytes(src, 3, 0);
    EXPECT_EQ(contents(out), (Bytes{4, 5}));
    out.writeBytes(src, 99, 0); // clamped offset, empty range
    EXPECT_EQ(out.getLength(), 2u);
    EXPECT_EQ(raised([&] { out.writeBytes(src, 99, 1); }).id, 2006);
    EXPECT_EQ(raised([&] { out.writeBytes(src, 1, 5); }).id, 2006);
    // A byte array into itself.
    out.writeBytes(out, 0, 0);
    EXPECT_EQ(contents(out), (Bytes{4, 5, 4, 5}));
}

TEST_F(ByteArrayTest, WritesNeverChangeBorrowedBytes) {
    uint8_t owned[4] = {1, 2, 3, 4};
    int ownerObject = 0;
    ByteArray b(toplevel());
    b.setBorrowedData(&ownerObject, owned, 4);
    EXPECT_TRUE(b.isBorrowed());
    EXPECT_EQ(b.bytesOwned(), 0u);
    EXPECT_EQ(b.owner(), &ownerObject);
    EXPECT_EQ(b.readUnsignedByte(), 1);
    b.writeU8(9); // a stream write inside the length
    EXPECT_FALSE(b.isBorrowed());
    EXPECT_EQ(b.owner(), nullptr);
    EXPECT_EQ(contents(b), (Bytes{1, 9, 3, 4}));
    EXPECT_EQ(owned[1], 2);

    ByteArray c(toplevel());
    c.setBorrowedData(&ownerObject, owned, 4);
    *c.writableAt(0) = 7;
    EXPECT_EQ(owned[0], 1);
    EXPECT_EQ(c.bytes()[0], 7);
    c.setBorrowedData(&ownerObject, owned, 4);
    EXPECT_EQ(c.compareAndSwapIntAt(0, 0x04030201, 5), 0x04030201);
    EXPECT_EQ(owned[0], 1);
    c.clear();
    EXPECT_EQ(c.bytes(), nullptr);
    EXPECT_EQ(owned[3], 4);
}

TEST_F(ByteArrayTest, CompareAndSwapOnAlignedWordsAndTheLength) {
    ByteArray b(toplevel());
    b.setLength(4, true);
    EXPECT_EQ(b.compareAndSwapIntAt(0, 0, 42), 0);
    EXPECT_EQ(b.compareAndSwapIntAt(0, 0, 43), 42); // no swap: the value seen
    int32_t word;
    std::memcpy(&word, b.bytes(), 4);
    EXPECT_EQ(word, 42);
    for (uint32_t bad : {2u, 4u, 0xFFFFFFFCu})
        EXPECT_EQ(raised([&] { b.compareAndSwapIntAt(bad, 0, 1); }).id, 1506);
    ByteArray small(toplevel());
    small.setLength(3, true);
    EXPECT_EQ(raised([&] { small.compareAndSwapIntAt(0, 0, 1); }).id, 1506);

    EXPECT_EQ(b.compareAndSwapLength(3, 100), 4u);
    EXPECT_EQ(b.getLength(), 4u);
    EXPECT_EQ(b.compareAndSwapLength(4, 100), 4u);
    EXPECT_EQ(b.getLength(), 100u);
}

TEST_F(ByteArrayTest, DomainMemoryFollowsTheStorageAndPinsTheLength) {
    Domain* domain = Domain::create(core);
    DomainEnv* env = DomainEnv::create(core, domain, nullptr);
    ByteArray b(toplevel());
    b.setLength(1023, true);
    EXPECT_FALSE(b.addSubscriber(env));
    b.setLength(1024, true);
    ASSERT_TRUE(b.addSubscriber(env));
    EXPECT_EQ(env->domainMemoryBase(), b.bytes());
    EXPECT_EQ(env->domainMemorySize(), 1024u);
    b.setLength(100000, true);
    EXPECT_EQ(env->domainMemoryBase(), b.bytes());
    EXPECT_EQ(env->domainMemorySize(), 100000u);
    EXPECT_EQ(raised([&] { b.clear(); }).id, 1506);
    EXPECT_EQ(raised([&] { b.setLength(1023, true); }).id, 1506);
    EXPECT_EQ(b.getLength(), 100000u);
    EXPECT_TRUE(b.removeSubscriber(env));
    b.clear();
    EXPECT_EQ(b.getLength(), 0u);
}

TEST_F(ByteArrayTest, SharedBuffersChangeForEveryHolderAndPrivateCopiesDoNot) {
    ByteArray a(toplevel());
    fill(a, {1, 2, 3});
    ByteArray copy(toplevel(), a);
    copy.writableAt(0)[0] = 9;
    EXPECT_EQ(a.bytes()[0], 1);
    EXPECT_NE(copy.buffer(), a.buffer());

    a.setShareable(true);
    EXPECT_FALSE(a.setShareable(false));
    EXPECT_TRUE(a.isShareable());
    ByteArray other(toplevel(), a);
    EXPECT_EQ(other.buffer(), a.buffer());
    EXPECT_EQ(other.getPosition(), 0u);
    other.setLength(5000, false);
    EXPECT_EQ(a.getLength(), 5000u);
    EXPECT_EQ(a.bytes(), other.bytes());
    EXPECT_EQ(other.compareAndSwapLength(5000, 3), 5000u);
    EXPECT_EQ(a.getLength(), 3u);
    other.setPosition(3);
    other.writeU8(4); // a write past the end of shared storage
    EXPECT_EQ(contents(a), (Bytes{1, 2, 3, 4}));
    // Compression works on a private buffer and installs the result.
    ByteArray::Buffer* shared = a.buffer();
    other.compress(ByteArray::kZlib);
    EXPECT_EQ(other.buffer(), shared);
    EXPECT_EQ(contents(a), contents(other));
    other.uncompress(ByteArray::kZlib);
    EXPECT_EQ(contents(a), (Bytes{1, 2, 3, 4}));
    // A failure puts the shared buffer back untouched.
    EXPECT_EQ(raised([&] { other.uncompress(ByteArray::kZlib); }).id, 2058);
    EXPECT_EQ(other.buffer(), shared);
    EXPECT_EQ(contents(a), (Bytes{1, 2, 3, 4}));
    other.clear();
    EXPECT_EQ(a.getLength(), 0u);
}

TEST_F(ByteArrayTest, SharedStorageChangesRunAsSafepointTasksAndReraiseTheirErrors) {
    HXgc::vmbase::SafepointCoordinator coordinator;
    HXgc::vmbase::SafepointScope scope(&coordinator, &core->interruptCode, uintptr_t(core),
                                       &core->entryStackLimit);
    ByteArray a(toplevel());
    a.setShareable(true);
    fill(a, {1, 2});
    ByteArray b(toplevel(), a);
    b.setLength(10, true);
    EXPECT_EQ(a.getLength(), 10u);
    EXPECT_EQ(raised([&] { b.setLength(ByteArray::kMaxCapacity, true); }).id, 1000);
    EXPECT_EQ(raised([&] { b.compareAndSwapLength(10, ByteArray::kMaxCapacity); }).id, 1000);
    EXPECT_EQ(a.getLength(), 10u);
    EXPECT_FALSE(coordinator.hasRequester());
    b.compress(ByteArray::kLzma);
    b.uncompress(ByteArray::kLzma);
    EXPECT_EQ(contents(a), (Bytes{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ByteArrayTest, MultiByteTextWithoutCodePagesReadsNoText) {
    ByteArray b(toplevel());
    fill(b, {0x41, 0x42});
    b.setPosition(0);
    EXPECT_EQ(text(b.readMultiByte(2, str("iso-8859-1"))), "");
    EXPECT_EQ(b.getPosition(), 2u);
    b.writeMultiByte(str("text"), str("iso-8859-1"));
    EXPECT_EQ(b.getLength(), 2u);
}

} // namespace
} // namespace qvmplus
