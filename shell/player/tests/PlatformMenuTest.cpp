// This device's inert platform menus, and the selection of an item
// through its delegate.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gc/RCObject-inline.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "shell/player/CTPlatformMenu.h"
#include "shell/player/CTPlayer.h"
#include "vm/runtime/Toplevel.h"

namespace ctshell {
namespace {

// Answers what the test asks and records whether the user flag was set.
class RecordingDelegate : public player::MenuItemDelegate {
public:
    RecordingDelegate(player::CorePlayer* player, int32_t answer, bool hasItem)
        : MenuItemDelegate(player), answer_(answer), hasItem_(hasItem) {}
    int32_t itemSelected(bool userInitiated) override { return selectItem(userInitiated); }
    std::vector<bool> flagsSeen;

protected:
    bool selectScriptItem(int32_t* answer) override {
        flagsSeen.push_back(player()->urlChecks().userActionInProgress());
        if (!hasItem_) return false;
        *answer = answer_;
        return true;
    }

private:
    int32_t answer_;
    bool hasItem_;
};

class BareToplevels : public player::PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(player::PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(player::PlayerQvmCore*, qvmplus::Toplevel*) override {
        return nullptr;
    }
};

class PlatformMenuTest : public player::testing::CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        platform.reset();
        shell = new CTPlayer(globals.get(), gc, CTPlayer::kEngineSoftware);
    }
    void TearDown() override {
        CTPlayer::deletePlayer(shell);
        CorePlayerTest::TearDown();
    }
    template <class Work>
    void inPlayer(Work&& work) {
        ASSERT_TRUE(enterPlayer(*shell, [&] { work(); }));
    }
    CTPlayer* shell = nullptr;
    BareToplevels toplevels;
};

TEST_F(PlatformMenuTest, EveryRequestAnswersItsFixedValue) {
    inPlayer([&] {
        player::PlatformMenu* menu = shell->createPlatformMenu();
        EXPECT_EQ(shell, menu->player());
        EXPECT_EQ(nullptr, menu->getMenuOwner());
#define PLATFORM_MENU_REQUEST(name, answer) EXPECT_EQ(answer, menu->name(7)) << #name;
#define PLATFORM_MENU_NOTICE(name) menu->name(7);
#include "api/system/PlatformMenuRequests.def"

        auto* delegate = new (gc->allocate(sizeof(RecordingDelegate), RecordingDelegate::kAllocFlags))
            RecordingDelegate(shell, 0, true);
        player::PlatformMenuItem* item = shell->createPlatformMenuItem(delegate, true, "Quit");
        EXPECT_EQ(delegate, item->delegate());
        EXPECT_TRUE(item->isSeparator());
        // Twice: no request changes what the next answers.
        for (int round = 0; round < 2; round++) {
            const std::vector<int32_t> expected = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1};
            std::vector<int32_t> answers;
            int32_t result = -1;
#define PLATFORM_ITEM_REQUEST(name, answer) answers.push_back(item->name());
#define PLATFORM_ITEM_NOTICE(name) item->name(5);
#define PLATFORM_ITEM_RESULT(name, answer)                                                                   \
    item->name(&result);                                                                                     \
    answers.push_back(result);
#include "api/system/PlatformMenuRequests.def"
            EXPECT_EQ(expected, answers);
            EXPECT_EQ(0, result);
        }
        EXPECT_FALSE(shell->createPlatformMenuItem(delegate, false, nullptr)->isSeparator());
        // No tree: no items, parents or submenus.
        EXPECT_EQ(nullptr, menu->itemAtIndex(0));
        EXPECT_EQ(nullptr, menu->parentMenu());
        EXPECT_EQ(nullptr, item->containingMenu());
        EXPECT_EQ(nullptr, item->submenuMenu());
        // The device's factory makes them for its own players only (none
        // without one).
        CTPlatformMenuFactory& factory = CTPlatformMenuFactory::instance();
        EXPECT_NE(nullptr, factory.createMenu(shell));
        EXPECT_NE(nullptr, factory.createMenuItem(shell, delegate, false, "Open"));
        EXPECT_EQ(nullptr, factory.createMenu(nullptr));
        EXPECT_EQ(nullptr, factory.createMenuItem(nullptr, delegate, false, "Open"));
    });
}

TEST_F(PlatformMenuTest, SelectingWithTheUserFlagLeavesItClear) {
    inPlayer([&] {
        struct Case {
            int32_t answer;
            bool hasItem;
            bool user;
            int32_t expected;
        };
        const Case cases[] = {
            {1, true, true, 1},
            {0, true, true, 0},
            {1, true, false, 1},
            {5, false, true, 0},
        };
        for (const Case& c : cases) {
            auto* delegate = new (gc->allocate(sizeof(RecordingDelegate), RecordingDelegate::kAllocFlags))
                RecordingDelegate(shell, c.answer, c.hasItem);
            // Without a VM core the item is not asked.
            EXPECT_EQ(0, delegate->itemSelected(c.user));
            EXPECT_TRUE(delegate->flagsSeen.empty());
            EXPECT_FALSE(shell->urlChecks().userActionInProgress());
        }
        shell->adoptVmCore(new player::PlayerQvmCore(shell, gc, false, nullptr, &toplevels));
        for (const Case& c : cases) {
            auto* delegate = new (gc->allocate(sizeof(RecordingDelegate), RecordingDelegate::kAllocFlags))
                RecordingDelegate(shell, c.answer, c.hasItem);
            EXPECT_EQ(c.expected, delegate->itemSelected(c.user)) << c.answer;
            EXPECT_EQ(std::vector<bool>{c.user}, delegate->flagsSeen) << c.answer;
            EXPECT_FALSE(shell->urlChecks().userActionInProgress()) << c.answer;
        }
    });
}

} // namespace
} // namespace ctshell
