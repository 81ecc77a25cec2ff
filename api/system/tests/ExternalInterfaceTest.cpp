// ExternalInterface from C++ over a toplevel, with a page of this test that
// records what reaches it and answers as it is told: the host checks of the
// natives, the callback registry (replacement in place, refusal across
// contexts, records alive while their call runs, unloading), the invoke of
// a record, the property names of the source form, the compiled class's
// encoders, decoders and incoming calls by their private names, and the
// legacy handler of class id 14.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/system/ExternalCallbackNode.h"
#include "api/system/ExternalInterfaceClass.h"
#include "api/system/ExternalInterfaceGlobalData.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/FixedHeap.h"
#include "gc/GCHeap.h"
#include "player/core/tests/TraceCapture.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class RecordingPage : public HostContainer {
public:
    std::optional<std::string> pageUrl() override { return url; }
    std::optional<std::string> evaluate(const std::string& text) override {
        seen.push_back("eval " + text.substr(0, 40));
        return evalAnswer;
    }
    std::optional<std::string> callOut(const std::string& request) override {
        seen.push_back("invoke " + request);
        return invokeAnswer;
    }
    void callbackAdded(const std::string& name) override { seen.push_back("added " + name); }

    std::optional<std::string> url;
    std::optional<std::string> evalAnswer;
    std::optional<std::string> invokeAnswer;
    std::vector<std::string> seen;
};

// A record that says when it is destroyed.
class WatchedNode : public ExternalCallbackNode {
public:
    WatchedNode(CorePlayer* player, const std::string& name, SecurityContext* context, bool* destroyed)
        : ExternalCallbackNode(player, name, context), destroyed_(destroyed) {}
    ~WatchedNode() override { *destroyed_ = true; }
    std::optional<std::string> invoke(const std::string& request, qvmplus::ArrayObject*) override {
        return name + " " + request;
    }

private:
    bool* destroyed_;
};

class ExternalInterfaceTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore(&systemTestLibrary(), true);
        player()->setHostContainer(&page);
    }
    void TearDown() override {
        inCore([&] { pins.clear(); });
        player()->setHostContainer(nullptr);
        SystemApiTest::TearDown();
    }
    qvmplus::ExternalInterfaceClass* external() {
        // As the natives' thunks reach it: the class object of a class of
        // static members is a plain class closure.
        return reinterpret_cast<qvmplus::ExternalInterfaceClass*>(
            toplevel->playerClassNamed("vantel.external:ExternalInterface"));
    }
    ExternalInterfaceGlobalData* registry() { return ExternalInterfaceGlobalData::of(player()); }
    // A static of a class by name, whatever its namespace, called with args.
    Atom callStatic(qvmplus::ClassClosure* cls, const char* name, std::vector<Atom> args) {
        const uint32_t b = cls->vtable()->traits()->getBindings()->lookupNameThroughBases(str(name));
        EXPECT_EQ(qvmplus::binding::kindOf(b), qvmplus::binding::kMethod) << name;
        Atom closure =
            toplevel->methodClosure(cls->vtable()->methodAt(qvmplus::binding::idOf(b)), cls->atom());
        args.insert(args.begin(), qvmplus::nullObjectAtom);
        return core->atomToScriptObject(closure)->call(int32_t(args.size() - 1), args.data());
    }
    Atom ei(const char* name, std::vector<Atom> args) {
        return callStatic(external(), name, std::move(args));
    }
    std::string text(Atom value) { return utf8(core->atomToString(value)); }
    Atom s(const char* text) { return core->stringFromUTF8(text, -1)->atom(); }
    Atom probe(const char* name) {
        return toplevel->getPublicProperty(contentClass(toplevel, "ExternalProbe")->atom(), str(name));
    }
    // XML made by script, where the default namespace is set.
    Atom xml(const char* text) {
        Atom parse = probe("parse");
        Atom argv[2] = {qvmplus::nullObjectAtom, s(text)};
        return core->atomToScriptObject(parse)->call(1, argv);
    }
    Atom array(std::vector<Atom> values) {
        auto* a = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        a->push(values.data(), int32_t(values.size()));
        return a->atom();
    }
    void setMarshall(bool on) {
        toplevel->setPublicProperty(external()->atom(), str("marshallExceptions"), qvmplus::booleanAtom(on));
    }
    ScriptExternalCallback* modern(const char* name, SecurityContext* context, Atom closure) {
        return new ScriptExternalCallback(player(), name, context, core->atomToScriptObject(closure), false);
    }

    RecordingPage page;
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

// The legacy handler's texts: the five special characters escaped, and
// only their five entities (exactly as written) read back.
TEST(ExternalInterfaceTextTest, TheFiveEntitiesEscapeAndReadBack) {
    EXPECT_EQ(escapeExternalXml("a\"&'<>b\n"), "a&quot;&amp;&apos;&lt;&gt;b\n");
    EXPECT_EQ(unescapeExternalXml("&quot;&amp;&apos;&lt;&gt;"), "\"&'<>");
    EXPECT_EQ(unescapeExternalXml("&amp;lt;&nbsp;&AMP;&apos&#65;"), "&lt;&nbsp;&AMP;&apos&#65;");
}

TEST_F(ExternalInterfaceTest, TheNativesAskThePageOnlyPastTheHostChecks) {
    // A page of another site, which remote content of the default
    // same-domain access may not script.
    page.url = "http://page.example.com/index.html";
    page.evalAnswer = "<number>1</number>";
    inContent("http://content.example.org/m.qvf", [&] {
        EXPECT_TRUE(external()->get_available());
        EXPECT_EQ(external()->_evalJS(str("")), nullptr);
        std::string message;
        EXPECT_EQ(errorOf([&] { external()->_evalJS(nullptr); }, &message), 2007);
        EXPECT_NE(message.find("expression"), std::string::npos) << message;
        EXPECT_EQ(errorOf([&] { external()->_callOut(nullptr); }, &message), 2007);
        EXPECT_NE(message.find("request"), std::string::npos) << message;
        EXPECT_EQ(errorOf([&] { external()->_evalJS(str("f()")); }, &message), 2060);
        EXPECT_NE(message.find("http://content.example.org/m.qvf"), std::string::npos) << message;
        EXPECT_NE(message.find("http://page.example.com/index.html"), std::string::npos) << message;
        // The silent check: no reply and no error.
        EXPECT_EQ(external()->_callOut(str("<invoke/>")), nullptr);
        EXPECT_EQ(errorOf([&] { external()->_initJS(); }), 2060);
        EXPECT_FALSE(registry()->installed());
    });
    EXPECT_TRUE(page.seen.empty());
    // Content of the page's own site is let through.
    inContent("http://page.example.com/m.qvf", [&] {
        EXPECT_EQ(utf8(external()->_evalJS(str("f()"))), "<number>1</number>");
        EXPECT_EQ(external()->_callOut(str("<invoke/>")), nullptr);
        external()->_initJS();
        external()->_initJS();
    });
    ASSERT_EQ(page.seen.size(), 3u);
    EXPECT_EQ(page.seen[0], "eval f()");
    EXPECT_EQ(page.seen[1], "invoke <invoke/>");
    EXPECT_EQ(page.seen[2].rfind("eval function __vantel__arrayToXML", 0), 0u) << page.seen[2];
    EXPECT_FALSE(player()->callingHost());
}

TEST_F(ExternalInterfaceTest, ACallEvaluatesThenInvokesAndDecodesTheAnswer) {
    page.url = "http://a.example.com/index.html";
    inContent("http://a.example.com/m.qvf", [&] {
        page.evalAnswer = "<number>7</number>";
        std::string message;
        Atom answer = qvmplus::undefinedAtom;
        EXPECT_EQ(errorOf([&] { answer = ei("call", {s("f")}); }, &message), -1) << message;
        EXPECT_EQ(answer, qvmplus::intToAtom(7));
        page.evalAnswer.reset();
        page.invokeAnswer = "<string>by invoke</string>";
        EXPECT_EQ(text(ei("call", {s("g"), qvmplus::intToAtom(1)})), "by invoke");
        // No dotted identifier path: nothing reaches the page.
        EXPECT_EQ(ei("call", {s("alert(1);g")}), qvmplus::nullObjectAtom);
    });
    ASSERT_EQ(page.seen.size(), 4u);
    EXPECT_EQ(page.seen[1], "eval try { __vantel__toXML(f()) ; } catch (e)");
    EXPECT_EQ(
        page.seen[3],
        "invoke <invoke name=\"g\" returntype=\"xml\"><arguments><number>1</number></arguments></invoke>");
}

TEST_F(ExternalInterfaceTest, AnUnknownPageIsNamedUnknownAndASilentRefusalStillInstalls) {
    inContent("file:///tmp/local.qvf", [&] {
        std::string message;
        EXPECT_EQ(errorOf([&] { external()->_evalJS(str("f()")); }, &message), 2060);
        EXPECT_NE(message.find("<unknown>"), std::string::npos) << message;
    });
    // The legacy handler's method 0 checks the root content silently; the
    // refused hand-over counts, and nothing is handed over after it.
    inCore([&] {
        LegacyNativeCall call;
        call.player = &player()->legacy();
        call.nativeData = 0;
        legacyNativeHandler(findLegacyNativeRow(14))(player()->legacy(), call);
        EXPECT_TRUE(registry()->installed());
    });
    inContent("http://any.example.com/m.qvf", [&] { external()->_initJS(); });
    EXPECT_TRUE(page.seen.empty());
}

TEST_F(ExternalInterfaceTest, ARegistrationReplacesInPlaceAndItsRecordGoesOnceNoCallRuns) {
    inContent("http://a.example.com/m.qvf", [&] {
        SecurityContext* context = toplevel->codeContext()->securityContext;
        // The nodes still registered are told of their end when the player
        // shuts down, after this body: what they write outlives it.
        static bool first, second, other, third;
        first = second = other = third = false;
        auto* held = new WatchedNode(player(), "ping", context, &first);
        EXPECT_EQ(registry()->add(held), ExternalInterfaceGlobalData::Registration::kAdded);
        registry()->add(new WatchedNode(player(), "other", context, &other));
        held->hold(); // a call of it runs
        EXPECT_EQ(registry()->add(new WatchedNode(player(), "ping", context, &second)),
                  ExternalInterfaceGlobalData::Registration::kReplaced);
        EXPECT_FALSE(first);
        held->release();
        EXPECT_TRUE(first);
        registry()->add(new WatchedNode(player(), "ping", context, &third));
        EXPECT_TRUE(second);
        // The replacements kept the first registration's place.
        EXPECT_EQ(registry()->names(), (std::vector<std::string>{"other", "ping"}));
        EXPECT_EQ(*registry()->invoke("ping", "x"), "ping x");
        EXPECT_EQ(registry()->invoke("nobody", "x"), std::nullopt);
        EXPECT_FALSE(other || third);
    });
    EXPECT_EQ(page.seen, (std::vector<std::string>{"added ping", "added other", "added ping", "added ping"}));
}

TEST_F(ExternalInterfaceTest, ReRegisteringInALoopKeepsMemoryConstant) {
    inContent("http://a.example.com/m.qvf", [&] {
        Atom closure = probe("echo");
        auto once = [&] { external()->_addCallback(str("loop"), core->atomToScriptObject(closure), false); };
        for (int i = 0; i < 1000; i++) once();
        HXgc::FixedHeap& fixed = HXgc::GCHeap::instance()->fixedHeap();
        size_t requested = 0, before = 0, after = 0;
        fixed.usage(&requested, &before);
        for (int i = 0; i < 100000; i++) once();
        fixed.usage(&requested, &after);
        EXPECT_LE(after, before + 4096);
        EXPECT_EQ(registry()->size(), 1u);
        EXPECT_EQ(*registry()->invoke("loop", "r"), "heard r");
    });
}

TEST_F(ExternalInterfaceTest, AnotherContextMayNotOverwriteAndUnloadingDropsLegacyRecords) {
    Atom closure = qvmplus::nullObjectAtom;
    inContent("http://a.example.com/m.qvf", [&] {
        closure = probe("echo");
        pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(core->atomToScriptObject(closure)));
        external()->_addCallback(str("ping"), core->atomToScriptObject(closure), false);
    });
    inContent("http://b.example.net/m.qvf", [&] {
        std::string message;
        EXPECT_EQ(
            errorOf([&] { external()->_addCallback(str("ping"), core->atomToScriptObject(closure), true); },
                    &message),
            2059);
        EXPECT_NE(message.find("http://b.example.net/m.qvf"), std::string::npos) << message;
        EXPECT_NE(message.find("http://a.example.com/m.qvf"), std::string::npos) << message;
        EXPECT_TRUE(registry()->find("ping")->isScriptCallback());
        EXPECT_FALSE(static_cast<ScriptExternalCallback*>(registry()->find("ping"))->nullFunction());
        EXPECT_EQ(errorOf([&] { external()->_addCallback(nullptr, nullptr, true); }, &message), 2007);
    });
    ScriptPlayer* legacyContent = file("http://a.example.com/old.qvf");
    inCore([&] {
        registry()->add(new LegacyExternalCallback(player(), "old", legacyContent->securityContext(),
                                                   ScriptAtom::undefined(), legacyContent));
        EXPECT_EQ(registry()->size(), 2u);
        player()->dropContentReferences(legacyContent);
        EXPECT_EQ(registry()->find("old"), nullptr);
        EXPECT_NE(registry()->find("ping"), nullptr);
    });
}

TEST_F(ExternalInterfaceTest, AnInvokeRunsInItsSpanAndAnswersXmlAsItsText) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.start();
    session.setSpanThreshold(0);
    player()->tracing().setTelemetry(&session);
    ReportCapture reports(player());
    inContent("http://a.example.com/m.qvf", [&] {
        SecurityContext* context = toplevel->codeContext()->securityContext;
        registry()->add(modern("xml", context, probe("xmlAnswer")));
        registry()->add(modern("fail", context, probe("fail")));
    });
    inCore([&] {
        EXPECT_EQ(*player()->invokeExternalCallback("xml", "a<b"), "<reply kind=\"xml\">a&lt;b</reply>");
        // An error of the function is reported as uncaught; the page gets no result.
        EXPECT_EQ(player()->invokeExternalCallback("fail", "x"), std::nullopt);
    });
    size_t spans = 0;
    for (const auto& record : sink.records) spans += record.name == ".ql.externalinterfacecallback";
    EXPECT_EQ(spans, 2u);
    EXPECT_NE(reports.text().find("Error: bad"), std::string::npos) << reports.text();
    player()->tracing().setTelemetry(nullptr);
}

TEST_F(ExternalInterfaceTest, PropertyNamesAreDeclaredDataThenDynamicNonFunctions) {
    inContent("http://a.example.com/m.qvf", [&] {
        Atom none[1] = {qvmplus::nullObjectAtom};
        qvmplus::ScriptObject* object =
            core->atomToScriptObject(contentClass(toplevel, "PropProbe")->construct(0, none));
        pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(object));
        toplevel->setPublicProperty(object->atom(), str("extra"), s("x"));
        toplevel->setPublicProperty(object->atom(), str("action"), probe("add"));
        // The declared names (in the bindings' order), then the dynamic one.
        const std::string names = text(external()->_getPropNames(object->atom())->atom());
        EXPECT_TRUE(names == "variable,getter,extra" || names == "getter,variable,extra") << names;
        for (Atom value : {qvmplus::intToAtom(5), qvmplus::nullObjectAtom, qvmplus::undefinedAtom})
            EXPECT_EQ(external()->_getPropNames(value)->getLength(), 0u);
    });
}

TEST_F(ExternalInterfaceTest, TheEncodersWriteValueXmlAndTheSourceForm) {
    inContent("http://a.example.com/m.qvf", [&] {
        EXPECT_EQ(text(ei("_toXML", {s("a<b&'\"")})), "<string>a&lt;b&amp;&apos;&quot;</string>");
        Atom holed = array({qvmplus::intToAtom(1)});
        core->atomToScriptObject(holed)->setPropertyByIndex(2, qvmplus::intToAtom(3));
        EXPECT_EQ(text(ei("_toXML", {holed})),
                  "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><undefined/>"
                  "</property><property id=\"2\"><number>3</number></property></array>");
        EXPECT_EQ(text(ei("_toXML", {xml("<a/>")})), "<null/>");
        EXPECT_EQ(errorOf([&] { ei("_toXML", {probe("add")}); }), 1034);
        EXPECT_EQ(text(ei("_argumentsToXML", {array({qvmplus::trueAtom, qvmplus::nullObjectAtom})})),
                  "<arguments><true/><null/></arguments>");
        EXPECT_EQ(text(ei("_toJS", {array({qvmplus::intToAtom(1), array({qvmplus::intToAtom(2)})})})),
                  "[1,[2]]");
        EXPECT_EQ(text(ei("_toJS", {qvmplus::undefinedAtom})), "undefined");
        EXPECT_EQ(text(ei("_toJS", {qvmplus::nullObjectAtom})), "null");
        qvmplus::ClassClosure* dates = toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassDate);
        Atom at0[2] = {dates->atom(), qvmplus::intToAtom(0)};
        EXPECT_EQ(text(ei("_toJS", {dates->construct(1, at0)})), "new Date (0)");
        // One key an object: the order of dynamic properties is the table's.
        qvmplus::ClassClosure* objects = toplevel->objectClass();
        auto objectOf = [&](const char* key, Atom value) {
            Atom none[1] = {objects->atom()};
            Atom object = objects->construct(0, none);
            toplevel->setPublicProperty(object, str(key), value);
            return object;
        };
        EXPECT_EQ(text(ei("_toJS", {objectOf("plain_1$", qvmplus::intToAtom(1))})), "({plain_1$:1})");
        EXPECT_EQ(text(ei("_toJS", {objectOf("two words", s("x\"\\\n\xE2\x80\xA8"))})),
                  "({\"two words\":\"x\\\"\\\\\\n\\u2028\"})");
        EXPECT_EQ(text(ei("_toJS", {objectOf("1st", qvmplus::trueAtom)})), "({\"1st\":true})");
    });
}

TEST_F(ExternalInterfaceTest, TheDecoderReadsElementsByName) {
    inContent("http://a.example.com/m.qvf", [&] {
        EXPECT_EQ(ei("_toQL", {xml("<number>  7 </number>")}), qvmplus::intToAtom(7));
        EXPECT_EQ(ei("_toQL", {xml("<foo/>")}), qvmplus::undefinedAtom);
        EXPECT_EQ(text(ei("_toQL", {xml("<string></string>")})), "");
        Atom decoded =
            ei("_toQL", {xml("<object><property id=\"k\"><string>v</string></property></object>")});
        EXPECT_EQ(text(toplevel->getPublicProperty(decoded, str("k"))), "v");
        std::string message;
        EXPECT_EQ(
            errorOf(
                [&] { ei("_toQL", {xml("<object><property id=\"k\"><true/><false/></property></object>")}); },
                &message),
            1086);
        setMarshall(true);
        EXPECT_EQ(errorOf([&] { ei("_toQL", {xml("<exception>page error</exception>")}); }, &message), 0);
        EXPECT_NE(message.find("page error"), std::string::npos) << message;
        setMarshall(false);
        EXPECT_EQ(ei("_toQL", {xml("<exception>page error</exception>")}), qvmplus::undefinedAtom);
    });
}

TEST_F(ExternalInterfaceTest, IncomingCallsAnswerInTheFormTheyAskFor) {
    inContent("http://a.example.com/m.qvf", [&] {
        const char* args = "<arguments><number>2</number><number>3</number></arguments>";
        auto request = [&](const char* type) {
            return s((std::string("<invoke name=\"add\"") + type + ">" + args + "</invoke>").c_str());
        };
        Atom add = probe("add");
        EXPECT_EQ(text(ei("_callIn", {add, request(" returntype=\"javascript\""), qvmplus::nullObjectAtom})),
                  "5");
        EXPECT_EQ(text(ei("_callIn", {add, request(" returntype=\"xml\""), qvmplus::nullObjectAtom})),
                  "<number>5</number>");
        EXPECT_EQ(text(ei("_callIn", {add, request(""), qvmplus::nullObjectAtom})), "<number>5</number>");
        EXPECT_EQ(text(ei("_callIn", {add, s(""), array({qvmplus::intToAtom(4), qvmplus::intToAtom(5)})})),
                  "9");
        Atom fail = probe("fail");
        EXPECT_EQ(errorOf([&] { ei("_callIn", {fail, request(""), qvmplus::nullObjectAtom}); }), 0);
        EXPECT_EQ(errorOf([&] {
                      ei("_callIn", {qvmplus::nullObjectAtom, request(""), qvmplus::nullObjectAtom});
                  }),
                  1009);
        setMarshall(true);
        EXPECT_EQ(text(ei("_callIn", {fail, request(""), qvmplus::nullObjectAtom})),
                  "<exception>Error: bad</exception>");
        EXPECT_EQ(text(ei("_callIn", {fail, s(""), array({})})), "throw \"Error: bad\"");
        // A value that is no Error passes through the guard unchanged.
        std::string thrown;
        EXPECT_EQ(errorOf([&] { ei("_callIn", {probe("throwValue"), s(""), array({})}); }, &thrown), -2);
        EXPECT_EQ(thrown, "plain");
        setMarshall(false);
    });
}

TEST_F(ExternalInterfaceTest, TheLegacyHandlerEscapesQuotesAndRegisters) {
    ScriptPlayer* content = file("http://a.example.com/old.qvf");
    inCore([&] {
        LegacyNativeHandler handler = legacyNativeHandler(findLegacyNativeRow(14));
        ASSERT_NE(handler, nullptr);
        auto call = [&](int method, std::vector<ScriptAtom> args) {
            LegacyNativeCall c;
            c.player = &player()->legacy();
            c.nativeData = uintptr_t(method);
            c.argumentCount = int32_t(args.size());
            c.arguments = args.data();
            handler(player()->legacy(), c);
            const ScriptAtom result = c.result;
            return result.isUndefined() ? std::string("(undefined)") : player()->legacy().atomToText(result);
        };
        auto t = [&](const char* text) { return ScriptAtom::fromCString(text, &player()->legacy(), 10); };
        struct Case {
            int method;
            const char* in;
            const char* out;
        } cases[] = {
            {5, "<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
            {6, "&amp;lt;", "&lt;"},
            {6, "&x &lt;&gt&quot;&apos;", "&x <&gt\"'"},
            {7, "a\"b\\c\nd\re", "a\\\"b\\\\c\\nd\\re"},
        };
        for (const Case& c : cases) EXPECT_EQ(call(c.method, {t(c.in)}), c.out) << c.in;
        EXPECT_EQ(call(5, {}), "");
        EXPECT_EQ(call(8, {}), "false");
        EXPECT_EQ(call(100, {}), "false");
        EXPECT_EQ(call(9, {}), "(undefined)");

        // The root content is the page's: it may script it.
        player()->rootPlayer()->setSecurityContext(content->securityContext());
        ScriptAtom target = ScriptAtom::undefined();
        makeLegacyNative(player()->legacy(), 14, 5, false, &target);
        EXPECT_EQ(call(2, {t("esc"), target}), "true");
        EXPECT_EQ(call(2, {t(""), target}), "false");
        EXPECT_EQ(call(2, {t("esc")}), "false");
        // The page calls the legacy function (the escape method) by name.
        EXPECT_EQ(*player()->invokeExternalCallback("esc", "<x>"), "&lt;x&gt;");
        ScriptAtom::release(&target);
        player()->rootPlayer()->setSecurityContext(nullptr);
    });
    EXPECT_EQ(page.seen, (std::vector<std::string>{"added esc"}));
}

} // namespace
} // namespace player::testing
