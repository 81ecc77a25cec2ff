// Values converted between the current script machine and the legacy
// objects: sharing and cycles, the integer range, dates, XML documents,
// display objects, the variables of an options object, and structures too
// deep for the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "api/display/QVM1MovieObject.h"
#include "api/display/SpriteObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/LegacyValueBridge.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/legacy/LegacyDate.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/XmlNodeRecord.h"
#include "vm/classes/DateObject.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class LegacyValueBridgeTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    template <class Work>
    void inContent(Work&& work) {
        SystemApiTest::inContent("http://one.example/movie.qvf", work);
    }
    qvmplus::ScriptObject* newObject() {
        Atom argv[1] = {toplevel->objectClass()->atom()};
        return core->atomToScriptObject(toplevel->objectClass()->construct(0, argv));
    }
    void set(qvmplus::ScriptObject* o, const char* name, Atom value) {
        toplevel->setPublicProperty(o->atom(), str(name), value);
    }
    Atom get(Atom o, const char* name) {
        return core->atomToScriptObject(o)->getPropertyByName(str(name)->atom());
    }
    static ScriptVariable* variable(ScriptObject* o, const char* name) { return o->findVariableNamed(name); }
    // The names of a legacy object's variables, in table order.
    static std::string variableNames(ScriptObject* o) {
        std::string names;
        VariableIterator walk(o);
        while (ScriptVariable* slot = walk.next())
            names +=
                (names.empty() ? "" : " ") + ScriptAtom::stringUtf8Copy(ScriptAtom::fromName(slot->name()));
        return names;
    }
    qvmplus::ClassClosure* optionsClass() { return loadDisplayTestClass(core, toplevel, "PlayOptions"); }
};

TEST_F(LegacyValueBridgeTest, CyclesAndSharedObjectsSurviveBothWays) {
    inContent([&] {
        qvmplus::ScriptObject* root = newObject();
        qvmplus::ScriptObject* shared = newObject();
        set(root, "self", root->atom());
        set(root, "a", shared->atom());
        set(root, "b", shared->atom());
        set(shared, "text", core->internFromUTF8("h\xC3\xA9", -1)->atom());

        LegacySeenMap seen;
        RCScriptAtom legacy;
        convertToLegacyAtom(legacy.slot(), toplevel, root->atom(), &seen);
        ScriptObject* l = legacy.get().asObject();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(variable(l, "self")->value.asObject(), l);
        EXPECT_EQ(variable(l, "a")->value.asObject(), variable(l, "b")->value.asObject());
        EXPECT_EQ(ScriptAtom::stringUtf8Copy(variable(variable(l, "a")->value.asObject(), "text")->value),
                  "h\xC3\xA9");

        const Atom back = convertFromLegacyAtom(toplevel, legacy.get());
        ASSERT_TRUE(qvmplus::atomIsObject(back));
        EXPECT_NE(back, root->atom());
        EXPECT_EQ(get(back, "self"), back);
        EXPECT_EQ(get(back, "a"), get(back, "b"));
        EXPECT_EQ(utf8(core->atomToString(get(get(back, "a"), "text"))), "h\xC3\xA9");
    });
}

TEST_F(LegacyValueBridgeTest, ScalarsKeepTheTwentyNineBitIntegerRange) {
    inContent([&] {
        const double kTop = double((1 << 28) - 1);
        struct Case {
            Atom value;
            uint32_t legacyKind;
            bool intBack;
        } cases[] = {
            {core->doubleToAtom(kTop), ScriptAtom::kInteger, true},
            {core->doubleToAtom(kTop + 1), ScriptAtom::kNumber, false},
            {core->doubleToAtom(-kTop - 1), ScriptAtom::kInteger, true},
            {core->doubleToAtom(0.25), ScriptAtom::kNumber, false},
        };
        for (const Case& c : cases) {
            RCScriptAtom legacy;
            convertToLegacyAtom(legacy.slot(), toplevel, c.value, nullptr);
            EXPECT_EQ(legacy.get().kind(), c.legacyKind) << core->atomToNumber(c.value);
            const Atom back = convertFromLegacyAtom(toplevel, legacy.get());
            EXPECT_EQ(qvmplus::atomIsIntptr(back), c.intBack) << core->atomToNumber(c.value);
            EXPECT_EQ(core->atomToNumber(back), core->atomToNumber(c.value));
        }
        const struct {
            Atom value;
            uintptr_t word;
        } constants[] = {
            {qvmplus::nullObjectAtom, ScriptAtom::kNullWord},
            {qvmplus::nullStringAtom, ScriptAtom::kNullWord},
            {qvmplus::undefinedAtom, ScriptAtom::kUndefinedWord},
            {qvmplus::trueAtom, ScriptAtom::kTrueWord},
            {qvmplus::falseAtom, ScriptAtom::kFalseWord},
            {core->publicNamespace()->atom(), ScriptAtom::kUndefinedWord},
        };
        for (const auto& c : constants) {
            RCScriptAtom legacy;
            convertToLegacyAtom(legacy.slot(), toplevel, c.value, nullptr);
            EXPECT_EQ(legacy.get().word(), c.word) << c.value;
        }
        EXPECT_EQ(convertFromLegacyAtom(toplevel, ScriptAtom::fromBool(true)), qvmplus::trueAtom);
        EXPECT_EQ(convertFromLegacyAtom(toplevel, ScriptAtom::fromBool(false)), qvmplus::falseAtom);
        EXPECT_EQ(convertFromLegacyAtom(toplevel, ScriptAtom::null()), qvmplus::nullObjectAtom);
    });
}

// An Array becomes a legacy array of its length (holes and a trailing
// hole kept) and comes back as an Array, a nested one too.
TEST_F(LegacyValueBridgeTest, ArraysStayArraysBothWays) {
    inContent([&] {
        Atom argv[1] = {toplevel->arrayClass()->atom()};
        qvmplus::ScriptObject* array = core->atomToScriptObject(toplevel->arrayClass()->construct(0, argv));
        qvmplus::ScriptObject* inner = core->atomToScriptObject(toplevel->arrayClass()->construct(0, argv));
        array->setPropertyByIndex(0, core->intToAtom(7));
        array->setPropertyByIndex(2, inner->atom());
        array->setLength(4);
        inner->setPropertyByIndex(0, core->intToAtom(1));
        qvmplus::ScriptObject* holder = newObject();
        set(holder, "list", array->atom());

        LegacySeenMap seen;
        RCScriptAtom legacy;
        convertToLegacyAtom(legacy.slot(), toplevel, holder->atom(), &seen);
        ScriptObject* list = variable(legacy.get().asObject(), "list")->value.asObject();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->kind(), kArrayKind);
        EXPECT_EQ(list->arrayLength(), 4);
        EXPECT_EQ(variable(list, "2")->value.asObject()->kind(), kArrayKind);

        const Atom back = get(convertFromLegacyAtom(toplevel, legacy.get()), "list");
        qvmplus::ScriptObject* backArray = core->atomToScriptObject(back);
        ASSERT_NE(backArray->asArrayObject(), nullptr);
        EXPECT_EQ(backArray->getLength(), 4u);
        EXPECT_EQ(core->atomToNumber(backArray->getPropertyByIndex(0)), 7);
        EXPECT_NE(core->atomToScriptObject(backArray->getPropertyByIndex(2))->asArrayObject(), nullptr);
    });
}

// A date keeps its time value both ways, with and without a map, an
// invalid one too.
TEST_F(LegacyValueBridgeTest, DatesKeepTheirTimeBothWays) {
    inContent([&] {
        qvmplus::ClassClosure* dateClass = toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassDate);
        for (double time : {1234567890123.0, -86400001.0, std::nan("")}) {
            SCOPED_TRACE(time);
            for (bool withMap : {false, true}) {
                Atom argv[2] = {dateClass->atom(), core->doubleToAtom(time)};
                const Atom current = dateClass->construct(1, argv);
                LegacySeenMap seen;
                RCScriptAtom legacy;
                convertToLegacyAtom(legacy.slot(), toplevel, current, withMap ? &seen : nullptr);
                ScriptObject* object = legacy.get().asObject();
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(object->kind(), kDateKind);
                double stored = 0;
                ASSERT_TRUE(legacyDateValue(object, &stored));
                EXPECT_TRUE(stored == time || (std::isnan(stored) && std::isnan(time)));
                // Changed on the legacy side, it comes back with the new time.
                makeLegacyDate(object, 42.0);
                auto* back = dynamic_cast<qvmplus::DateObject*>(
                    core->atomToScriptObject(convertFromLegacyAtom(toplevel, legacy)));
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->valueOf(), 42.0);
            }
        }
    });
}

TEST_F(LegacyValueBridgeTest, XmlDocumentsAreLegacyXmlTreesOnTheLegacySide) {
    inContent([&] {
        qvmplus::ClassClosure* xmlClass = core->playerClass(toplevel, "vantel.xml:XMLDocument");
        ASSERT_NE(xmlClass, nullptr);
        for (bool withMap : {false, true}) {
            SCOPED_TRACE(withMap);
            Atom argv[2] = {xmlClass->atom(), str("<r x=\"1\" y=\"2\"><e></e>a &amp; b</r>")->atom()};
            const Atom current = xmlClass->construct(1, argv);
            LegacySeenMap seen;
            RCScriptAtom legacy;
            convertToLegacyAtom(legacy.slot(), toplevel, current, withMap ? &seen : nullptr);
            // The legacy tree builder's document, printed by the legacy
            // printer (attributes in reverse order, " />").
            XmlDocumentRecord* document = xmlDocumentOf(legacy.get());
            ASSERT_NE(document, nullptr);
            EXPECT_EQ(document->status(), 0);
            std::u16string printed;
            document->printDocument(player()->legacy(), printed);
            EXPECT_EQ(printed, u"<r y=\"2\" x=\"1\"><e />a &amp; b</r>");
            // Back: a document of that text.
            const Atom back = convertFromLegacyAtom(toplevel, legacy.get());
            ASSERT_TRUE(core->atomToScriptObject(back)->isSubtypeOf(xmlClass->itraits()));
            EXPECT_NE(back, current);
            EXPECT_EQ(utf8(core->atomToString(back)), "<r x=\"1\" y=\"2\"><e />a &amp; b</r>");
        }
    });
}

TEST_F(LegacyValueBridgeTest, ObjectsWithoutAMapAreWrappedAndComeBackAsThemselves) {
    inContent([&] {
        qvmplus::ScriptObject* object = newObject();
        set(object, "x", core->intToAtom(1));
        RCScriptAtom legacy;
        convertToLegacyAtom(legacy.slot(), toplevel, object->atom(), nullptr);
        ASSERT_TRUE(legacy.get().isObject());
        EXPECT_EQ(legacy.get().asObject()->kind(), kQvm2WrapperKind);
        EXPECT_EQ(variableNames(legacy.get().asObject()), "");
        EXPECT_EQ(convertFromLegacyAtom(toplevel, legacy.get()), object->atom());
    });
}

TEST_F(LegacyValueBridgeTest, ASpriteIsItsTimelineHandleWithAndWithoutAMap) {
    inContent([&] {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.display:Sprite");
        Atom argv[1] = {cls->atom()};
        qvmplus::ScriptObject* sprite = core->atomToScriptObject(cls->construct(0, argv));
        ASSERT_NE(sprite, nullptr);
        LegacySeenMap seen;
        RCScriptAtom withMap, without;
        convertToLegacyAtom(withMap.slot(), toplevel, sprite->atom(), &seen);
        convertToLegacyAtom(without.slot(), toplevel, sprite->atom(), nullptr);
        EXPECT_EQ(withMap.get(), without.get());
        EXPECT_EQ(seen.size(), 0u);
        // A handle does not come back as an object.
        EXPECT_EQ(convertFromLegacyAtom(toplevel, withMap.get()), qvmplus::undefinedAtom);
    });
}

TEST_F(LegacyValueBridgeTest, AnOptionsObjectGivesItsPublicVariablesThenItsDynamicProperties) {
    inContent([&] {
        qvmplus::ClassClosure* cls = optionsClass();
        ASSERT_NE(cls, nullptr);
        Atom argv[1] = {cls->atom()};
        qvmplus::ScriptObject* options = core->atomToScriptObject(cls->construct(0, argv));

        RCScriptAtom plain;
        convertToLegacyObject(plain.slot(), toplevel, options->atom());
        ScriptObject* l = plain.get().asObject();
        ASSERT_NE(l, nullptr);
        std::string names = variableNames(l);
        for (const char* name : {"streamName", "oldStreamName", "transition", "start", "len", "offset"})
            EXPECT_NE(variable(l, name), nullptr) << name << " in " << names;
        EXPECT_EQ(std::count(names.begin(), names.end(), ' '), 5) << names;
        EXPECT_EQ(ScriptAtom::stringUtf8Copy(variable(l, "streamName")->value), "clip");
        EXPECT_TRUE(variable(l, "oldStreamName")->value.isNull());
        EXPECT_EQ(variable(l, "offset")->value.toNumberFast(), 0.5);

        set(options, "transition", str("dynamic")->atom());
        set(options, "extra", core->intToAtom(3));
        RCScriptAtom extended;
        convertToLegacyObject(extended.slot(), toplevel, options->atom());
        l = extended.get().asObject();
        EXPECT_EQ(ScriptAtom::stringUtf8Copy(variable(l, "transition")->value), "dynamic");
        EXPECT_EQ(variable(l, "extra")->value.intValue(), 3);

        RCScriptAtom number, nothing;
        convertToLegacyObject(number.slot(), toplevel, core->intToAtom(5));
        convertToLegacyObject(nothing.slot(), toplevel, qvmplus::nullObjectAtom);
        EXPECT_TRUE(number.get().isUndefined());
        EXPECT_TRUE(nothing.get().isNull());
    });
}

TEST_F(LegacyValueBridgeTest, AChainTooDeepForTheStackRaisesStackOverflowBothWays) {
    inContent([&] {
        constexpr int kDepth = 100000;
        qvmplus::ScriptObject* head = newObject();
        qvmplus::ScriptObject* at = head;
        for (int i = 0; i < kDepth; i++) {
            qvmplus::ScriptObject* next = newObject();
            set(at, "next", next->atom());
            at = next;
        }
        LegacySeenMap seen;
        RCScriptAtom legacy;
        EXPECT_EQ(errorOf([&] { convertToLegacyAtom(legacy.slot(), toplevel, head->atom(), &seen); }), 1023);

        // The legacy chain the other way.
        RCScriptAtom chain;
        ScriptAtom::setNewObject(chain.slot(), &core->player()->legacy());
        ScriptObject* link = chain.get().asObject();
        for (int i = 0; i < kDepth; i++) {
            RCScriptAtom next;
            ScriptAtom::setNewObject(next.slot(), &core->player()->legacy());
            link->setVariableByName("next", next.get());
            link = next.get().asObject();
        }
        EXPECT_EQ(errorOf([&] { convertFromLegacyAtom(toplevel, chain.get()); }), 1023);

        // The player goes on: a shallow structure still converts.
        qvmplus::ScriptObject* small = newObject();
        set(small, "n", core->intToAtom(2));
        LegacySeenMap again;
        RCScriptAtom ok;
        EXPECT_EQ(errorOf([&] { convertToLegacyAtom(ok.slot(), toplevel, small->atom(), &again); }), -1);
        EXPECT_EQ(variable(ok.get().asObject(), "n")->value.intValue(), 2);
    });
}

TEST_F(LegacyValueBridgeTest, ALegacyMovieRootGetsItsWrapperHeldWeakly) {
    inContent([&] {
        ScriptPlayer* movie = file("http://one.example/legacy.qvf");
        ScriptThread line(&core->player()->contentHost());
        line.setOwnerPlayer(movie);
        CharacterRecord root;
        root.kind = kMovieRootChar;
        SObject* node = SObject::construct(core->gc(), &core->player()->displayHost());
        ASSERT_NE(node, nullptr);
        node->flags |= kNoParent;
        node->setCharacter(&root);
        // A character of no content file gets no wrapper.
        EXPECT_EQ(node->createQvm1MovieObject(), nullptr);
        EXPECT_EQ(node->getScriptObject(), nullptr);
        root.owner = movie;
        // Nor does a node under no timeline: no toplevel to make it in.
        EXPECT_EQ(node->createQvm1MovieObject(), nullptr);
        node->setTimeline(&line);
        void* made = node->createQvm1MovieObject();
        auto* wrapper = dynamic_cast<qvmplus::QVM1MovieObject*>(static_cast<qvmplus::ScriptObject*>(made));
        ASSERT_NE(wrapper, nullptr);
        EXPECT_TRUE(node->flags & kWeakScriptObject);
        EXPECT_EQ(node->getScriptObject(), made);
        EXPECT_EQ(wrapper->node(), node);
        EXPECT_EQ(core->nodeForConstruction(), nullptr);
        core->unlinkLegacyMovie(wrapper);
        wrapper->detachFromNode();
        EXPECT_EQ(node->getScriptObject(), nullptr);
        node->setTimeline(nullptr);
        node->setCharacter(nullptr);
    });
}

TEST_F(LegacyValueBridgeTest, ALegacyMovieWrapperHasNoBridge) {
    inContent([&] {
        auto* cls =
            dynamic_cast<qvmplus::QVM1MovieClass*>(core->playerClass(toplevel, "vantel.display:QVM1Movie"));
        ASSERT_NE(cls, nullptr);
        Atom argv[1] = {cls->atom()};
        EXPECT_EQ(errorOf([&] { cls->construct(0, argv); }), 2012) << "script cannot make one";

        SObject* node = SObject::construct(core->gc(), &core->player()->displayHost());
        ASSERT_NE(node, nullptr);
        node->flags |= kNoParent;
        qvmplus::QVM1MovieObject* movie = cls->createForNode(node);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->node(), node);
        EXPECT_EQ(core->nodeForConstruction(), nullptr);
        EXPECT_EQ(core->firstLegacyMovie(), static_cast<LegacyMovieLink*>(movie));
        EXPECT_FALSE(movie->get__interopAvailable());
        std::string text;
        for (const char* method : {"call", "addCallback"}) {
            Atom args[3] = {movie->atom(), str("f")->atom(), qvmplus::nullObjectAtom};
            const qvmplus::Multiname m(str(method), core->publicNamespace());
            EXPECT_EQ(errorOf(
                          [&] {
                              auto* f = core->atomToScriptObject(
                                  toplevel->getPropertyByMultiname(movie->atom(), m, movie->vtable()));
                              ASSERT_NE(f, nullptr);
                              f->call(2, args);
                          },
                          &text),
                      2014)
                << method << ": " << text;
        }
        // What the core does to a wrapper the collector found dead.
        core->unlinkLegacyMovie(movie);
        movie->detachFromNode();
        EXPECT_EQ(movie->node(), nullptr);
    });
}

} // namespace
} // namespace player::testing
