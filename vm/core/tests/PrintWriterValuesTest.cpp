// The print writer over VM values: atoms of every kind, objects, namespaces
// and sets, multinames, templates of Strings, numbers through the core, and
// the managed output stream with its barrier.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/core/tests/RecordingStreams.h"

namespace qvmplus {
namespace {

class PrintWriterValuesTest : public QvmCoreTest {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        writer.core = core;
    }
    void TearDown() override {
        gc->clearMarkStacks();
        gc->clearMarks();
        gc->marking = 0;
        QvmCoreTest::TearDown();
    }
    std::string atomText(Atom a) {
        writer.writeAtom(a);
        return stream.take();
    }
    Namespace* ns(const char* uri) {
        return core->canonicalNamespace(core->newNamespaceForApi(core->internStaticLatin1(uri), 0, 0));
    }
    String* utf16(const char16_t* units) {
        int32_t n = 0;
        while (units[n]) ++n;
        return core->stringFromUTF16(units, n);
    }
    uint8_t& mark(const void* object) { return HXgc::GCBlockHeader::of(object)->markByte(object); }

    RecordingStream stream;
    PrintWriter writer{&stream};
};

TEST_F(PrintWriterValuesTest, GoldenAtoms) {
    const double inf = std::numeric_limits<double>::infinity();
    FakeObject* object = fake(undefinedAtom, nullptr);
    struct Case {
        Atom atom;
        const char* text;
    };
    const Case cases[] = {
        {0, "null"},
        {nullObjectAtom, "null"},
        {nullStringAtom, "null"},
        {nullNamespaceAtom, "null"},
        {undefinedAtom, "undefined"},
        {falseAtom, "false"},
        {trueAtom, "true"},
        {intToAtom(-5), "-5"},
        {intToAtom(0), "0"},
        {intToAtom(1), "1"},
        {intToAtom(kIntAtomMax), "268435455"},
        {intToAtom(kIntAtomMin), "-268435456"},
        {core->allocDouble(0.1), "0.1"},
        {core->allocDouble(1e21), "1e+21"},
        {core->allocDouble(1e20), "100000000000000000000"},
        {core->allocDouble(-2.5), "-2.5"},
        {core->allocDouble(-0.0), "0"},
        {core->allocDouble(1.5e-7), "1.5e-7"},
        {core->allocDouble(123456789012345678.0), "123456789012345680"},
        // The number conversion's own forms: a subnormal with all its
        // digits, and from 1e21 on at most 15 digits, cut.
        {core->allocDouble(5e-324), "4.9406564584124654e-324"},
        {core->allocDouble(1.7976931348623157e308), "1.79769313486231e+308"},
        {core->allocDouble(QvmCore::vmNaN()), "NaN"},
        {core->allocDouble(inf), "Infinity"},
        {core->allocDouble(-inf), "-Infinity"},
        {core->allocDouble(4294967296.0), "4294967296"},
        {strAtom("abc"), "\"abc\""},
        {strAtom(""), "\"\""},
        {strAtom("say \"hi\"\\n"), "\"say \"hi\"\\n\""}, // nothing escaped
        {utf16(u"\u00e9\u20ac")->atom(), "\"\xC3\xA9\xE2\x82\xAC\""},
        {ns("a.b")->atom(), "a.b"},
        {core->publicNamespace()->atom(), ""},
        {object->atom(), "[fake object]"},
        {8, ""}, // kind 0 with a value: no value at all
        {16, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(atomText(c.atom), c.text) << "atom " << c.atom;
}

TEST_F(PrintWriterValuesTest, NumbersThroughTheCoreAndWithoutOne) {
    // A writer with a core converts through a String of the core; one without
    // formats the digits itself: the texts are the same.
    const double values[] = {0.1, 1e21, 1e-7, -123.456, 0.0, 1.0 / 3, 2e-308, 9007199254740993.0, 1e300};
    RecordingStream plain;
    PrintWriter withoutCore(&plain);
    for (double v : values) {
        writer.writeDouble(v);
        withoutCore.writeDouble(v);
        EXPECT_EQ(stream.take(), plain.take()) << v;
    }
}

TEST_F(PrintWriterValuesTest, ObjectsNamespacesSetsAndMultinames) {
    FakeObject* object = fake(undefinedAtom, nullptr);
    object->description = "Thing@9";
    writer.writeObject(object).writeChar(' ').writeObject(nullptr);
    EXPECT_EQ(stream.take(), "Thing@9 null");

    writer.writeNamespace(ns("x.y")).writeChar(' ').writeNamespace(nullptr);
    EXPECT_EQ(stream.take(), "x.y null");

    NamespaceSet* set = NamespaceSet::create(gc, 3);
    set->setNs(0, core->publicNamespace());
    set->setNs(1, ns("a.b"));
    set->setNs(2,
               Namespace::create(gc, nullStringAtom, core->internStaticLatin1("C"), Namespace::kPrivate, 0));
    writer.writeNamespaceSet(set);
    EXPECT_EQ(stream.take(), "{public,a.b,C}");
    writer.writeNamespaceSet(NamespaceSet::create(gc, 0)).writeNamespaceSet(nullptr);
    EXPECT_EQ(stream.take(), "{}null");
    // An entry not filled in yet does not stop the listing.
    NamespaceSet* partial = NamespaceSet::create(gc, 2);
    partial->setNs(1, ns("late"));
    writer.writeNamespaceSet(partial);
    EXPECT_EQ(stream.take(), "{null,late}");

    // The full display form.
    Multiname m(core->internStaticLatin1("m"), set);
    writer.writeMultiname(&m).writeChar(' ').writeMultiname(nullptr);
    EXPECT_EQ(stream.take(), "{public,a.b,C}::m null");
    m.print(writer, Multiname::kNameOnly);
    EXPECT_EQ(stream.take(), "m");
}

TEST_F(PrintWriterValuesTest, GoldenTemplatesOfStrings) {
    String* x = str("x");
    String* y = str("y");
    writer.formatTemplate("Error %1: %2%", x, y, nullptr);
    EXPECT_EQ(stream.take(), "Error x: y");
    writer.formatTemplate("[%1][%2][%3][%4][%0]", x, utf16(u"\u00fc\u20ac"), nullptr);
    EXPECT_EQ(stream.take(), "[x][\xC3\xBC\xE2\x82\xAC][][][]");
    writer.formatTemplate("100%% %3 of %3", nullptr, nullptr, y);
    EXPECT_EQ(stream.take(), "100 y of y");
    writer.formatTemplate("%", x, y, x);
    EXPECT_EQ(stream.take(), "");
    // Template characters go one at a time, as texts.
    writer.formatTemplate("ab%4", x, y, x);
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"T:a", "T:b"}));
}

TEST_F(PrintWriterValuesTest, AManagedStreamTakesEveryWriteAndWinsOverTheOther) {
    CallRecord record;
    RecordingGCStream* managed = RecordingGCStream::create(gc, &record);
    PrintWriter w(managed);
    EXPECT_EQ(w.gcStream.get(), managed);
    EXPECT_EQ(w.stream, nullptr);
    w.writeCString("ab").writeBytes("c\0d", 3);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"T:ab", std::string("B:c\0d", 5)}));
    record.calls.clear();
    w.core = core;
    w.writeDouble(0.5).writeAtom(strAtom("s")).writeNamespaceSet(nullptr);
    EXPECT_EQ(record.take(), "0.5\"s\"null");
    w.stream = &stream; // the managed stream still takes everything
    w.writeInt(7);
    EXPECT_EQ(record.take(), "7");
    EXPECT_TRUE(stream.calls.empty());
    w.reset();
    EXPECT_EQ(w.gcStream.get(), nullptr);
    EXPECT_EQ(w.stream, nullptr);
    EXPECT_EQ(w.core, core);
    w.writeCString("lost");
    EXPECT_TRUE(record.calls.empty());
}

struct WriterHolder : HXgc::GCTraceableBase {
    PrintWriter writer;
};

TEST_F(PrintWriterValuesTest, TheManagedStreamIsStoredThroughTheBarrier) {
    CallRecord record;
    RecordingGCStream* managed = RecordingGCStream::create(gc, &record);
    auto* holder =
        new (gc->allocate(sizeof(WriterHolder), HXgc::GC::kZero | HXgc::GC::kContainsPointers)) WriterHolder;
    gc->marking = 1;
    // Off the managed heap: a plain store, nothing queued.
    PrintWriter onStack(managed);
    EXPECT_EQ(onStack.gcStream.get(), managed);
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    // Inside an object marking has scanned: the object is queued again.
    mark(holder) |= HXgc::kMark;
    new (&holder->writer) PrintWriter(managed);
    EXPECT_EQ(holder->writer.gcStream.get(), managed);
    EXPECT_EQ(mark(holder) & HXgc::kStateMask, HXgc::kQueued);
    ASSERT_EQ(gc->barrierStack.count(), 1u);
    EXPECT_EQ(gc->barrierStack.pop(), HXgc::GCMarkStack::Word(holder));
}

TEST_F(PrintWriterValuesTest, TheConsoleSwitchesStreamsAndKeepsItsCore) {
    EXPECT_EQ(core->console.core, core);
    CallRecord record;
    RecordingGCStream* managed = RecordingGCStream::create(gc, &record);
    core->setConsoleStream(&stream);
    core->console.writeDouble(1e21);
    EXPECT_EQ(stream.take(), "1e+21");
    core->setConsoleStream(managed);
    EXPECT_EQ(core->console.stream, nullptr);
    core->console.writeAtom(intToAtom(3));
    EXPECT_EQ(record.take(), "3");
    EXPECT_TRUE(stream.calls.empty());
    core->setConsoleStream(&stream);
    EXPECT_EQ(core->console.gcStream.get(), nullptr);
    core->console.writeCString("back");
    EXPECT_EQ(stream.take(), "back");
    EXPECT_EQ(core->console.core, core);
}

TEST_F(PrintWriterValuesTest, AStringBufferOfACoreWritesOnItsCollectorAndKeepsTheCore) {
    StringBuffer sb(core);
    EXPECT_EQ(sb.core, core);
    sb.writeCString("n=").writeDouble(1e21).writeChar(' ').writeAtom(strAtom("s")).writeChar(' ');
    sb.writeNamespace(ns("urn:x"));
    EXPECT_STREQ(sb.c_str(), "n=1e+21 \"s\" urn:x");
    ASSERT_NE(gc->pageType(sb.c_str()), HXgc::kPageNone);
    EXPECT_EQ(HXgc::GCBlockHeader::of(sb.c_str())->gc, core->gc());
    EXPECT_EQ(text(sb.toString(core)), "n=1e+21 \"s\" urn:x");
}

} // namespace
} // namespace qvmplus
