// NativeDragManager's natives over the player's drag manager: the neutral
// answers without one, the null checks naming their parameter, forwarding
// to a drag manager of this test, the player handing out none while it
// closes or after a content error, and the reset emptying the second table
// of the VM core's pair only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/system/DragManagerClass.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/PlayerDragManager.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

std::vector<std::string> calls;

class RecordingDragManager : public PlayerDragManager {
public:
    using PlayerDragManager::PlayerDragManager;
    static std::unique_ptr<PlayerDragManager> make(CorePlayer* player) {
        return std::make_unique<RecordingDragManager>(player);
    }
    bool isSupported() const override { return true; }
    std::string dropAction() const override { return action_; }
    void setDropAction(const std::string& action) override { action_ = action; }
    void acceptDragDrop(qvmplus::ScriptObject*) override { calls.push_back("accept"); }
    void doDrag(qvmplus::ScriptObject* initiator, qvmplus::ScriptObject*, qvmplus::ScriptObject*,
                qvmplus::ScriptObject*, qvmplus::ScriptObject*) override {
        calls.push_back(initiator ? "drag" : "drag without initiator");
    }

protected:
    void clearDragState() override { calls.push_back("cleared"); }

private:
    std::string action_ = "copy";
};

class DragManagerNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        calls.clear();
        makeCore(&systemTestLibrary(), true);
    }
    PlayerToplevel* toplevel() {
        if (!toplevel_) toplevel_ = toplevelFor(file("http://one.example/a.qvf"));
        return toplevel_;
    }
    qvmplus::DragManagerClass* dragClass() {
        return static_cast<qvmplus::DragManagerClass*>(
            toplevel()->playerClassNamed("vantel.desktop:NativeDragManager"));
    }

    PlayerToplevel* toplevel_ = nullptr;
};

TEST_F(DragManagerNativesTest, WithoutADragManagerTheAnswersAreNeutralAndTheChecksHold) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        qvmplus::DragManagerClass* drag = dragClass();
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->dragManager(), nullptr);
        EXPECT_FALSE(drag->get_isSupported());
        EXPECT_EQ(utf8(drag->get_dropAction()), "none");
        drag->set_dropAction(str("move"));
        EXPECT_EQ(utf8(drag->get_dropAction()), "none");
        EXPECT_FALSE(drag->get_isDragging());
        EXPECT_EQ(drag->get_dragInitiator(), nullptr);
        std::string text;
        EXPECT_EQ(errorOf([&] { drag->acceptDragDrop(nullptr); }, &text), 2007);
        EXPECT_EQ(text, "TypeError: Error #2007: Parameter target must be non-null.");
        EXPECT_EQ(errorOf([&] { drag->doDrag(nullptr, nullptr, nullptr, nullptr, nullptr); }, &text), 2007);
        EXPECT_EQ(text, "TypeError: Error #2007: Parameter clipboard must be non-null.");
        qvmplus::ScriptObject* clipboard = toplevel()->objectClass()->constructNoArgs();
        EXPECT_EQ(errorOf([&] { drag->doDrag(nullptr, clipboard, nullptr, nullptr, nullptr); }), -1);
    });
}

TEST_F(DragManagerNativesTest, TheNativesForwardToThePlayersDragManager) {
    player()->stageInterface().setDragManagerFactory(RecordingDragManager::make);
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        qvmplus::DragManagerClass* drag = dragClass();
        ASSERT_NE(drag->dragManager(), nullptr);
        EXPECT_EQ(drag->dragManager(), player()->stageInterface().dragManager());
        EXPECT_EQ(drag->dragManager()->managerClass(), drag);
        EXPECT_EQ(calls, std::vector<std::string>{"cleared"}); // reset when made
        EXPECT_TRUE(drag->get_isSupported());
        EXPECT_EQ(utf8(drag->get_dropAction()), "copy");
        drag->set_dropAction(str("link"));
        EXPECT_EQ(utf8(drag->get_dropAction()), "link");
        qvmplus::ScriptObject* object = toplevel()->objectClass()->constructNoArgs();
        drag->acceptDragDrop(object);
        drag->doDrag(nullptr, object, nullptr, nullptr, nullptr);
        drag->doDrag(object, object, nullptr, nullptr, nullptr);
        EXPECT_EQ(calls, (std::vector<std::string>{"cleared", "accept", "drag without initiator", "drag"}));
    });
}

TEST_F(DragManagerNativesTest, TheResetEmptiesTheSecondTableOfThePairOnly) {
    player()->stageInterface().setDragManagerFactory(RecordingDragManager::make);
    inCore([&] {
        qvmplus::HeapHashtable* first = core->pairTable(0);
        qvmplus::HeapHashtable* second = core->pairTable(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(core->pairTable(2), nullptr);
        const Atom key = str("key")->atom();
        first->add(key, core->intToAtom(1));
        second->add(key, core->intToAtom(2));
        PlayerDragManager* manager = player()->stageInterface().dragManager();
        ASSERT_NE(manager, nullptr);
        manager->resetDragState();
        EXPECT_TRUE(core->pairTable(0)->contains(key));
        EXPECT_EQ(core->pairTable(0), first);
        EXPECT_FALSE(core->pairTable(1)->contains(key));
    });
}

TEST_F(DragManagerNativesTest, NoDragManagerAfterAContentError) {
    player()->stageInterface().setDragManagerFactory(RecordingDragManager::make);
    player()->quitting().flagContentError();
    EXPECT_EQ(player()->stageInterface().dragManager(), nullptr);
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace player::testing
