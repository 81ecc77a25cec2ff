#include <gtest/gtest.h>

#include <vector>

#include "api/system/shared/QvmBridgeCalls.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/EventDispatcherObject.h"
#include "player/legacy/ScriptAtom.h"
#include "vm/classes/ArrayObject.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// The bridge is a plain event dispatcher; the callbacks are an array's own
// "push" and the probe's "fail", and the probe hears the events.
class QvmBridgeCallsTest : public SystemApiTest {
protected:
    template <class Body>
    void inToplevel(Body&& body) {
        makeCore(&systemTestLibrary(), true);
        inContent("http://one.example/bridge.qvf", body);
    }
    std::string textOf(Atom a) { return utf8(core->atomToString(a)); }
    qvmplus::EventDispatcherObject* newBridge() {
        Atom argv[1] = {qvmplus::nullObjectAtom};
        return dynamic_cast<qvmplus::EventDispatcherObject*>(qvmplus::QvmCore::atomToScriptObject(
            core->playerClass(toplevel, "vantel.events:EventDispatcher")->construct(0, argv)));
    }
    qvmplus::ArrayObject* newArray() {
        Atom argv[1] = {toplevel->arrayClass()->atom()};
        return qvmplus::QvmCore::atomToScriptObject(toplevel->arrayClass()->construct(0, argv))
            ->asArrayObject();
    }
    // The lines a probe listening on the bridge heard so far.
    qvmplus::ScriptObject* probe(qvmplus::EventDispatcherObject* bridge) {
        qvmplus::ClassClosure* cls = contentClass(toplevel, "BridgeProbe");
        Atom argv[2] = {cls->atom(), bridge->atom()};
        return qvmplus::QvmCore::atomToScriptObject(cls->construct(1, argv));
    }
    std::string heard(qvmplus::ScriptObject* probe) {
        Atom lines = toplevel->getPublicProperty(probe->atom(), str("heard"));
        return utf8(core->atomToString(lines));
    }
};

TEST_F(QvmBridgeCallsTest, CallbacksRunWithEveryArgumentOrFailWithOneAsyncError) {
    inToplevel([&] {
        qvmplus::EventDispatcherObject* bridge = newBridge();
        ASSERT_NE(bridge, nullptr);
        qvmplus::ScriptObject* errors = probe(bridge);

        // 1,000 arguments: more than the native stack holds for them.
        qvmplus::ArrayObject* target = newArray();
        std::vector<ScriptAtom> values;
        for (int32_t i = 0; i < 1000; ++i)
            values.push_back(ScriptAtom::fromInt(i, player()->legacy().collector()));
        Atom result = qvmplus::undefinedAtom;
        EXPECT_TRUE(qvmplus::invokeBridgeCallback(bridge, target, "push", values.data(), 1000, &result));
        EXPECT_EQ(target->getLength(), 1000u);
        EXPECT_EQ(core->atomToNumber(target->getPropertyByIndex(999)), 999);
        EXPECT_EQ(core->atomToNumber(result), 1000);

        // A name the target lacks: nothing called, nothing dispatched.
        EXPECT_FALSE(qvmplus::invokeBridgeCallback(bridge, target, "absent", nullptr, 0, &result));
        EXPECT_EQ(result, qvmplus::undefinedAtom);
        EXPECT_EQ(heard(errors), "");

        // A property that is no function, and a callback that throws: one
        // asyncError each, 2095 naming the class and the method.
        toplevel->setPublicProperty(target->atom(), str("notAFunction"), core->intToAtom(5));
        EXPECT_FALSE(qvmplus::invokeBridgeCallback(bridge, target, "notAFunction", nullptr, 0, &result));
        EXPECT_EQ(heard(errors), "asyncError Error #2095: vantel.events.EventDispatcher was unable to invoke "
                                 "callback notAFunction. error 1006");
        EXPECT_FALSE(qvmplus::invokeBridgeCallback(bridge, errors, "fail", nullptr, 0, &result));
        EXPECT_EQ(result, qvmplus::undefinedAtom);
        const std::string both = heard(errors);
        EXPECT_EQ(both.substr(both.find(",asyncError") + 1),
                  "asyncError Error #2095: vantel.events.EventDispatcher was unable to invoke callback "
                  "fail. error 7");

        // The bridge as its own receiver never runs what the player's
        // classes declare for it.
        EXPECT_FALSE(qvmplus::invokeBridgeCallback(bridge, nullptr, "dispatchEvent", nullptr, 0, &result));
        EXPECT_EQ(heard(errors), both);
    });
}

TEST_F(QvmBridgeCallsTest, StatusesAreDispatchedOnlyForObjects) {
    inToplevel([&] {
        qvmplus::EventDispatcherObject* bridge = newBridge();
        qvmplus::ScriptObject* statuses = probe(bridge);

        // A legacy info that is no object: nothing at all.
        const ScriptAtom number = ScriptAtom::fromInt(7, player()->legacy().collector());
        EXPECT_FALSE(qvmplus::dispatchBridgeStatus(bridge, "ignored", "status", nullptr, nullptr, &number,
                                                   nullptr, nullptr, false));
        EXPECT_EQ(heard(statuses), "");

        // Built from the texts: code, level, the extra names, description.
        const char* names[] = {"extra", nullptr};
        Atom values[] = {core->intToAtom(3)};
        qvmplus::dispatchBridgeStatus(bridge, "Some.Code", "status", "said", nullptr, nullptr, names, values,
                                      false);
        EXPECT_EQ(heard(statuses), "netStatus Some.Code status 3 said undefined");
    });
}

} // namespace
} // namespace player::testing
