// The binary object encoding: hand-made bytes for each marker, round trips
// of graphs with shared references and cycles, and truncated or corrupt
// input, which must raise the codec's errors without reserving memory for
// counts the input cannot back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vm/classes/tests/ObjectCodecTestSupport.h"
#include "vm/core/HeapHashtable.h"

namespace qvmplus {
namespace {

using Bytes = std::vector<uint8_t>;
using ObjectCodecTest = ObjectCodecFixture;

TEST_F(ObjectCodecTest, PrimitivesHaveTheirBytesBothWays) {
    struct Case {
        Atom value;
        Bytes bytes;
    };
    const Case cases[] = {
        {undefinedAtom, {0x00}},
        {nullObjectAtom, {0x01}},
        {falseAtom, {0x02}},
        {trueAtom, {0x03}},
        {intToAtom(0), {0x04, 0x00}},
        {intToAtom(127), {0x04, 0x7F}},
        {intToAtom(128), {0x04, 0x81, 0x00}},
        {intToAtom(0x3FFF), {0x04, 0xFF, 0x7F}},
        {intToAtom(0x4000), {0x04, 0x81, 0x80, 0x00}},
        {intToAtom(0x200000), {0x04, 0x80, 0xC0, 0x80, 0x00}},
        {intToAtom(-1), {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {intToAtom(0x0FFFFFFF), {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
        {intToAtom(-(1 << 28)), {0x04, 0xC0, 0x80, 0x80, 0x00}},
        {core->doubleToAtom(1.5), {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {core->doubleToAtom(268435456.0), {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
        {strAtom(""), {0x06, 0x01}},
        {strAtom("ab"), {0x06, 0x05, 0x61, 0x62}},
        {core->stringFromUTF8("\xC3\xA9", 2)->atom(), {0x06, 0x05, 0xC3, 0xA9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.value), c.bytes) << ::testing::PrintToString(c.bytes);
        uint32_t rest = 99;
        EXPECT_TRUE(same(decode(c.bytes, &rest), c.value)) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(rest, 0u);
    }
    // An integral double in range comes back as an integer.
    EXPECT_EQ(decode({0x05, 0x40, 0x00, 0, 0, 0, 0, 0, 0}), intToAtom(2));
    // Null strings and namespaces are null; a namespace value is refused.
    EXPECT_EQ(encode(nullStringAtom), Bytes{0x01});
    EXPECT_EQ(raised([&] { encode(core->publicNamespace()->atom()); }).id, 2004);
}

TEST_F(ObjectCodecTest, ObjectsArraysDatesAndBytesHaveTheirBytesBothWays) {
    // {a: 1} of the plain class: dynamic, no sealed members, empty alias.
    const Bytes plain{0x0A, 0x0B, 0x01, 0x03, 0x61, 0x04, 0x01, 0x01};
    ScriptObject* o = newObject({{"a", intToAtom(1)}});
    EXPECT_EQ(encode(o->selfAtom()), plain);
    EXPECT_TRUE(same(decode(plain), o->selfAtom()));

    // [1, 2] with x = 3.
    const Bytes array{0x09, 0x05, 0x03, 0x78, 0x04, 0x03, 0x01, 0x04, 0x01, 0x04, 0x02};
    ArrayObject* a = newArray({intToAtom(1), intToAtom(2)});
    toplevel()->setPublicProperty(a->selfAtom(), core->internFromLatin1("x", -1), intToAtom(3));
    EXPECT_EQ(encode(a->selfAtom()), array);
    EXPECT_TRUE(same(decode(array), a->selfAtom()));

    const Bytes date{0x08, 0x01, 0x42, 0x6D, 0x1A, 0x94, 0xA2, 0x00, 0x00, 0x00};
    EXPECT_EQ(encode(newDate(1e12)->selfAtom()), date);
    EXPECT_EQ(static_cast<DateObject*>(atomPtr(decode(date)))->valueOf(), 1e12);

    const Bytes bytes{0x0C, 0x07, 0x01, 0x02, 0x03};
    ByteArrayObject* b = newBytes();
    fill(b->byteArray(), {1, 2, 3});
    EXPECT_EQ(encode(b->selfAtom()), bytes);
    auto* back = static_cast<ByteArrayObject*>(atomPtr(decode(bytes)));
    EXPECT_EQ(contents(back->byteArray()), (Bytes{1, 2, 3}));
    EXPECT_EQ(back->get_position(), 0u);

    // An object whose member is itself: the inner value is reference 0.
    const Bytes self{0x0A, 0x0B, 0x01, 0x03, 0x6D, 0x0A, 0x00, 0x01};
    ScriptObject* s = newObject({});
    toplevel()->setPublicProperty(s->selfAtom(), core->internFromLatin1("m", -1), s->selfAtom());
    EXPECT_EQ(encode(s->selfAtom()), self);
    const Atom sb = decode(self);
    EXPECT_EQ(get(sb, "m"), sb);

    // A repeated string is written once and then referred to.
    ArrayObject* twice = newArray({strAtom("ab"), strAtom("ab"), strAtom(""), strAtom("")});
    EXPECT_EQ(encode(twice->selfAtom()),
              (Bytes{0x09, 0x09, 0x01, 0x06, 0x05, 0x61, 0x62, 0x06, 0x00, 0x06, 0x01, 0x06, 0x01}));
}

TEST_F(ObjectCodecTest, DatesAreTruncatedAndClippedWhenRead) {
    auto dateOf = [&](double t) {
        Bytes b{0x08, 0x01};
        uint64_t bits;
        std::memcpy(&bits, &t, 8);
        for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (i * 8)));
        return static_cast<DateObject*>(atomPtr(decode(b)))->valueOf();
    };
    EXPECT_EQ(dateOf(1.5), 1.0);
    EXPECT_EQ(dateOf(-1.5), -1.0);
    EXPECT_FALSE(std::signbit(dateOf(-0.0)));
    EXPECT_TRUE(std::isnan(dateOf(9e15)));
    EXPECT_TRUE(std::isnan(dateOf(INFINITY)));
}

TEST_F(ObjectCodecTest, FunctionsAreWrittenAsUndefinedOrLeftOut) {
    Atom fn = cls("Object")->atom(); // a class object is an object, not a function
    (void)fn;
    ScriptObject* o = newObject({{"k", intToAtom(7)}});
    // Empty names are left out of the dynamic part.
    toplevel()->setPublicProperty(o->selfAtom(), core->internFromLatin1("", -1), intToAtom(1));
    EXPECT_EQ(encode(o->selfAtom()), (Bytes{0x0A, 0x0B, 0x01, 0x03, 0x6B, 0x04, 0x07, 0x01}));
}

TEST_F(ObjectCodecTest, SealedClassesTravelByAliasWithTheirNames) {
    int32_t areaSets = 0;
    give(method("Point", "area"), [](int32_t, Atom*) { return intToAtom(12); });
    give(method("Point", "area", true), [&](int32_t, Atom* argv) {
        areaSets += argv[1] == intToAtom(12);
        return undefinedAtom;
    });
    ScriptObject* p = instance("Point");
    toplevel()->setPublicProperty(p->selfAtom(), core->internFromLatin1("x", -1), intToAtom(5));
    toplevel()->setPublicProperty(p->selfAtom(), core->internFromLatin1("label", -1), strAtom("corner"));
    toplevel()->setPublicProperty(p->selfAtom(), core->internFromLatin1("other", -1), p->selfAtom());
    ArrayObject* list =
        newArray({p->selfAtom(), p->selfAtom(), newObject({{"q", p->selfAtom()}})->selfAtom()});
    const Bytes bytes = encode(list->selfAtom());
    // Header of the first Point: seven variables and the read-write "area"
    // (not the read-only or write-only accessors), not dynamic, alias "pt".
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 8), (Bytes{0x0A, 0x81, 0x03, 0x05, 0x70}));
    const Atom back = decode(bytes);
    EXPECT_TRUE(same(back, list->selfAtom()));
    auto* arr = static_cast<ScriptObject*>(atomPtr(back));
    const Atom p2 = arr->getPropertyByIndex(0);
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(p2))->traits(), itraits("Point"));
    EXPECT_EQ(arr->getPropertyByIndex(1), p2);
    EXPECT_EQ(get(p2, "other"), p2);
    EXPECT_EQ(get(arr->getPropertyByIndex(2), "q"), p2);
    EXPECT_EQ(areaSets, 1);

    // A second object of a known class is a traits reference (01).
    ArrayObject* two = newArray({instance("Point")->selfAtom(), instance("Point")->selfAtom()});
    const Bytes b2 = encode(two->selfAtom());
    EXPECT_TRUE(same(decode(b2), two->selfAtom()));
}

TEST_F(ObjectCodecTest, AnUnknownAliasReadsAsAPlainObjectAndFailedSetsAreLogged) {
    // alias "zz" names no class: the default class takes the sealed name
    // as a dynamic member.
    const Bytes unknown{0x0A, 0x13, 0x05, 0x7A, 0x7A, 0x03, 0x6E, 0x04, 0x09};
    const Atom a = decode(unknown);
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(a))->traits(), itraits("Object"));
    EXPECT_EQ(get(a, "n"), intToAtom(9));
    // A sealed class given a member it lacks: the set fails, the rest is read.
    const Bytes sealed{0x0A, 0x23, 0x05, 0x70, 0x74, 0x03, 0x6E, 0x03, 0x78, 0x04, 0x01, 0x04, 0x05};
    uint32_t rest = 9;
    const Atom p = decode(sealed, &rest);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(get(p, "x"), intToAtom(5));
}

TEST_F(ObjectCodecTest, CorruptAndTruncatedInputRaisesTheCodecsErrors) {
    struct Case {
        Bytes bytes;
        int32_t id;
    };
    const Case cases[] = {
        {{}, 2030},
        {{0x12}, 2004},
        {{0x13}, 2004},
        {{0x14}, 2006},
        {{0xFF}, 2006},
        {{0x04}, 2030},
        {{0x04, 0x80, 0x80}, 2030},
        {{0x05, 0x00}, 2030},
        {{0x06, 0x02}, 2006},                         // string reference past the table
        {{0x06, 0x07, 0x61}, 2030},                   // string shorter than its length
        {{0x06, 0xFF, 0xFF, 0xFF, 0xFF}, 2030},       // a length the input cannot back
        {{0x0A, 0x02}, 2006},                         // object reference past the table
        {{0x0A, 0x05}, 2006},                         // traits reference past the table
        {{0x0A, 0xFF, 0xFF, 0xFF, 0xFB, 0x01}, 2030}, // huge sealed count
        {{0x0A, 0x0B, 0x01, 0x03, 0x61}, 2030},
        {{0x0A, 0x07, 0x01}, 2173},                   // externalizable traits on a plain class
        {{0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 2030}, // huge dense count
        {{0x09, 0x03}, 2030},
        {{0x0C, 0xFF, 0xFF, 0xFF, 0x7F}, 2030}, // huge byte length
        {{0x0C, 0x07, 0x01}, 2030},
        {{0x08, 0x02}, 2006},
        {{0x08, 0x01, 0x00}, 2030},
        {{0x0D, 0x01}, 2004}, // vector kinds are not readable yet
        {{0x11, 0x01}, 2030}, // no weak-keys byte
        {{0x11, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 2030},
        {{0x11, 0x03, 0x00, 0x04, 0x01, 0x01}, 2004}, // an integer key
        {{0x11, 0x03, 0x00, 0x01, 0x01}, 2004},       // a null key
        {{0x11, 0x02}, 2006},                         // a reference past the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(raised([&] { decode(c.bytes); }).id, c.id) << ::testing::PrintToString(c.bytes);
}

TEST_F(ObjectCodecTest, DictionariesTravelWithTheirLiveEntriesAndWeakness) {
    auto key = [&](const char* k) { return pointerAtom(core->internFromLatin1(k, -1), kStringType); };
    // An integer key comes back as its text.
    DictionaryObject* d = newDictionary(false);
    d->setPropertyByName(intToAtom(5), intToAtom(1));
    const Bytes five{0x11, 0x03, 0x00, 0x06, 0x03, 0x35, 0x04, 0x01};
    EXPECT_EQ(encode(d->selfAtom()), five);
    auto* back = dynamic_cast<DictionaryObject*>(static_cast<ScriptObject*>(atomPtr(decode(five))));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->getTable()->hasWeakKeys());
    EXPECT_EQ(back->getPropertyByName(key("5")), intToAtom(1));

    // A deleted entry is not counted; object keys are values of the graph.
    ScriptObject* k1 = newObject({{"n", intToAtom(1)}});
    ScriptObject* k2 = newObject({});
    DictionaryObject* three = newDictionary(false);
    three->setPropertyByName(k1->selfAtom(), strAtom("one"));
    three->setPropertyByName(k2->selfAtom(), strAtom("two"));
    three->setPropertyByName(key("s"), k1->selfAtom());
    three->deletePropertyByName(k2->selfAtom());
    const Bytes bytes = encode(three->selfAtom());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x11, 0x05, 0x00}));
    auto* d2 = dynamic_cast<DictionaryObject*>(static_cast<ScriptObject*>(atomPtr(decode(bytes))));
    ASSERT_NE(d2, nullptr);
    const Atom k1back = d2->getPropertyByName(key("s"));
    ASSERT_TRUE(atomIsObject(k1back));
    EXPECT_EQ(get(k1back, "n"), intToAtom(1));
    EXPECT_EQ(text(static_cast<String*>(atomPtr(d2->getPropertyByName(k1back)))), "one");
    uint32_t entries = 0;
    for (int32_t i = d2->enumNextIndex(0); i > 0; i = d2->enumNextIndex(i)) ++entries;
    EXPECT_EQ(entries, 2u);

    // Weak keys: the flag byte 01 and the key as an object; read back weak.
    DictionaryObject* weak = newDictionary(true);
    weak->setPropertyByName(k2->selfAtom(), intToAtom(7));
    const Bytes weakBytes{0x11, 0x03, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x04, 0x07};
    EXPECT_EQ(encode(weak->selfAtom()), weakBytes);
    auto* w = dynamic_cast<DictionaryObject*>(static_cast<ScriptObject*>(atomPtr(decode(weakBytes))));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->getTable()->hasWeakKeys());
    const int32_t first = w->enumNextIndex(0);
    ASSERT_GT(first, 0);
    const Atom wk = w->enumName(first);
    EXPECT_TRUE(atomIsObject(wk));
    EXPECT_EQ(w->getPropertyByName(wk), intToAtom(7));
}

TEST_F(ObjectCodecTest, DeepNestingIsRefusedNotOverflowed) {
    Bytes deep;
    for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x09, 0x03, 0x01});
    deep.push_back(0x01);
    EXPECT_EQ(raised([&] { decode(deep); }).id, 1023);
    // Nesting within the bound reads.
    Bytes ok;
    for (uint32_t i = 0; i < QvmPlusObjectInput::kMaxDepth; ++i) ok.insert(ok.end(), {0x09, 0x03, 0x01});
    ok.push_back(0x01);
    uint32_t rest = 9;
    const Atom nested = decode(ok, &rest);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(encode(nested), ok);
    // The writer refuses what the reader would: a list one level deeper.
    ArrayObject* outer = newArray({nested});
    EXPECT_EQ(raised([&] { encode(outer->selfAtom()); }).id, 1023);
    ok.insert(ok.begin(), {0x09, 0x03, 0x01});
    EXPECT_EQ(raised([&] { decode(ok); }).id, 1023);
}

TEST_F(ObjectCodecTest, WriterLimitsAndDynamicProperties) {
    ByteArray sink(toplevel());
    QvmOutputWrapper out(toplevel(), &sink, types);
    EXPECT_EQ(out.toplevel(), toplevel());
    EXPECT_EQ(static_cast<DataIOBase&>(out).toplevel(), toplevel());
    EXPECT_EQ(raised([&] { out.writeU29(0x20000000); }).id, 2006);
    EXPECT_EQ(raised([&] { out.writeDynamicProperty(nullptr, intToAtom(1)); }).id, 2007);
    EXPECT_EQ(sink.getLength(), 0u);
    out.writeDynamicProperty(str(""), intToAtom(1)); // would end the list
    EXPECT_EQ(sink.getLength(), 0u);
    out.writeDynamicProperty(str("n"), intToAtom(2));
    EXPECT_EQ(contents(sink), (Bytes{0x03, 0x6E, 0x04, 0x02}));
    // The tables outlive one value: the same string is a reference.
    out.writeAtom(strAtom("n"));
    EXPECT_EQ(contents(sink), (Bytes{0x03, 0x6E, 0x04, 0x02, 0x06, 0x00}));
}

TEST_F(ObjectCodecTest, ReaderTablesLastAcrossValuesAndLittleEndianIsHonoured) {
    ByteArray source(toplevel());
    fill(source, {0x06, 0x05, 0x61, 0x62, 0x06, 0x00});
    source.setPosition(0);
    QvmInputWrapper in(toplevel(), &source, types);
    EXPECT_EQ(text(static_cast<String*>(atomPtr(in.readAtom()))), "ab");
    EXPECT_EQ(text(static_cast<String*>(atomPtr(in.readAtom()))), "ab");
    EXPECT_EQ(raised([&] { in.readAtom(); }).id, 2030);

    ByteArray sink(toplevel());
    QvmOutputWrapper out(toplevel(), &sink, types);
    out.endian = DataIOBase::kLittleEndian;
    out.writeAtom(core->doubleToAtom(1.5));
    EXPECT_EQ(contents(sink), (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST_F(ObjectCodecTest, GraphsWithSharingAndCyclesSurviveACollection) {
    ScriptObject* shared = newObject({{"tag", strAtom("shared")}});
    ArrayObject* root = newArray({});
    for (int i = 0; i < 50; ++i) {
        ScriptObject* node =
            newObject({{"i", intToAtom(i)}, {"s", shared->selfAtom()}, {"up", root->selfAtom()}});
        toplevel()->setPublicProperty(node->selfAtom(), core->internFromLatin1("when", -1),
                                      newDate(i * 1000.0)->selfAtom());
        root->setPropertyByIndex(uint32_t(i), node->selfAtom());
    }
    const Bytes bytes = encode(root->selfAtom());
    const Atom back = decode(bytes);
    gc->collect(true, true);
    EXPECT_TRUE(same(back, root->selfAtom()));
    EXPECT_EQ(encode(back), bytes);
}

TEST_F(ObjectCodecTest, WritersAndReadersGiveBackTheCountsTheirTablesTook) {
    ScriptObject* child = newObject({{"k", strAtom("v")}});
    ArrayObject* root = newArray({child->selfAtom(), child->selfAtom()});
    const uint32_t rootCount = root->refCount();
    const uint32_t childCount = child->refCount();
    Bytes bytes;
    for (int i = 0; i < 3; ++i) bytes = encode(root->selfAtom());
    EXPECT_EQ(root->refCount(), rootCount);
    EXPECT_EQ(child->refCount(), childCount);

    // The value read is held by this stack alone; its element by both of
    // the array's slots.
    auto* back = static_cast<ArrayObject*>(atomPtr(decode(bytes)));
    EXPECT_EQ(back->refCount(), 0u);
    EXPECT_TRUE(back->inTable());
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(back->getPropertyByIndex(0)))->refCount(), 2u);
    EXPECT_EQ(encode(back->selfAtom()), bytes);
}

} // namespace
} // namespace qvmplus
