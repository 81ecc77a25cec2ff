// Script objects a display object keeps in a native member, once script
// holds only the keeper: the member's count is the object's only one, so a
// reap of the zero-count table (nothing pinned by the stack) and a full
// collection must both leave it alive, and the keeper answers it again.
#include <gtest/gtest.h>

#include <functional>

#include "api/display/ContextMenuObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/ScreenObject.h"
#include "api/display/TransformObject.h"
#include "api/system/ToplevelHost.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::ScriptObject;

class CountedMembersTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    ScriptObject* make(const char* className, Atom argument = qvmplus::undefinedAtom) {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        Atom argv[2] = {cls->atom(), argument};
        return core->atomToScriptObject(cls->construct(argument == qvmplus::undefinedAtom ? 0 : 1, argv));
    }
    ScriptObject* sprite() { return make("vantel.display:Sprite"); }
    ScriptObject* rectangle() { return make("vantel.geom:Rectangle"); }
    ScriptObject* screen() {
        auto* cls = static_cast<qvmplus::ScreenClass*>(core->playerClass(toplevel, "vantel.display:Screen"));
        ScreenRecord record;
        record.bounds[1] = 800;
        record.bounds[3] = 600;
        record.visibleBounds[1] = 800;
        record.visibleBounds[3] = 560;
        return cls->makeScreen(record);
    }
};

struct MemberCase {
    const char* name;
    // Makes the keeper; kept (out) is what its member holds, which script
    // no longer references.
    std::function<ScriptObject*(ScriptObject*& kept)> make;
    std::function<ScriptObject*(ScriptObject* keeper)> read;
};

template <class T>
T* as(ScriptObject* o) {
    return dynamic_cast<T*>(o);
}

// The stores of a GCMember refuse what these say is counted.
static_assert(HXgc::countedMemberType<ScriptObject>());
static_assert(HXgc::countedMemberType<qvmplus::String>());
static_assert(!HXgc::countedMemberType<SObject>());
static_assert(!HXgc::countedMemberType<void>());

TEST_F(CountedMembersTest, AnObjectOnlyANativeMemberKeepsOutlivesAReapAndACollection) {
    // A screen keeps each of its rectangles; script holds the screen only.
    auto screenCase = [this](const char* name, ScriptObject* (qvmplus::ScreenObject::*get)()) {
        return MemberCase{name,
                          [this, get](ScriptObject*& kept) {
                              ScriptObject* s = this->screen();
                              kept = (as<qvmplus::ScreenObject>(s)->*get)();
                              return s;
                          },
                          [get](ScriptObject* k) { return (as<qvmplus::ScreenObject>(k)->*get)(); }};
    };
    const MemberCase cases[] = {
        screenCase("screen bounds", &qvmplus::ScreenObject::get_bounds),
        screenCase("screen visible bounds", &qvmplus::ScreenObject::get_visibleBounds),
        {"soft keyboard area",
         [this](ScriptObject*& kept) {
             ScriptObject* s = this->sprite();
             kept = this->rectangle();
             as<qvmplus::InteractiveObject>(s)->set_softKeyboardInputAreaOfInterest(kept);
             return s;
         },
         [](ScriptObject* k) {
             return as<qvmplus::InteractiveObject>(k)->get_softKeyboardInputAreaOfInterest();
         }},
        {"context menu field",
         [this](ScriptObject*& kept) {
             ScriptObject* s = this->sprite();
             kept = this->make("vantel.ui:ContextMenu");
             as<qvmplus::InteractiveObject>(s)->set_m_contextMenu(kept);
             return s;
         },
         [](ScriptObject* k) { return as<qvmplus::InteractiveObject>(k)->get_m_contextMenu(); }},
        {"context menu clipboard items",
         [this](ScriptObject*& kept) {
             SecurityContext* context = currentSecurityContext(this->toplevel);
             const int32_t saved = context->version;
             context->version = contentversion::kClipboardMenuItems;
             ScriptObject* menu = this->make("vantel.ui:ContextMenu");
             context->version = saved;
             kept = as<qvmplus::ContextMenuObject>(menu)->clipboardItems();
             return menu;
         },
         [](ScriptObject* k) { return as<qvmplus::ContextMenuObject>(k)->clipboardItems(); }},
        {"transform's display object",
         [this](ScriptObject*& kept) {
             kept = this->sprite();
             return this->make("vantel.geom:Transform", kept->atom());
         },
         [](ScriptObject* k) -> ScriptObject* { return as<qvmplus::TransformObject>(k)->displayObject(); }},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct Made {
            ScriptObject* keeper = nullptr;
            HXgc::GCWeakRef* kept = nullptr;
        } made;
        HXgc::GCRoot root(gc, &made, sizeof made);
        inContent("http://one.example/members.qvf", [&] {
            ScriptObject* kept = nullptr;
            made.keeper = c.make(kept);
            ASSERT_NE(made.keeper, nullptr);
            ASSERT_NE(kept, nullptr);
            // Script holds the keeper by a counted slot, the kept object
            // by nothing but the keeper's member.
            HXgc::RCObject::incrementRef(made.keeper);
            made.kept = HXgc::GC::weakRefFor(kept);
        });
        if (!made.keeper || !made.kept) continue;
        inCollector(gc, [&] {
            gc->zct.reap(false);
            ASSERT_NE(made.kept->get<ScriptObject>(), nullptr);
            EXPECT_EQ(c.read(made.keeper), made.kept->get<ScriptObject>());
            gc->collect(false, true);
            ASSERT_NE(made.kept->get<ScriptObject>(), nullptr);
            EXPECT_EQ(c.read(made.keeper), made.kept->get<ScriptObject>());
        });
        inCollector(gc, [&] { HXgc::RCObject::decrementRef(made.keeper); });
        made = {};
    }
}

} // namespace
} // namespace player::testing
