// Script values through the telemetry codec: written by the session's
// writer, read back by its reader, and made into script values again.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/system/ScriptValueConversion.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerTelemetry.h"
#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfClassTraits.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfDictionary.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfTypedObject.h"
#include "player/telemetry/QmfVector.h"
#include "player/telemetry/TelemetryConfig.h"
#include "player/telemetry/TelemetryStreamSink.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "player/telemetry/tests/ToolSide.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class TelemetryValueTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }

    // The value as the session writes it, read back as the tool reads it.
    QmfValue roundTrip(Atom value, uint32_t contentVersion = 10) {
        QmfReferenceTables references;
        QmfReadTables reads;
        QmfClassRegistry registry;
        QmfCodecContext context(&references, &reads, &registry);
        QmfByteArray stream(&context);
        {
            qvmplus::ScriptValueMap map(toplevel, contentVersion);
            qvmplus::writeScriptValue(stream.writer(), map, value);
        }
        QmfValue read;
        EXPECT_TRUE(stream.reader().readValue(&read));
        EXPECT_EQ(stream.reader().available(), 0u);
        return read;
    }
    Atom plainObject() { return toplevel->objectClass()->constructNoArgs()->atom(); }
    Atom get(Atom object, const char* name) { return toplevel->getPublicProperty(object, str(name)); }
    void set(Atom object, const char* name, Atom value) {
        toplevel->setPublicProperty(object, str(name), value);
    }
    Atom construct(const char* contentClassName) {
        return contentClass(toplevel, contentClassName)->constructNoArgs()->atom();
    }
    static const QmfTypedObject* typed(const QmfValue& value) {
        return dynamic_cast<const QmfTypedObject*>(value.container());
    }
};

TEST_F(TelemetryValueTest, ScalarsKeepTheirKinds) {
    inContent("http://a.example.com/m.qvf", [&] {
        struct Case {
            Atom in;
            uint8_t marker;
        } cases[] = {
            {qvmplus::undefinedAtom, QmfValue::kNull},
            {qvmplus::nullObjectAtom, QmfValue::kNull},
            {qvmplus::trueAtom, QmfValue::kTrue},
            {qvmplus::falseAtom, QmfValue::kFalse},
            {qvmplus::intToAtom(-7), QmfValue::kInteger},
            {core->doubleToAtom(2.5), QmfValue::kDouble},
            {core->stringFromUTF8("h\xC3\xA9", -1)->atom(), QmfValue::kString},
        };
        for (const Case& c : cases) {
            qvmplus::ScriptValueMap map(toplevel, 10);
            QmfValue* v = qvmplus::toTelemetryValue(map, c.in);
            EXPECT_EQ(v->marker(), c.marker);
            delete v;
        }
        EXPECT_EQ(roundTrip(qvmplus::intToAtom(-7)).integer(), -7);
        EXPECT_STREQ(roundTrip(core->stringFromUTF8("h\xC3\xA9", -1)->atom()).text(), "h\xC3\xA9");
        EXPECT_EQ(roundTrip(core->doubleToAtom(2.5)).number(), 2.5);
    });
}

TEST_F(TelemetryValueTest, ArrayDensePartStopsAtAFunction) {
    inContent("http://a.example.com/m.qvf", [&] {
        Atom f = get(construct("PropProbe"), "method");
        auto* a = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        Atom elements[] = {qvmplus::intToAtom(1), qvmplus::intToAtom(2), f, qvmplus::intToAtom(3)};
        a->push(elements, 4);
        QmfValue read = roundTrip(a->atom());
        ASSERT_EQ(read.marker(), QmfValue::kArray);
        const auto* array = static_cast<const QmfArray*>(read.container());
        ASSERT_EQ(array->denseCount(), 2u);
        QmfValue element;
        ASSERT_TRUE(array->denseValue(1, &element));
        EXPECT_EQ(element.integer(), 2);
        // The element past the function travels under its index's name.
        ASSERT_STREQ(array->nextAssociativeName(), "3");
        ASSERT_TRUE(array->associativeValue(&element));
        EXPECT_EQ(element.integer(), 3);
        EXPECT_EQ(array->nextAssociativeName(), nullptr);

        Atom back = qvmplus::toScriptValue(read, toplevel);
        qvmplus::ScriptObject* o = core->atomToScriptObject(back);
        ASSERT_NE(o->asArrayObject(), nullptr);
        EXPECT_EQ(o->getPropertyByIndex(1), qvmplus::intToAtom(2));
        EXPECT_EQ(get(back, "3"), qvmplus::intToAtom(3));
    });
}

// The walk over an object's dynamic properties: empty names and functions
// never handed out (nor their values converted), integer keys as decimal
// text, names above 127 in UTF-8, the walk back at its start when it ends
// and the same names again after it, the last name kept past the end; a
// name's copy cut below 2^28 bytes; a Date held twice sent once and
// referred back, and freed with the last reference.
TEST_F(TelemetryValueTest, DynamicPropertiesWalkTheirAcceptedNamesAndDatesTravelOnce) {
    inContent("http://a.example.com/m.qvf", [&] {
        qvmplus::ScriptValueMap map(toplevel, 10);
        Atom empty = plainObject();
        {
            qvmplus::TelemetryPropertyIterator walk(core->atomToScriptObject(empty), 0, &map);
            EXPECT_EQ(walk.nextName(), nullptr);
            EXPECT_EQ(walk.index(), 0);
        }

        Atom o = plainObject(), skipped = plainObject(), kept = plainObject();
        set(o, "", skipped);
        set(o, "f", get(construct("PropProbe"), "method"));
        set(o, "7", qvmplus::intToAtom(70));
        toplevel->setPublicProperty(o, core->stringFromUTF8("\xC3\xA9t\xC3\xA9", -1), qvmplus::intToAtom(1));
        set(o, "b", kept);
        qvmplus::TelemetryPropertyIterator walk(core->atomToScriptObject(o), 0, &map);
        QmfReferenceTables references;
        QmfReadTables reads;
        QmfClassRegistry registry;
        QmfCodecContext context(&references, &reads, &registry);
        QmfByteArray stream(&context);
        std::vector<std::string> first, second;
        const char* last = nullptr;
        while (const char* name = walk.nextName()) {
            first.push_back(name);
            walk.writeValue(stream.writer());
            last = name;
        }
        EXPECT_EQ(walk.index(), 0) << "back at its start";
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(std::string(last), first.back()) << "the last name outlives the end";
        while (const char* name = walk.nextName()) second.push_back(name);
        EXPECT_EQ(second, first);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (std::vector<std::string>{"7", "b", "\xC3\xA9t\xC3\xA9"}));
        QmfValue found;
        EXPECT_TRUE(map.find(kept, &found)) << "an accepted value is converted";
        EXPECT_FALSE(map.find(skipped, &found)) << "the value of an empty name is not";

        using Walk = qvmplus::TelemetryPropertyIterator;
        EXPECT_EQ(Walk::nameCopySize(0), 1u);
        EXPECT_EQ(Walk::nameCopySize(268435453), 268435454u);
        EXPECT_EQ(Walk::nameCopySize(268435454), 268435455u);
        EXPECT_EQ(Walk::nameCopySize(268435455), 268435455u) << "cut to 268,435,454 bytes";
        EXPECT_EQ(Walk::nameCopySize(size_t(1) << 30), 268435455u);

        // One Date under two names: one date value, the second a reference.
        const int64_t live = QmfCounted::liveCount();
        qvmplus::ClassClosure* dates = qvmplus::ObjectEncodingTypes::of(toplevel).dateClass;
        ASSERT_NE(dates, nullptr);
        Atom date = dates->constructNoArgs()->atom();
        Atom twice = plainObject();
        set(twice, "a", date);
        set(twice, "b", date);
        {
            QmfValue read = roundTrip(twice);
            const QmfTypedObject* object = typed(read);
            ASSERT_NE(object, nullptr);
            ASSERT_EQ(object->dynamicCount(), 2u);
            EXPECT_EQ(object->dynamicValue(0)->marker(), QmfValue::kDate);
            EXPECT_EQ(object->dynamicValue(0)->container(), object->dynamicValue(1)->container());
        }
        EXPECT_EQ(QmfCounted::liveCount(), live) << "the last release frees the date";
    });
}

TEST_F(TelemetryValueTest, AnObjectHoldingItselfStaysOneObject) {
    inContent("http://a.example.com/m.qvf", [&] {
        Atom o = plainObject();
        set(o, "self", o);
        set(o, "n", qvmplus::intToAtom(4));
        QmfValue read = roundTrip(o);
        const QmfTypedObject* object = typed(read);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->dynamicCount(), 2u);
        int selves = 0;
        for (uint32_t i = 0; i < 2; ++i) {
            if (std::strcmp(object->dynamicName(i), "self") != 0) continue;
            EXPECT_EQ(object->dynamicValue(i)->container(), read.container());
            ++selves;
        }
        EXPECT_EQ(selves, 1);

        Atom back = qvmplus::toScriptValue(read, toplevel);
        EXPECT_NE(back, o);
        EXPECT_EQ(get(back, "self"), back);
        EXPECT_EQ(get(back, "n"), qvmplus::intToAtom(4));

        // Every value the conversion made is gone with its map, the cycle
        // through a dictionary holding itself too.
        const int64_t live = QmfCounted::liveCount();
        qvmplus::ClassClosure* dictionaries = qvmplus::ObjectEncodingTypes::of(toplevel).dictionaryClass;
        Atom d = dictionaries->constructNoArgs()->atom();
        core->atomToScriptObject(d)->setPropertyByName(d, d);
        {
            qvmplus::ScriptValueMap map(toplevel, 10);
            delete qvmplus::toTelemetryValue(map, o);
            delete qvmplus::toTelemetryValue(map, d);
        }
        EXPECT_EQ(QmfCounted::liveCount(), live);
    });
}

TEST_F(TelemetryValueTest, AliasedClassesTravelUnderTheirAliasWithSealedMembers) {
    inContent("http://a.example.com/m.qvf", [&] {
        toplevel->registerClassAlias(str("probe.Alias"), contentClass(toplevel, "PropProbe"));
        Atom aliased = construct("PropProbe");
        set(aliased, "variable", qvmplus::intToAtom(9));
        set(aliased, "extra", qvmplus::trueAtom);
        QmfValue read = roundTrip(aliased);
        const QmfTypedObject* object = typed(read);
        ASSERT_NE(object, nullptr);
        const QmfTraits* traits = object->getTraits();
        EXPECT_STREQ(traits->className(), "probe.Alias");
        ASSERT_EQ(traits->memberCount(), 1u);
        EXPECT_STREQ(traits->memberName(0), "variable");
        EXPECT_EQ(object->member("variable")->integer(), 9);
        EXPECT_TRUE(traits->isDynamic());
        ASSERT_EQ(object->dynamicCount(), 1u);
        EXPECT_STREQ(object->dynamicName(0), "extra");

        Atom back = qvmplus::toScriptValue(read, toplevel);
        EXPECT_TRUE(core->atomToScriptObject(back)->traits()->isSubtypeOf(
            contentClass(toplevel, "PropProbe")->itraits()));
        EXPECT_EQ(get(back, "variable"), qvmplus::intToAtom(9));
        EXPECT_EQ(get(back, "extra"), qvmplus::trueAtom);

        // No alias: anonymous, with the class's own sealed members.
        QmfValue plain = roundTrip(construct("ResponderProbe"));
        ASSERT_NE(typed(plain), nullptr);
        EXPECT_STREQ(typed(plain)->getTraits()->className(), "");
        ASSERT_EQ(typed(plain)->getTraits()->memberCount(), 1u);
        EXPECT_STREQ(typed(plain)->getTraits()->memberName(0), "heard");
        EXPECT_EQ(typed(plain)->member("heard")->marker(), QmfValue::kArray);
    });
}

TEST_F(TelemetryValueTest, AFailingMemberStoreIsSkippedAndAliasesResolveInTheTargetGlobals) {
    inContent("http://a.example.com/m.qvf", [&] {
        toplevel->registerClassAlias(str("probe.Alias"), contentClass(toplevel, "PropProbe"));
        // A constant cannot be stored: the store fails, the rest goes on.
        QmfClassTraits* traits = new QmfClassTraits("probe.Alias", false);
        traits->addMemberName("constant");
        traits->addMemberName("variable");
        traits->retainTraits();
        auto* object = new QmfTypedObject(traits);
        QmfReferenceTables references;
        QmfReadTables reads;
        QmfCodecContext context(&references, &reads, nullptr);
        QmfByteArray stream(&context);
        // The members in traits order, read as the reader does.
        stream.writer().writeInt(5);
        stream.writer().writeInt(7);
        EXPECT_TRUE(object->readMember(stream.reader(), "constant"));
        EXPECT_TRUE(object->readMember(stream.reader(), "variable"));
        QmfValue value;
        value.setContainer(QmfValue::kObject, object, false);
        traits->releaseTraits();

        Atom made = qvmplus::toScriptValue(value, toplevel);
        EXPECT_TRUE(core->atomToScriptObject(made)->traits()->isSubtypeOf(
            contentClass(toplevel, "PropProbe")->itraits()));
        EXPECT_EQ(get(made, "constant"), qvmplus::intToAtom(1));
        EXPECT_EQ(get(made, "variable"), qvmplus::intToAtom(7));

        // Globals of another domain know no such alias: a plain Object.
        PlayerToplevel* other = toplevelFor(file("http://b.example.org/m.qvf"));
        Atom elsewhere = qvmplus::toScriptValue(value, other);
        EXPECT_EQ(core->atomToScriptObject(elsewhere)->traits(), other->objectClass()->itraits());
        EXPECT_EQ(other->getPublicProperty(elsewhere, str("variable")), qvmplus::intToAtom(7));
    });
}

TEST_F(TelemetryValueTest, DictionaryFormFollowsTheContentVersion) {
    inContent("http://a.example.com/m.qvf", [&] {
        qvmplus::ClassClosure* dictionaries = qvmplus::ObjectEncodingTypes::of(toplevel).dictionaryClass;
        ASSERT_NE(dictionaries, nullptr);
        Atom d = dictionaries->constructNoArgs()->atom();
        Atom key = plainObject();
        core->atomToScriptObject(d)->setPropertyByName(str("k")->atom(), qvmplus::intToAtom(1));
        core->atomToScriptObject(d)->setPropertyByName(key, qvmplus::intToAtom(2));

        QmfValue old = roundTrip(d, 9);
        ASSERT_NE(typed(old), nullptr);
        EXPECT_EQ(typed(old)->dynamicCount(), 2u);

        QmfValue current = roundTrip(d, 10);
        ASSERT_EQ(current.marker(), QmfValue::kDictionary);
        EXPECT_EQ(static_cast<const QmfDictionary*>(current.container())->count(), 2u);
        Atom back = qvmplus::toScriptValue(current, toplevel);
        auto* dictionary = dynamic_cast<qvmplus::DictionaryObject*>(core->atomToScriptObject(back));
        ASSERT_NE(dictionary, nullptr);
        EXPECT_EQ(dictionary->getPropertyByName(str("k")->atom()), qvmplus::intToAtom(1));
    });
}

TEST_F(TelemetryValueTest, ObjectVectorTypeNamesComeBackAsClasses) {
    inContent("http://a.example.com/m.qvf", [&] {
        for (const char* name : {"*", "no.such.Alias"}) {
            auto* vector = new QmfObjectVector(name, 2, true);
            QmfValue element;
            element.setInteger(3);
            vector->setValue(1, element);
            QmfValue value;
            value.setContainer(QmfValue::kObjectVector, vector, false);
            auto* made = dynamic_cast<qvmplus::VectorBaseObject*>(
                core->atomToScriptObject(qvmplus::toScriptValue(value, toplevel)));
            ASSERT_NE(made, nullptr) << name;
            EXPECT_EQ(made->getVectorLength(), 2u);
            EXPECT_TRUE(made->isFixed());
            if (std::strcmp(name, "*") == 0)
                EXPECT_EQ(made->vectorClass(), toplevel->vectorObjectClass());
            else
                EXPECT_EQ(made->elementTraits(), toplevel->objectClass()->itraits());
            EXPECT_EQ(made->getPropertyByIndex(1), qvmplus::intToAtom(3));
        }
    });
}

TEST_F(TelemetryValueTest, DeepNestingIsCutInBothDirections) {
    inContent("http://a.example.com/m.qvf", [&] {
        // A chain of 1,000 objects: what passes the bound goes out as null,
        // and the whole value still reads back.
        Atom head = plainObject();
        Atom at = head;
        for (int i = 0; i < 1000; ++i) {
            Atom next = plainObject();
            set(at, "next", next);
            at = next;
        }
        QmfValue read = roundTrip(head);
        uint32_t depth = 0;
        for (const QmfValue* v = &read; v && v->marker() == QmfValue::kObject; ++depth) {
            const QmfTypedObject* o = typed(*v);
            v = o && o->dynamicCount() ? o->dynamicValue(0) : nullptr;
        }
        EXPECT_GT(depth, 100u);
        EXPECT_LE(depth, qvmplus::ScriptValueMap::kMaxNesting);

        // Vectors nested 400 deep come in cut the same way.
        QmfValue nested;
        nested.setInteger(1);
        for (int i = 0; i < 400; ++i) {
            auto* vector = new QmfObjectVector("*", 1, false);
            vector->setValue(0, nested);
            nested.setContainer(QmfValue::kObjectVector, vector, false);
        }
        Atom made = qvmplus::toScriptValue(nested, toplevel);
        uint32_t levels = 0;
        for (Atom v = made; qvmplus::atomIsObject(v) && !qvmplus::atomIsNull(v); ++levels)
            v = core->atomToScriptObject(v)->getPropertyByIndex(0);
        EXPECT_LE(levels, qvmplus::ScriptValueMap::kMaxNesting);
        EXPECT_GT(levels, 100u);
    });
}

// The tool's end of a session inside the test.
class LoopbackTransport : public TelemetryTransport {
public:
    void setListener(TransportListener* l) override { listener = l; }
    bool connect() override { return true; }
    void close() override {}
    bool isConnected() const override { return true; }
    void send(const uint8_t* bytes, size_t length) override {
        sent.insert(sent.end(), bytes, bytes + length);
    }
    void flush() override {}
    size_t memorySize() const override { return 0; }
    uint64_t takeSendTime() override { return 0; }

    TransportListener* listener = nullptr;
    std::vector<uint8_t> sent;
};

TEST_F(TelemetryValueTest, AScriptCommandWaitsForDetailedMetricsAndGetsItsParameters) {
    LoopbackTransport transport;
    TelemetryStreamSink stream(&transport);
    telemetry_test::FakeClock clock;
    Telemetry session(&stream, &clock, &transport);
    session.start();
    telemetry_test::ToolSide tool;
    auto ask = [&](const char* method, int32_t id) {
        const std::vector<uint8_t> bytes = tool.request(method, telemetry_test::Param::string("x"), id);
        transport.listener->onData(bytes.data(), bytes.size());
        session.tick();
        session.flush();
        std::string answer;
        for (const std::string& line : tool.read(transport.sent))
            if (line.rfind(".response", 0) == 0) answer = line;
        return answer;
    };
    inContent("http://a.example.com/m.qvf", [&] {
        // The class object installs the conversion the core uses.
        ASSERT_NE(toplevel->playerClassNamed("vantel.profiler:Telemetry"), nullptr);
        TelemetryConfig config;
        PlayerTelemetry telemetry(player(), &session, config);
        Atom probe = construct("ResponderProbe");
        qvmplus::ScriptObject* note = core->atomToScriptObject(get(probe, "note"));
        ASSERT_TRUE(telemetry.addScriptCommandHandler("game.note", note, nullptr));
        EXPECT_FALSE(telemetry.addScriptCommandHandler("game.note", note, nullptr));

        // Before detailed metrics: -2, and the handler is not called.
        EXPECT_EQ(ask("game.note", 1),
                  ".response{result=null,error=.error{code=-2,message=\"Invalid method\",data=null},id=1}");
        Atom heard = get(probe, "heard");
        EXPECT_EQ(core->atomToScriptObject(heard)->getLength(), 0u);

        telemetry.startDetailedMetrics();
        EXPECT_EQ(ask("game.note", 2), ".response{result=null,error=null,id=2}");
        ASSERT_EQ(core->atomToScriptObject(heard)->getLength(), 1u);
        EXPECT_EQ(utf8(core->atomToString(core->atomToScriptObject(heard)->getPropertyByIndex(0))),
                  "noted x");

        telemetry.removeScriptCommandHandler("game.note");
        EXPECT_EQ(ask("game.note", 3),
                  ".response{result=null,error=.error{code=-2,message=\"Invalid method\",data=null},id=3}");
    });
}

// The frame tick's figures: the memory metrics at the start and then only
// as they change (a frame that changed nothing writes none), the processor
// load first after 100,001 us of the session's clock and then at most that
// often.
TEST_F(TelemetryValueTest, PeriodicMetricsAreSentOnChangeAndTheLoadAtMostEveryTenthOfASecond) {
    LoopbackTransport transport;
    TelemetryStreamSink stream(&transport);
    telemetry_test::FakeClock clock;
    Telemetry session(&stream, &clock, &transport);
    session.start();
    telemetry_test::ToolSide tool;
    // The names of the values written since the last call.
    auto written = [&] {
        session.flush();
        std::vector<std::string> names;
        for (const std::string& line : tool.read(transport.sent)) {
            const size_t name = line.find("name=\"");
            if (line.rfind(".value", 0) == 0 && name != std::string::npos)
                names.push_back(line.substr(name + 6, line.find('"', name + 6) - name - 6));
        }
        return names;
    };
    auto count = [](const std::vector<std::string>& names, const std::string& prefix) {
        return std::count_if(names.begin(), names.end(),
                             [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    };
    TelemetryConfig config;
    config.cpuCapture = true;
    PlayerTelemetry telemetry(player(), &session, config);
    std::vector<std::string> first = written();
    for (const char* name :
         {".mem.total", ".mem.used", ".mem.managed", ".mem.managed.used", ".mem.telemetry.overhead"})
        EXPECT_EQ(std::count(first.begin(), first.end(), name), 1) << name;
    // No bitmaps: their figures and the script's stay 0 and unsent.
    EXPECT_EQ(count(first, ".mem.bitmap"), 0);
    EXPECT_EQ(count(first, ".mem.script"), 0);
    EXPECT_EQ(count(first, ".player.cpu"), 0);

    telemetry.sendPeriodicMetrics();
    EXPECT_EQ(count(written(), ".mem."), 0);
    clock.advance(100000);
    telemetry.sendPeriodicMetrics();
    EXPECT_EQ(count(written(), ".player.cpu"), 0);
    // Burn some processor time, so that the load is not the last one sent.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i) sink = sink + i * 0.5;
    clock.advance(1);
    telemetry.sendPeriodicMetrics();
    EXPECT_EQ(count(written(), ".player.cpu"), 1);
    clock.advance(50000);
    telemetry.sendPeriodicMetrics();
    EXPECT_EQ(count(written(), ".player.cpu"), 0);

    // A figure that changes is sent; sent again only once it changes again.
    telemetry.sendIfChanged(20, ".3d.resource.drawCalls", 3);
    telemetry.sendIfChanged(20, ".3d.resource.drawCalls", 3);
    telemetry.sendIfChanged(20, ".3d.resource.drawCalls", 4);
    EXPECT_EQ(count(written(), ".3d.resource.drawCalls"), 2);
}

// The bitmap figures come from the pixel memory the player's bitmap cache
// counts by kind: the script's surfaces alone are no bitmap memory, and so
// report nothing; with a bitmap the categories follow, rounded to KB, and
// fall back to 0 (sent once) when the pixels go.
TEST_F(TelemetryValueTest, BitmapFiguresFollowThePixelsOfTheBitmapCacheByCategory) {
    LoopbackTransport transport;
    TelemetryStreamSink stream(&transport);
    telemetry_test::FakeClock clock;
    Telemetry session(&stream, &clock, &transport);
    session.start();
    telemetry_test::ToolSide tool;
    auto written = [&] {
        session.flush();
        std::map<std::string, std::string> values;
        for (const std::string& line : tool.read(transport.sent)) {
            const size_t name = line.find("name=\"");
            const size_t value = line.find("\",value=");
            if (line.rfind(".value", 0) == 0 && name != std::string::npos && value != std::string::npos)
                values[line.substr(name + 6, value - name - 6)] =
                    line.substr(value + 8, line.size() - value - 9);
        }
        return values;
    };
    using Pixels = FixedCacheItem;
    PlayerTelemetry telemetry(player(), &session, TelemetryConfig{});
    written();
    BitmapCache* cache = &bitmapHostOf(player())->bitmapCache();
    Pixels script(cache, 15, 8192);
    script.touch();
    telemetry.sendPeriodicMetrics();
    std::map<std::string, std::string> sent = written();
    EXPECT_EQ(sent.count(".mem.script") + sent.count(".mem.bitmap"), 0u);
    {
        Pixels data(cache, BitmapCacheItem::kBitmapDataSurface, 10 * 1024 + 511);
        Pixels image(cache, BitmapCacheItem::kImageBits, 3 * 1024 + 512);
        Pixels mip(cache, BitmapCacheItem::kMipLevel, 1024);
        data.touch();
        image.touch();
        mip.touch();
        telemetry.sendPeriodicMetrics();
        sent = written();
        EXPECT_EQ(sent[".mem.bitmap"], "15");
        EXPECT_EQ(sent[".mem.bitmap.data"], "10");
        EXPECT_EQ(sent[".mem.bitmap.image"], "5");
        EXPECT_EQ(sent[".mem.script"], "8");
        EXPECT_EQ(sent.count(".mem.bitmap.filter") + sent.count(".mem.bitmap.cache"), 0u);
        telemetry.sendPeriodicMetrics();
        EXPECT_EQ(written().size(), 0u);
    }
    telemetry.sendPeriodicMetrics();
    sent = written();
    for (const char* name : {".mem.bitmap", ".mem.bitmap.data", ".mem.bitmap.image", ".mem.script"})
        EXPECT_EQ(sent[name], "0") << name;
}

} // namespace
} // namespace player::testing
