// The clipboard natives called as content would call them, over a platform
// clipboard of this test that keeps text in memory the way the device's
// keeps it on its pasteboard (the general clipboards share one text, each
// private clipboard has its own): the read and write checks of the general
// clipboard before any argument is looked at, the private clipboards'
// freedom, the file-promise natives, the formats and the absent formats.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api/system/ClipboardObject.h"
#include "api/system/DragManagerClass.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/PlayerDragManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformEClipboard.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::ClipboardObject;

std::optional<std::string> systemText;
int filePromiseQuestions = 0;
// What happened to the platform clipboards, in order.
std::vector<std::string> lifeEvents;

class MemoryClipboard : public PlatformEClipboard {
public:
    MemoryClipboard(void* owner, uint8_t kind) : PlatformEClipboard(owner, kind) {}
    ~MemoryClipboard() override { lifeEvents.push_back(handler_ ? "released with its handler" : "released"); }
    void detach() override {
        handler_.reset();
        PlatformEClipboard::detach();
        lifeEvents.push_back("detached");
    }
    static PlatformEClipboard* create(void* owner, uint8_t kind) { return new MemoryClipboard(owner, kind); }

    std::optional<std::string>& text() { return kind() == kGeneral ? systemText : ownText_; }
    std::vector<std::string> formats() override {
        return text() ? std::vector<std::string>{kTextFormat} : std::vector<std::string>();
    }
    void clear() override { text().reset(); }
    // Asks the deferred handler first, as the device's clipboard does.
    std::optional<std::string> getString() override {
        if (handler_) handler_->render();
        return text();
    }
    void setDataHandler(const char* format, std::unique_ptr<ClipboardDataHandler> handler) override {
        if (isTextFormat(format)) handler_ = std::move(handler);
    }
    void putString(const std::string& s) override { text() = s; }
    bool supportsFilePromise() override {
        filePromiseQuestions++;
        return true;
    }

private:
    std::optional<std::string> ownText_;
    std::unique_ptr<ClipboardDataHandler> handler_;
};

class ClipboardNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        systemText.reset();
        filePromiseQuestions = 0;
        lifeEvents.clear();
        CTGlobals::setClipboardFactory(MemoryClipboard::create);
        makeCore();
    }
    void TearDown() override {
        CTGlobals::setClipboardFactory(nullptr);
        SystemApiTest::TearDown();
    }
    PlayerToplevel* toplevel() {
        if (!toplevel_) {
            content_ = file("http://one.example/a.qvf");
            toplevel_ = toplevelFor(content_);
        }
        return toplevel_;
    }
    qvmplus::ClipboardClass* clipboardClass() {
        return static_cast<qvmplus::ClipboardClass*>(
            toplevel()->playerClassNamed("vantel.desktop:Clipboard"));
    }
    ClipboardObject* privateClipboard() {
        Atom argv[1] = {clipboardClass()->atom()};
        return static_cast<ClipboardObject*>(core->atomToScriptObject(clipboardClass()->construct(0, argv)));
    }
    // A method of the clipboard as a function closure (a stand-in for the
    // closure the script half registers).
    qvmplus::ScriptObject* methodOf(ClipboardObject* clipboard, const char* name) {
        const uint32_t b = clipboard->vtable()->traits()->getBindings()->lookupNameThroughBases(str(name));
        EXPECT_EQ(qvmplus::binding::kindOf(b), qvmplus::binding::kMethod);
        return core->atomToScriptObject(toplevel()->methodClosure(
            clipboard->vtable()->methodAt(qvmplus::binding::idOf(b)), clipboard->atom()));
    }
    void setSandbox(uint32_t sandbox) { content_->securityContext()->domain()->sandboxType = sandbox; }

    ScriptPlayer* content_ = nullptr;
    PlayerToplevel* toplevel_ = nullptr;
};

TEST_F(ClipboardNativesTest, TheGeneralClipboardIsReadOnlyInAPasteOrByApplicationContent) {
    inCore([&] {
        // The player may make the general clipboard while no content runs.
        ClipboardObject* general = nullptr;
        EXPECT_EQ(errorOf([&] { general = clipboardClass()->get_generalClipboard(); }), -1);
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->get_qvfVersion(), 0);
        RunningContent running(core, toplevel()->codeContext());
        EXPECT_EQ(clipboardClass()->get_generalClipboard(), general);
        EXPECT_TRUE(general->isGeneral());
        systemText = "on the system";

        // Remote content outside a key-command paste: every read refused.
        std::string text;
        EXPECT_EQ(errorOf([&] { general->getString(); }, &text), ClipboardObject::kReadRefusedError);
        EXPECT_EQ(text.rfind("SecurityError", 0), 0u) << text;
        EXPECT_EQ(errorOf([&] { general->getHTML(); }), ClipboardObject::kReadRefusedError);
        EXPECT_EQ(errorOf([&] { general->getByteArray(nullptr); }), ClipboardObject::kReadRefusedError);
        // A private clipboard reads.
        ClipboardObject* own = privateClipboard();
        EXPECT_FALSE(own->isGeneral());
        EXPECT_EQ(errorOf([&] { own->getString(); }), -1);
        EXPECT_EQ(own->getString(), nullptr);

        // During a paste, or from application content, the general one reads.
        player()->stageInterface().setPasteEventInProgress(true);
        EXPECT_EQ(utf8(general->getString()), "on the system");
        player()->stageInterface().setPasteEventInProgress(false);
        setSandbox(kSandboxApplication);
        EXPECT_EQ(utf8(general->getString()), "on the system");
        setSandbox(kSandboxRemote);
        EXPECT_EQ(errorOf([&] { general->getString(); }), ClipboardObject::kReadRefusedError);
    });
}

TEST_F(ClipboardNativesTest, WritesNeedUserInteractionPrivilegeOrTheHandlersFlagBeforeAnyNullCheck) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        ClipboardObject* general = clipboardClass()->get_generalClipboard();
        // The access check comes first: 2191, not 2007.
        EXPECT_EQ(errorOf([&] { general->putString(nullptr); }), ClipboardObject::kWriteRefusedError);
        EXPECT_EQ(errorOf([&] { general->putString(str("x")); }), ClipboardObject::kWriteRefusedError);
        EXPECT_EQ(errorOf([&] { general->clear(); }), ClipboardObject::kWriteRefusedError);
        EXPECT_FALSE(systemText);

        // A deferred handler storing its data writes outside user input.
        general->setHandlerStoringData(true);
        general->putString(str("stored"));
        general->setHandlerStoringData(false);
        EXPECT_EQ(systemText, std::optional<std::string>("stored"));
        EXPECT_EQ(errorOf([&] { general->putString(str("again")); }), ClipboardObject::kWriteRefusedError);

        // In user interaction the write passes, and then the null check.
        player()->urlChecks().setUserActionInProgress(true);
        EXPECT_EQ(errorOf([&] { general->putString(nullptr); }), 2007);
        general->putString(str("x"));
        player()->urlChecks().setUserActionInProgress(false);
        EXPECT_EQ(systemText, std::optional<std::string>("x"));

        // A private clipboard is written freely; its text is its own.
        ClipboardObject* own = privateClipboard();
        own->putString(str("mine"));
        EXPECT_EQ(utf8(own->getString()), "mine");
        EXPECT_EQ(systemText, std::optional<std::string>("x"));
        EXPECT_EQ(errorOf([&] { own->putString(nullptr); }), 2007);
        // Something that is no BitmapData with pixels: 2015.
        qvmplus::ScriptObject* plain = toplevel()->objectClass()->constructNoArgs();
        EXPECT_EQ(errorOf([&] { own->putBitmapData(plain->atom()); }), ClipboardObject::kInvalidBitmapError);
        EXPECT_EQ(errorOf([&] { own->putBitmapData(qvmplus::nullObjectAtom); }), 2007);
    });
}

TEST_F(ClipboardNativesTest, TextIsTheOneFormatAndFilePromisesArePrivate) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        setSandbox(kSandboxApplication);
        ClipboardObject* general = clipboardClass()->get_generalClipboard();
        EXPECT_EQ(general->get_formats()->getArrayLength(), 0u);
        general->putString(str("x"));
        qvmplus::ArrayObject* formats = general->get_formats();
        ASSERT_EQ(formats->getArrayLength(), 1u);
        EXPECT_EQ(utf8(core->atomToString(qvmplus::ArrayObject::getIntProperty(formats, 0))), "nimbra:text");
        EXPECT_EQ(utf8(general->getString()), "x");
        EXPECT_EQ(general->getHTML(), nullptr);
        EXPECT_EQ(general->getRTF(), nullptr);
        EXPECT_EQ(general->getURL(), nullptr);
        EXPECT_EQ(general->getBitmapData(), qvmplus::nullObjectAtom);
        EXPECT_EQ(general->getFileList(), nullptr);
        EXPECT_EQ(general->getObjectReference(str("nimbra:text")), qvmplus::undefinedAtom);
        EXPECT_EQ(general->getByteArray(str("nimbra:text")), nullptr);

        // The general clipboard answers file promises without the platform.
        EXPECT_FALSE(general->get_supportsFilePromise());
        EXPECT_EQ(general->nativeGetFilePromiseList(), qvmplus::nullObjectAtom);
        EXPECT_EQ(errorOf([&] { general->nativePutFilePromiseList(nullptr); }), -1);
        EXPECT_EQ(filePromiseQuestions, 0);
        ClipboardObject* own = privateClipboard();
        EXPECT_TRUE(own->get_supportsFilePromise());
        EXPECT_EQ(filePromiseQuestions, 1);
        EXPECT_EQ(errorOf([&] { own->nativePutFilePromiseList(nullptr); }), 2007);

        EXPECT_EQ(own->get_qvfVersion(), content_->securityContext()->version);
    });
}

// A drag carries a clipboard; when the platform reports the drag's end the
// clipboard is dead. A clipboard collected first leaves the drag nothing to
// mark.
TEST_F(ClipboardNativesTest, ADragThatEndsLeavesTheClipboardItCarriedDead) {
    player()->stageInterface().setDragManagerFactory(
        [](CorePlayer* p) { return std::make_unique<PlayerDragManager>(p); });
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        auto* drag = static_cast<qvmplus::DragManagerClass*>(
            toplevel()->playerClassNamed("vantel.desktop:NativeDragManager"));
        ClipboardObject* carried = privateClipboard();
        ClipboardObject* other = privateClipboard();
        EXPECT_TRUE(carried->get_alive());
        drag->doDrag(nullptr, carried, nullptr, nullptr, nullptr);
        EXPECT_TRUE(carried->get_alive()) << "dead before the drag ended";
        player()->stageInterface().dragManager()->dragEnded();
        EXPECT_FALSE(carried->get_alive());
        EXPECT_TRUE(other->get_alive());
        EXPECT_TRUE(carried->get_canReadContents());

        drag->doDrag(nullptr, other, nullptr, nullptr, nullptr);
        other->releasePlatformClipboard();
        player()->stageInterface().dragManager()->dragEnded();
        EXPECT_TRUE(other->get_alive()) << "the flags of a released clipboard were reached";
    });
}

// A clipboard's platform clipboard is detached (its handlers dropped, so
// that nothing calls back into the going clipboard) and then released;
// after a content error it is released at once.
TEST_F(ClipboardNativesTest, ReleaseDetachesThePlatformClipboardFirstWhileThePlayerRuns) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        for (const bool stopped : {false, true}) {
            lifeEvents.clear();
            ClipboardObject* own = privateClipboard();
            own->nativeSetHandler(str("nimbra:text"), methodOf(own, "clear"));
            player()->legacy().setContentError(stopped);
            own->releasePlatformClipboard();
            player()->legacy().setContentError(false);
            EXPECT_EQ(own->platformClipboard(), nullptr);
            EXPECT_EQ(lifeEvents, stopped ? std::vector<std::string>{"released with its handler"}
                                          : (std::vector<std::string>{"detached", "released"}))
                << (stopped ? "after a content error" : "running");
        }
        // The general clipboard lets the private one its constructor made
        // go the same way before it takes the system's.
        lifeEvents.clear();
        ASSERT_NE(clipboardClass()->get_generalClipboard(), nullptr);
        EXPECT_EQ(lifeEvents, (std::vector<std::string>{"detached", "released"}));
    });
}

// The typed access written over the natives, called as content calls it:
// the format map's conversion, application formats and their transfer
// modes, the null checks of newer content, the alive test, and deferred
// data whose handler may write the general clipboard outside user input.
TEST_F(ClipboardNativesTest, TheTypedAccessConvertsChecksAndDefersOverTheNatives) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        ClipboardObject* own = privateClipboard();
        auto call = [&](ClipboardObject* c, const char* name, std::vector<Atom> args) {
            std::vector<Atom> argv{c->atom()};
            argv.insert(argv.end(), args.begin(), args.end());
            return methodOf(c, name)->call(int32_t(args.size()), argv.data());
        };
        const Atom text = str("nimbra:text")->atom();
        // A number stored as text is its string.
        EXPECT_EQ(call(own, "setData", {text, core->intToAtom(42)}), qvmplus::trueAtom);
        EXPECT_EQ(utf8(core->atomToString(call(own, "getData", {text}))), "42");
        EXPECT_EQ(call(own, "hasFormat", {text}), qvmplus::trueAtom);
        EXPECT_EQ(call(own, "hasFormat", {str("nimbra:html")->atom()}), qvmplus::falseAtom);
        // A reserved name without a mapping stores nothing.
        EXPECT_EQ(call(own, "setData", {str("nimbra:reference:x")->atom(), core->intToAtom(1)}),
                  qvmplus::falseAtom);
        // An application format this platform does not keep reads as null
        // in every mode; an unknown mode is an error once nothing was found
        // under the bare name.
        const Atom mine = str("mine")->atom();
        EXPECT_EQ(call(own, "setData", {mine, toplevel()->objectClass()->constructNoArgs()->atom()}),
                  qvmplus::trueAtom);
        for (const char* mode : {"originalPreferred", "originalOnly", "clonePreferred", "cloneOnly"})
            EXPECT_EQ(call(own, "getData", {mine, str(mode)->atom()}), qvmplus::nullObjectAtom) << mode;
        std::string message;
        EXPECT_EQ(errorOf([&] { call(own, "getData", {mine, str("sideways")->atom()}); }, &message), 0);
        EXPECT_EQ(message, "Error: Illegal value for transferMode: sideways");
        EXPECT_EQ(utf8(core->atomToString(call(own, "getData", {text, str("sideways")->atom()}))), "42");
        // Content of version 10 and later names a null argument (the names
        // show in the messages a debugger gets).
        ASSERT_GE(own->get_qvfVersion(), 10);
        core->debuggerAttached = true;
        EXPECT_EQ(errorOf([&] { call(own, "setData", {qvmplus::nullStringAtom, mine}); }, &message), 2007);
        EXPECT_NE(message.find("format"), std::string::npos) << message;
        EXPECT_EQ(errorOf([&] { call(own, "setData", {mine, qvmplus::nullObjectAtom}); }, &message), 2007);
        EXPECT_NE(message.find("data"), std::string::npos) << message;
        EXPECT_EQ(errorOf(
                      [&] {
                          call(own, "setDataHandler", {text, qvmplus::nullObjectAtom});
                      },
                      &message),
                  2007);
        EXPECT_NE(message.find("handler"), std::string::npos) << message;
        core->debuggerAttached = false;
        // A file promise list is refused where promises are not supported.
        ClipboardObject* general = clipboardClass()->get_generalClipboard();
        EXPECT_EQ(call(general, "setData",
                       {str("nimbra:file promise list")->atom(),
                        static_cast<qvmplus::ArrayClass*>(toplevel()->arrayClass())->newArray()->atom()}),
                  qvmplus::falseAtom);

        // The general clipboard: read outside a paste is the natives' 2179;
        // a handler registered in user interaction renders in a paste and
        // its write passes without it.
        EXPECT_EQ(errorOf([&] { call(general, "getData", {text}); }), ClipboardObject::kReadRefusedError);
        ClipboardObject* source = privateClipboard();
        source->putString(str("late"));
        EXPECT_EQ(errorOf([&] {
                      call(general, "setDataHandler", {text, methodOf(source, "getString")->atom()});
                  }),
                  ClipboardObject::kWriteRefusedError);
        player()->urlChecks().setUserActionInProgress(true);
        EXPECT_EQ(call(general, "setDataHandler", {text, methodOf(source, "getString")->atom()}),
                  qvmplus::trueAtom);
        player()->urlChecks().setUserActionInProgress(false);
        player()->stageInterface().setPasteEventInProgress(true);
        EXPECT_EQ(utf8(core->atomToString(call(general, "getData", {text}))), "late");
        player()->stageInterface().setPasteEventInProgress(false);

        // A clipboard whose drag ended is dead to every typed access.
        player()->stageInterface().setDragManagerFactory(
            [](CorePlayer* p) { return std::make_unique<PlayerDragManager>(p); });
        auto* drag = static_cast<qvmplus::DragManagerClass*>(
            toplevel()->playerClassNamed("vantel.desktop:NativeDragManager"));
        drag->doDrag(nullptr, own, nullptr, nullptr, nullptr);
        player()->stageInterface().dragManager()->dragEnded();
        EXPECT_EQ(errorOf([&] { call(own, "hasFormat", {text}); }, &message), 0);
        EXPECT_EQ(message, "Error: Attempt to access a dead clipboard");
    });
}

// A deferred handler runs when the platform needs its format's data; what it
// throws is dropped and the read goes on. Registering is a write.
TEST_F(ClipboardNativesTest, DeferredHandlersRunWhenTheDataIsRead) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        ClipboardObject* general = clipboardClass()->get_generalClipboard();
        EXPECT_EQ(errorOf([&] { general->nativeSetHandler(nullptr, nullptr); }),
                  ClipboardObject::kWriteRefusedError);

        ClipboardObject* own = privateClipboard();
        EXPECT_EQ(errorOf([&] { own->nativeSetHandler(str("nimbra:text"), nullptr); }), 2007);
        own->putString(str("before"));
        // The handler clears the clipboard, so the read finds nothing.
        own->nativeSetHandler(str("nimbra:text"), methodOf(own, "clear"));
        EXPECT_EQ(own->getString(), nullptr);
        // A handler that throws (a method called without its argument).
        own->putString(str("kept"));
        own->nativeSetHandler(str("nimbra:text"), methodOf(own, "putString"));
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(utf8(own->getString()), "kept"); }), -1);
    });
}

// Without a platform clipboard the general clipboard keeps its rules; it
// holds no data.
TEST_F(ClipboardNativesTest, WithoutAPlatformTheGeneralClipboardKeepsItsChecks) {
    CTGlobals::setClipboardFactory(nullptr);
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        ClipboardObject* general = clipboardClass()->get_generalClipboard();
        ASSERT_NE(general, nullptr);
        EXPECT_TRUE(general->isGeneral());
        EXPECT_EQ(general->platformClipboard(), nullptr);
        EXPECT_EQ(errorOf([&] { general->getString(); }), ClipboardObject::kReadRefusedError);
        EXPECT_EQ(errorOf([&] { general->putString(str("x")); }), ClipboardObject::kWriteRefusedError);
        EXPECT_FALSE(general->get_supportsFilePromise());
        setSandbox(kSandboxApplication);
        EXPECT_EQ(general->getString(), nullptr);
        EXPECT_EQ(general->get_formats()->getArrayLength(), 0u);
        setSandbox(kSandboxRemote);
    });
}

} // namespace
} // namespace player::testing
