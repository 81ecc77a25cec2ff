// Native menus from C++ over menus and items built in script, with a
// platform of this test whose menus keep a real tree (items by index, a
// parent, submenus): a choice reported through an item's client travels
// from the item to its menu and up the parent menus; stopping it on the
// way keeps it from the rest; the user-interaction flag is set meanwhile;
// the select mark; items made for platform items; the shutdown refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/display/NativeMenuObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/system/ClipboardObject.h"
#include "api/system/FixedPlatformMenus.h"
#include "api/system/PlatformMenuFactory.h"
#include "api/system/PlatformMenuItem.h"
#include "api/system/tests/SystemTestSupport.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayObject.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::MenuItemObject;
using qvmplus::MenuObject;

class TestMenu;

class TestItem : public FixedPlatformMenuItem {
public:
    TestItem(CorePlayer* player, MenuItemDelegate* delegate, bool separator, const char* label)
        : FixedPlatformMenuItem(player, delegate, separator), labelText(label ? label : "(none)") {}
    ~TestItem() override { submenu_.clear(); }
    PlatformMenu* containingMenu() override;
    PlatformMenu* submenuMenu() override;
    void setSubmenu(TestMenu* menu);

    std::string labelText;
    TestMenu* menu = nullptr;

private:
    HXgc::GCRCMember<TestMenu> submenu_;
};

class TestMenu : public FixedPlatformMenu {
public:
    using FixedPlatformMenu::FixedPlatformMenu;
    ~TestMenu() override {
        for (auto& item : items_) item->clear();
    }
    int32_t itemCount(int32_t) override { return int32_t(items_.size()); }
    PlatformMenuItem* itemAtIndex(int32_t index) override {
        return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)]->get() : nullptr;
    }
    PlatformMenu* parentMenu() override { return parent; }
    void add(TestItem* item) {
        items_.push_back(std::make_unique<HXgc::GCRCMember<TestItem>>());
        *items_.back() = item;
        item->menu = this;
    }

    TestMenu* parent = nullptr;

private:
    std::vector<std::unique_ptr<HXgc::GCRCMember<TestItem>>> items_;
};

PlatformMenu* TestItem::containingMenu() {
    return menu;
}
PlatformMenu* TestItem::submenuMenu() {
    return submenu_;
}
void TestItem::setSubmenu(TestMenu* sub) {
    submenu_ = sub;
    sub->parent = menu;
}

class TestMenuFactory : public PlatformMenuFactory {
public:
    PlatformMenu* createMenu(CorePlayer* player) override {
        void* memory = player->vmCore()->gc()->allocate(sizeof(TestMenu), TestMenu::kAllocFlags);
        return new (memory) TestMenu(player);
    }
    PlatformMenuItem* createMenuItem(CorePlayer* player, MenuItemDelegate* delegate, bool separator,
                                     const char* label) override {
        void* memory = player->vmCore()->gc()->allocate(sizeof(TestItem), TestItem::kAllocFlags);
        return new (memory) TestItem(player, delegate, separator, label);
    }
};

class NativeMenuTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        PlatformMenuFactory::install(&factory);
        makeCore();
    }
    void TearDown() override {
        PlatformMenuFactory::install(nullptr);
        SystemApiTest::TearDown();
    }
    template <class T>
    T* make(const char* className) {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        Atom argv[1] = {cls->atom()};
        return dynamic_cast<T*>(core->atomToScriptObject(cls->construct(0, argv)));
    }
    TestMenu* platformOf(MenuObject* menu) { return static_cast<TestMenu*>(menu->platformMenu()); }
    TestItem* platformOf(MenuItemObject* item) { return static_cast<TestItem*>(item->platformItem()); }
    // item in menu, on the platform's side as a user would build it.
    MenuItemObject* addItem(MenuObject* menu, MenuItemObject* item = nullptr) {
        if (!item) item = make<MenuItemObject>("vantel.display:NativeMenuItem");
        platformOf(menu)->add(platformOf(item));
        return item;
    }
    qvmplus::ScriptObject* listener(const char* name) {
        return core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str(name)));
    }
    std::vector<Atom> recorded(const char* name) {
        auto* array = dynamic_cast<qvmplus::ArrayObject*>(
            core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str(name))));
        std::vector<Atom> atoms;
        for (uint32_t i = 0; array && i < array->getArrayLength(); i++)
            atoms.push_back(qvmplus::ArrayObject::getIntProperty(array, int32_t(i)));
        return atoms;
    }
    void resetListeners() {
        Atom argv[1] = {listeners->atom()};
        core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str("reset")))->call(0, argv);
    }
    void listen(qvmplus::EventDispatcherObject* object, const char* type, const char* name) {
        object->addEventListener(str(type), listener(name), false, 0, false);
    }
    // The platform reports that the user chose item.
    int32_t choose(MenuItemObject* item) { return platformOf(item)->delegate()->itemSelected(true); }

    TestMenuFactory factory;
    qvmplus::ClassClosure* listeners = nullptr;
};

TEST_F(NativeMenuTest, ASelectTravelsFromTheItemUpTheMenusUntilStopped) {
    inContent("http://one.example/menus.qvf", [&] {
        listeners = loadDisplayTestClass(core, toplevel, "MenuListeners");
        ASSERT_NE(listeners, nullptr);
        auto* top = make<MenuObject>("vantel.display:NativeMenu");
        auto* sub = make<MenuObject>("vantel.display:NativeMenu");
        ASSERT_TRUE(top && sub);
        MenuItemObject* opener = addItem(top);
        platformOf(opener)->setSubmenu(platformOf(sub));
        MenuItemObject* leaf = addItem(sub);
        EXPECT_EQ(leaf->menu(), sub);
        EXPECT_EQ(opener->submenu(), sub);
        EXPECT_EQ(sub->parentMenu(), top);
        EXPECT_EQ(top->parentMenu(), nullptr);

        // Nobody listens on the item: the event still reaches both menus,
        // with the item as its target and each menu as current target.
        listen(sub, "select", "hear");
        listen(top, "select", "hear");
        EXPECT_EQ(choose(leaf), 0);
        EXPECT_EQ(recorded("currentTargets"), (std::vector<Atom>{sub->atom(), top->atom()}));
        EXPECT_EQ(recorded("targets"), (std::vector<Atom>{leaf->atom(), leaf->atom()}));

        // A listener on the item that stops the event keeps it from the
        // menus; the event cannot be cancelled, so the answer stays false.
        resetListeners();
        listen(leaf, "select", "stop");
        EXPECT_EQ(choose(leaf), 0);
        EXPECT_EQ(recorded("currentTargets"), (std::vector<Atom>{leaf->atom()}));
        leaf->removeEventListener(str("select"), listener("stop"), false);

        // Stopped on the submenu, it never reaches the parent.
        resetListeners();
        sub->removeEventListener(str("select"), listener("hear"), false);
        listen(sub, "select", "stop");
        EXPECT_EQ(choose(leaf), 0);
        EXPECT_EQ(recorded("currentTargets"), (std::vector<Atom>{sub->atom()}));
        EXPECT_EQ(recorded("types"), (std::vector<Atom>{str("select")->atom()}));
    });
}

// The listener writes to the general clipboard (its putString as the
// listener), which only user interaction lets remote content do: a refused
// write is reported as an uncaught error.
TEST_F(NativeMenuTest, AUsersChoiceIsUserInteractionWhileItIsDispatched) {
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    player()->setErrorStream(errors);
    auto reported = [&] {
        std::fflush(errors);
        return std::ftell(errors) > 0;
    };
    inContent("http://one.example/choice.qvf", [&] {
        auto* clipboards =
            static_cast<qvmplus::ClipboardClass*>(core->playerClass(toplevel, "vantel.desktop:Clipboard"));
        qvmplus::ClipboardObject* general = clipboards->get_generalClipboard();
        const uint32_t b =
            general->vtable()->traits()->getBindings()->lookupNameThroughBases(str("putString"));
        ASSERT_EQ(qvmplus::binding::kindOf(b), qvmplus::binding::kMethod);
        qvmplus::ScriptObject* write = core->atomToScriptObject(
            toplevel->methodClosure(general->vtable()->methodAt(qvmplus::binding::idOf(b)), general->atom()));
        auto* menu = make<MenuObject>("vantel.display:NativeMenu");
        MenuItemObject* item = addItem(menu);
        item->addEventListener(str("select"), write, false, 0, false);
        EXPECT_EQ(choose(item), 0);
        EXPECT_FALSE(reported()) << "the user's choice could not write";
        EXPECT_FALSE(player()->urlChecks().userActionInProgress());
        // The same item selected without the user: the write is refused.
        EXPECT_EQ(platformOf(item)->delegate()->itemSelected(false), 0);
        EXPECT_TRUE(reported());
    });
    player()->setErrorStream(nullptr);
    std::fclose(errors);
}

TEST_F(NativeMenuTest, ASelectListenerMarksTheMenuAndTheSubmenusItHasThen) {
    inContent("http://one.example/marks.qvf", [&] {
        listeners = loadDisplayTestClass(core, toplevel, "MenuListeners");
        ASSERT_NE(listeners, nullptr);
        auto* top = make<MenuObject>("vantel.display:NativeMenu");
        auto* early = make<MenuObject>("vantel.display:NativeMenu");
        auto* late = make<MenuObject>("vantel.display:NativeMenu");
        platformOf(addItem(top))->setSubmenu(platformOf(early));

        listen(top, "displaying", "hear");
        EXPECT_FALSE(top->selectMarked()) << "another type marked the menu";
        listen(top, "select", "hear");
        EXPECT_TRUE(top->selectMarked());
        EXPECT_TRUE(early->selectMarked());
        platformOf(addItem(top))->setSubmenu(platformOf(late));
        top->removeEventListener(str("select"), listener("hear"), false);
        EXPECT_FALSE(late->selectMarked()) << "a submenu added later was marked";
    });
}

TEST_F(NativeMenuTest, ItemsOfPlatformItemsAreMadeOnceAndKeptByTheirMenu) {
    inContent("http://one.example/items.qvf", [&] {
        auto* menu = make<MenuObject>("vantel.display:NativeMenu");
        MenuItemObject* scripted = addItem(menu);
        // An item the platform made itself, with a client but no script
        // item yet.
        auto* bare = static_cast<TestItem*>(factory.createMenuItem(
            player(), qvmplus::MenuItemClient::create(core->gc(), player()), true, "Quit"));
        platformOf(menu)->add(bare);

        EXPECT_EQ(menu->itemCount(), 2);
        EXPECT_EQ(menu->itemAt(0), scripted);
        EXPECT_EQ(menu->itemTableSize(), 0u) << "an item with its own script object was kept";
        MenuItemObject* made = menu->itemAt(1);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(menu->itemAt(1), made);
        EXPECT_EQ(menu->itemTableSize(), 1u);
        EXPECT_EQ(made->menu(), menu);
        EXPECT_EQ(menu->itemAt(2), nullptr);
        EXPECT_EQ(menu->itemAt(-1), nullptr);
        EXPECT_EQ(menu->itemTableSize(), 1u);

        // A platform menu without a script menu gets a new NativeMenu once.
        auto* loose = static_cast<TestMenu*>(factory.createMenu(player()));
        MenuObject* wrapped = MenuObject::wrapPlatformMenu(toplevel, loose);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(MenuObject::wrapPlatformMenu(toplevel, loose), wrapped);
        EXPECT_EQ(wrapped->platformMenu(), loose);
        EXPECT_EQ(MenuObject::wrapPlatformMenu(toplevel, nullptr), nullptr);
        EXPECT_NE(menu->platformMenu(), nullptr);
        EXPECT_EQ(menu->platformMenu(), menu->platformMenu());

        // A label and the separator flag reach the platform item.
        auto* labelled = make<MenuItemObject>("vantel.display:NativeMenuItem");
        labelled->setLabel(str("Open"));
        EXPECT_EQ(platformOf(labelled)->labelText, "Open");
        EXPECT_FALSE(platformOf(labelled)->isSeparator());
        EXPECT_TRUE(bare->isSeparator());
    });
}

TEST_F(NativeMenuTest, PreparingAndDisplayingReachTheMenuThenItsItems) {
    inContent("http://one.example/display.qvf", [&] {
        listeners = loadDisplayTestClass(core, toplevel, "MenuListeners");
        ASSERT_NE(listeners, nullptr);
        auto* menu = make<MenuObject>("vantel.display:NativeMenu");
        MenuItemObject* first = addItem(menu);
        MenuItemObject* second = addItem(menu);
        listen(menu, "displaying", "hear");
        listen(first, "displaying", "hear");
        listen(second, "displaying", "hear");
        EXPECT_FALSE(menu->dispatchDisplaying());
        EXPECT_EQ(recorded("currentTargets"),
                  (std::vector<Atom>{menu->atom(), first->atom(), second->atom()}));

        // Stopped on the menu, the items hear nothing.
        resetListeners();
        listen(menu, "preparing", "stop");
        listen(first, "preparing", "hear");
        EXPECT_FALSE(menu->dispatchPreparing());
        EXPECT_EQ(recorded("currentTargets"), (std::vector<Atom>{menu->atom()}));
    });
}

TEST_F(NativeMenuTest, NoMenuEventLeavesAPlayerThatStoppedOnAContentError) {
    inContent("http://one.example/stopped.qvf", [&] {
        listeners = loadDisplayTestClass(core, toplevel, "MenuListeners");
        ASSERT_NE(listeners, nullptr);
        auto* menu = make<MenuObject>("vantel.display:NativeMenu");
        MenuItemObject* item = addItem(menu);
        listen(item, "select", "hear");
        listen(menu, "select", "hear");
        listen(menu, "displaying", "hear");
        player()->legacy().setContentError(true);
        EXPECT_EQ(choose(item), 0);
        EXPECT_FALSE(menu->dispatchDisplaying());
        EXPECT_TRUE(recorded("currentTargets").empty());
        player()->legacy().setContentError(false);
        EXPECT_EQ(choose(item), 0);
        EXPECT_EQ(recorded("currentTargets").size(), 2u);
    });
}

} // namespace
} // namespace player::testing
