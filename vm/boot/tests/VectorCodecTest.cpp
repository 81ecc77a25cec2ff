// Vectors in the binary object encoding over the real builtin block:
// hand-made bytes of each vector marker decode to the expected vectors and
// write back to the same bytes; shared and self references; truncated and
// corrupt input raises the reader's errors without reserving what the
// counts ask for.
#include <cstdint>
#include <string>
#include <vector>

#include "vm/boot/tests/BootTestSupport.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/classes/QvmStreamWrappers.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"

namespace qvmplus {
namespace {

using Bytes = std::vector<uint8_t>;

class VectorCodecTest : public BootTest {
protected:
    Atom decode(const Bytes& bytes, uint32_t* rest = nullptr) {
        ByteArray source(toplevel());
        source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        QvmInputWrapper in(toplevel(), &source, ObjectEncodingTypes::of(toplevel()));
        const Atom a = in.readAtom();
        if (rest) *rest = source.available();
        return a;
    }
    Bytes encode(Atom value) {
        ByteArray sink(toplevel());
        QvmOutputWrapper out(toplevel(), &sink, ObjectEncodingTypes::of(toplevel()));
        out.writeAtom(value);
        return sink.getLength() ? Bytes(sink.bytes(), sink.bytes() + sink.getLength()) : Bytes{};
    }
    VectorBaseObject* vectorOf(Atom a) {
        auto* o = atomIsObject(a) && !atomIsNull(a) ? static_cast<ScriptObject*>(atomPtr(a)) : nullptr;
        return dynamic_cast<VectorBaseObject*>(o);
    }
    // The class's name as type application names it ("Vector.<int>").
    std::string className(VectorBaseObject* v) {
        if (dynamic_cast<IntVectorObject*>(v)) return "Vector.<int>";
        if (dynamic_cast<UIntVectorObject*>(v)) return "Vector.<uint>";
        if (dynamic_cast<DoubleVectorObject*>(v)) return "Vector.<Number>";
        if (v->vectorClass() == toplevel()->vectorObjectClass()) return "Vector.<*>";
        return textOf(VectorClass::makeTypeName(core, v->elementTraits()));
    }
};

struct Fixture {
    const char* what;
    Bytes bytes;
    const char* className;
    const char* elements; // joined with ","
    bool fixed;
};

TEST_F(VectorCodecTest, HandMadeVectorsDecodeAndWriteBackTheSameBytes) {
    const Fixture fixtures[] = {
        {"ints",
         {0x0D, 0x07, 0x00, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF},
         "Vector.<int>",
         "1,-1,2147483647",
         false},
        {"empty ints", {0x0D, 0x01, 0x00}, "Vector.<int>", "", false},
        {"uints, fixed",
         {0x0E, 0x05, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         "Vector.<uint>",
         "4294967295,0",
         true},
        {"doubles",
         {0x0F, 0x05, 0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0},
         "Vector.<Number>",
         "1.5,NaN",
         false},
        {"untyped objects",
         {0x10, 0x05, 0x00, 0x03, '*', 0x04, 0x01, 0x06, 0x03, 'a'},
         "Vector.<*>",
         "1,a",
         false},
        // An alias nobody registered reads as the default class.
        {"objects of no alias, fixed", {0x10, 0x01, 0x01, 0x01}, "Vector.<Object>", "", true},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        uint32_t rest = 99;
        Atom a = undefinedAtom;
        ASSERT_EQ(errorOf([&] { a = decode(f.bytes, &rest); }), 0) << message();
        EXPECT_EQ(rest, 0u);
        VectorBaseObject* v = vectorOf(a);
        ASSERT_NE(v, nullptr) << text(a);
        EXPECT_EQ(className(v), f.className);
        EXPECT_EQ(text(a), f.elements);
        EXPECT_EQ(v->isFixed(), f.fixed);
        Bytes again;
        ASSERT_EQ(errorOf([&] { again = encode(a); }), 0) << message();
        EXPECT_EQ(again, f.bytes);
    }
}

TEST_F(VectorCodecTest, ReferencesComeBackAsTheSameVector) {
    // [v, v] with v an int vector: the second element refers to object 1.
    const Bytes shared = {0x09, 0x05, 0x01, 0x0D, 0x03, 0x00, 0, 0, 0, 5, 0x0D, 0x02};
    Atom a = undefinedAtom;
    ASSERT_EQ(errorOf([&] { a = decode(shared); }), 0) << message();
    auto* array = static_cast<ScriptObject*>(atomPtr(a));
    EXPECT_EQ(array->getPropertyByIndex(0), array->getPropertyByIndex(1));
    EXPECT_EQ(text(array->getPropertyByIndex(0)), "5");
    EXPECT_EQ(encode(a), shared);

    // An untyped vector holding itself: entered before its elements.
    const Bytes self = {0x10, 0x03, 0x00, 0x03, '*', 0x10, 0x00};
    ASSERT_EQ(errorOf([&] { a = decode(self); }), 0) << message();
    VectorBaseObject* v = vectorOf(a);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getPropertyByIndex(0), a);
    EXPECT_EQ(encode(a), self);
}

TEST_F(VectorCodecTest, TruncatedAndCorruptVectorsRaiseTheReadersErrors) {
    struct Bad {
        const char* what;
        Bytes bytes;
        int32_t error;
    } cases[] = {
        {"no fixed byte", {0x0D, 0x03}, 2030},
        {"ints past the end", {0x0D, 0x05, 0x00, 0, 0, 0, 1}, 2030},
        {"a double cut short", {0x0F, 0x03, 0x00, 0x3F, 0xF8}, 2030},
        // The largest count: refused by the bytes there, nothing reserved.
        {"huge int count", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 2030},
        {"huge double count", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 2030},
        {"huge object count", {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, '*', 0x01}, 2030},
        {"objects past the end", {0x10, 0x05, 0x00, 0x03, '*', 0x04, 0x01}, 2030},
        {"no type name", {0x10, 0x03, 0x00}, 2030},
        {"type name by a reference to nothing", {0x10, 0x03, 0x00, 0x02, 0x01}, 2006},
        {"a reference to no object", {0x0E, 0x02}, 2006},
        {"an element referring past the table", {0x10, 0x03, 0x00, 0x03, '*', 0x0A, 0x04}, 2006},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { decode(c.bytes); }), c.error) << message();
    }
}

} // namespace
} // namespace qvmplus
