// Remote notifications from script objects of a local file: what a
// subscription registers with the application stand-in, and when a
// notifier is listed in the platform globals' registry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/services/RemoteNotifierObject.h"
#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "host/uikit/Application.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/LocalFileTest.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/RemoteNotifierRegistry.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::ScriptObject;

class RemoteNotifierTest : public LocalFileTest {
protected:
    void SetUp() override {
        LocalFileTest::SetUp();
        hostuikit::Application::shared().clearCallLog();
    }

    // Calls the object's method with up to three arguments.
    static Atom call(qvmplus::Toplevel* t, ScriptObject* o, const char* method, std::vector<Atom> args = {}) {
        std::vector<Atom> argv{o->atom()};
        argv.insert(argv.end(), args.begin(), args.end());
        return qvmplus::QvmCore::atomToScriptObject(field(t, o, method))
            ->call(int32_t(args.size()), argv.data());
    }
    static ScriptObject* stringVector(qvmplus::Toplevel* t, const std::vector<const char*>& names) {
        auto* vectors =
            static_cast<qvmplus::VectorClass*>(t->builtinClasses()->classAt(qvmplus::Toplevel::kClassVector));
        ScriptObject* v =
            vectors->newVector(t->builtinClasses()->classAt(qvmplus::Toplevel::kClassString), 0);
        for (uint32_t i = 0; i < names.size(); ++i)
            v->setPropertyByIndex(i, t->core()->internStaticLatin1(names[i])->atom());
        return v;
    }
    static std::vector<std::string> calls() { return hostuikit::Application::shared().callLog(); }
};

TEST_F(RemoteNotifierTest, SubscriptionsRegisterTheirKinds) {
    run([&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        ScriptObject* notifier =
            core->playerClass(t, "vantel.notifications:RemoteNotifier")->constructNoArgs();
        qvmplus::ClassClosure* optionsClass =
            core->playerClass(t, "vantel.notifications:RemoteNotifierSubscribeOptions");
        call(t, notifier, "subscribe");
        ScriptObject* empty = optionsClass->constructNoArgs();
        call(t, notifier, "subscribe", {empty->atom()});
        ScriptObject* chosen = optionsClass->constructNoArgs();
        t->setPublicProperty(chosen->atom(), core->internStaticLatin1("notificationStyles"),
                             stringVector(t, {"sound", "chime", "alert", "sound"})->atom());
        call(t, notifier, "subscribe", {chosen->atom()});
        ScriptObject* badge = optionsClass->constructNoArgs();
        t->setPublicProperty(badge->atom(), core->internStaticLatin1("notificationStyles"),
                             stringVector(t, {"badge"})->atom());
        call(t, notifier, "subscribe", {badge->atom()});
        call(t, notifier, "unsubscribe");
    });
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "registerForRemoteNotifications 7", "registerForRemoteNotifications 7",
                           "registerForRemoteNotifications 6", "registerForRemoteNotifications 1",
                           "registerForRemoteNotifications 0"}));
}

TEST_F(RemoteNotifierTest, ListenersListTheNotifier) {
    run([&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        auto* notifier = static_cast<qvmplus::RemoteNotifierObject*>(
            core->playerClass(t, "vantel.notifications:RemoteNotifier")->constructNoArgs());
        RemoteNotifierRegistry* registry = globals->notifierRegistry();
        ASSERT_NE(registry, nullptr);
        const Atom first = field(t, notifier, "subscribe");
        const Atom second = field(t, notifier, "unsubscribe");
        const Atom complete = core->internStaticLatin1("complete")->atom();
        const Atom token = core->internStaticLatin1("token")->atom();
        EXPECT_FALSE(registry->contains(notifier));

        // A first listener of an unrelated type lists it; its removal
        // takes it off again.
        call(t, notifier, "addEventListener", {complete, first});
        EXPECT_TRUE(registry->contains(notifier));
        EXPECT_EQ(notifier->registry(), registry);
        call(t, notifier, "removeEventListener", {complete, first});
        EXPECT_FALSE(registry->contains(notifier));
        EXPECT_EQ(notifier->registry(), nullptr);

        // Two "token" listeners keep it until both are gone.
        call(t, notifier, "addEventListener", {token, first});
        call(t, notifier, "addEventListener", {token, second});
        EXPECT_EQ(notifier->tokenListeners(), 2);
        EXPECT_EQ(registry->count(), 1);
        call(t, notifier, "removeEventListener", {token, first});
        EXPECT_TRUE(registry->contains(notifier));
        call(t, notifier, "removeEventListener", {token, second});
        EXPECT_FALSE(registry->contains(notifier));
        EXPECT_EQ(notifier->tokenListeners(), 0);
    });
}

TEST(RemoteNotifierRegistryTest, GrowsByHalfAndKeepsOrder) {
    RemoteNotifierRegistry registry;
    int objects[200];
    for (int& o : objects) registry.append(&o);
    // 128, then 192, then 288.
    EXPECT_EQ(registry.capacity(), 288);
    EXPECT_EQ(registry.count(), 200);
    registry.append(&objects[5]);
    EXPECT_TRUE(registry.remove(&objects[5]));
    EXPECT_EQ(registry.at(5), &objects[6]);
    EXPECT_EQ(registry.at(199), &objects[5]);
    EXPECT_FALSE(registry.remove(nullptr));
}

} // namespace
} // namespace player::testing
