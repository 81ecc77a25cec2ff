// The string output stream's growth rule and its writer.
#include "vm/core/StringBuffer.h"

#include <memory>
#include <new>

#include "vm/core/tests/StringTestSupport.h"

namespace qvmplus {
namespace {

using Stream = StringBuffer::StringOutputStream;

TEST_F(StringTest, OutputStreamAllocatesOnTheFirstWriteAndGrowsByItsRule) {
    {
        Stream s(gc);
        EXPECT_EQ(s.buffer, nullptr); // destroying it now frees nothing
    }
    Stream empty(gc);
    empty.writeN("", 0);
    ASSERT_NE(empty.buffer, nullptr);
    EXPECT_STREQ(empty.buffer, "");
    EXPECT_EQ(empty.length, 0u);

    Stream three(gc);
    three.writeN("abc", 3);
    EXPECT_GE(usable(three.buffer), 8u);
    EXPECT_STREQ(three.buffer, "abc");

    // 10 bytes in a 24-byte buffer: a write of 3 fits (2 * 10 + 3 < 24), one
    // of 4 grows it.
    Stream s(gc);
    s.writeN("0123456789", 10);
    ASSERT_EQ(usable(s.buffer), 24u);
    char* before = s.buffer;
    s.writeN("abc", 3);
    EXPECT_EQ(s.buffer, before);
    Stream t(gc);
    t.writeN("0123456789", 10);
    char* old = t.buffer;
    t.writeN("abcd", 4);
    EXPECT_NE(t.buffer, old);
    EXPECT_GE(usable(t.buffer), 4u * 10 + 2 * 4 + 2);
    EXPECT_STREQ(t.buffer, "0123456789abcd");
    EXPECT_EQ(t.length, 14u);

    // Many small writes keep the text and its terminator.
    Stream many(gc);
    std::string expect;
    for (int i = 0; i < 5000; ++i) {
        std::string piece = std::to_string(i) + ",";
        many.write(piece.c_str());
        expect += piece;
    }
    EXPECT_EQ(std::string(many.buffer), expect);
    EXPECT_EQ(many.length, expect.size());
}

TEST_F(StringTest, StringBufferFormatsIntoItsStreamAndBecomesAString) {
    StringBuffer sb(gc);
    EXPECT_STREQ(sb.c_str(), "");
    sb.writeCString("value=").writeInt(-42).writeChar(' ').writeString(utf16(u"\x4E2D"));
    sb.writeCString(" ").writeDouble(0.1);
    EXPECT_STREQ(sb.c_str(), "value=-42 \xE4\xB8\xAD 0.1");
    String* s = sb.toString(&*core);
    EXPECT_EQ(text(s), u"value=-42 \x4E2D 0.1");
}

TEST_F(StringTest, AStreamInsideAManagedObjectStoresItsBufferThroughTheBarrier) {
    void* holder = gc->allocate(sizeof(Stream) + 16, HXgc::GC::kContainsPointers | HXgc::GC::kZero);
    auto* stream = new (static_cast<char*>(holder) + 16) Stream(gc);
    // The holder has been scanned already: the store must queue it again.
    gc->marking = 1;
    uint8_t& mark = HXgc::GCBlockHeader::of(holder)->markByte(holder);
    mark = uint8_t((mark & ~HXgc::kStateMask) | HXgc::kMark);
    stream->writeN("abc", 3);
    EXPECT_EQ(gc->barrierStack.count(), 1u);
    EXPECT_EQ(mark & HXgc::kStateMask, HXgc::kQueued);
    gc->clearMarkStacks();
    gc->clearMarks();
    gc->marking = 0;
    EXPECT_STREQ(stream->buffer, "abc");
    stream->~Stream();
}

// Overwrites the stack below the caller, where the frames of earlier calls
// left stale copies of pointers that a conservative scan would find.
__attribute__((noinline)) void clobberStack() {
    volatile char area[64 * 1024];
    for (size_t i = 0; i < sizeof(area); ++i) area[i] = 0;
}

TEST_F(StringTest, AStreamInUnmanagedMemoryKeepsItsBufferThroughCollections) {
    // Nothing on the stack refers to the buffer: only the stream, which
    // lives in memory that marking does not scan.
    auto stream = std::make_unique<Stream>(gc);
    stream->write("kept across collections");
    for (int round = 0; round < 3; ++round) {
        clobberStack();
        gc->collect(true, true);
        for (int i = 0; i < 500; ++i) gc->allocate(48, 0); // would reuse a freed buffer
    }
    EXPECT_NE(HXgc::GCBlockHeader::of(stream->buffer)->markByte(stream->buffer) & HXgc::kStateMask,
              HXgc::kFree);
    EXPECT_STREQ(stream->buffer, "kept across collections");
    stream->write("!");
    EXPECT_STREQ(stream->buffer, "kept across collections!");
}

} // namespace
} // namespace qvmplus
