// This device's platform clipboard over the pasteboards.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/uikit/Pasteboard.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/CTClipboard.h"
#include "shell/player/CTComponentFactory.h"
#include "shell/player/CTGlobalsSetup.h"

namespace ctshell {
namespace {

using player::PlatformEClipboard;

struct Handler : player::ClipboardDataHandler {
    Handler(CTClipboard* clipboard, int* calls, bool throws)
        : clipboard(clipboard), calls(calls), throws(throws) {}
    void render() override {
        ++*calls;
        if (throws) throw std::runtime_error("handler failed");
        clipboard->putString("rendered");
    }
    CTClipboard* clipboard;
    int* calls;
    bool throws;
};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { hostuikit::Pasteboard::general().clear(); }
    void TearDown() override { hostuikit::Pasteboard::general().clear(); }
    CTComponentFactory factory;
};

TEST_F(ClipboardTest, AClipboardOfItsOwnNeverSeesTheGeneralText) {
    hostuikit::Pasteboard::general().setString("general text");
    std::unique_ptr<PlatformEClipboard> own(factory.createClipboard(nullptr, PlatformEClipboard::kUnique));
    auto* clipboard = static_cast<CTClipboard*>(own.get());
    const std::string name = clipboard->pasteboard().name();
    EXPECT_NE(hostuikit::Pasteboard::general().name(), name);
    EXPECT_EQ(std::nullopt, own->getString());
    EXPECT_TRUE(own->formats().empty());
    own->putString("own text");
    EXPECT_EQ("own text", own->getString().value_or("-"));
    EXPECT_EQ("general text", hostuikit::Pasteboard::general().string().value_or("-"));
    // Two clipboards of their own do not share a pasteboard.
    std::unique_ptr<PlatformEClipboard> other(factory.createClipboard(nullptr, PlatformEClipboard::kUnique));
    EXPECT_NE(name, static_cast<CTClipboard*>(other.get())->pasteboard().name());
    ASSERT_NE(nullptr, hostuikit::Pasteboard::named(name, false));
    own.reset();
    EXPECT_EQ(nullptr, hostuikit::Pasteboard::named(name, false));
}

TEST_F(ClipboardTest, FormatsAndTheTextFormatPrefix) {
    CTClipboard general(nullptr, PlatformEClipboard::kGeneral);
    EXPECT_TRUE(general.formats().empty());
    general.putString("hello");
    EXPECT_EQ((std::vector<std::string>{"nimbra:text"}), general.formats());
    EXPECT_EQ("hello", hostuikit::Pasteboard::general().string().value_or("-"));

    const std::pair<const char*, bool> formats[] = {
        {"nimbra:text", true},  {"nimbra:text-utf8", true}, {"nimbra:tex", false},
        {"nimbra:html", false}, {"NIMBRA:TEXT", false},     {"", false},
        {nullptr, false},
    };
    for (const auto& [format, text] : formats)
        EXPECT_EQ(text, PlatformEClipboard::isTextFormat(format)) << (format ? format : "(null)");

    // Other formats are never stored or reported.
    general.clearData("nimbra:tex");
    EXPECT_EQ("hello", general.getString().value_or("-"));
    EXPECT_EQ(std::nullopt, general.getHTML());
    EXPECT_EQ(std::nullopt, general.getByteArray("nimbra:text"));
    EXPECT_EQ(PlatformEClipboard::kUndefinedValue, general.getObjectReference());
    EXPECT_FALSE(general.supportsFilePromise());
}

TEST_F(ClipboardTest, ClearAndClearDataLeaveAnEmptyString) {
    CTClipboard general(nullptr, PlatformEClipboard::kGeneral);
    general.putString("a");
    general.clear();
    EXPECT_EQ("", general.getString().value_or("-"));
    EXPECT_EQ((std::vector<std::string>{"nimbra:text"}), general.formats());
    general.putString("b");
    general.clearData("nimbra:text-and-more");
    EXPECT_EQ("", general.getString().value_or("-"));
}

TEST_F(ClipboardTest, TheDeferredHandlerRendersBeforeEveryRead) {
    CTClipboard clipboard(nullptr, PlatformEClipboard::kUnique);
    int calls = 0;
    clipboard.setDataHandler("nimbra:html", std::make_unique<Handler>(&clipboard, &calls, false));
    EXPECT_FALSE(clipboard.hasTextHandler());
    clipboard.setDataHandler("nimbra:text", std::make_unique<Handler>(&clipboard, &calls, false));
    EXPECT_EQ("rendered", clipboard.getString().value_or("-"));
    EXPECT_EQ("rendered", clipboard.getString().value_or("-"));
    EXPECT_EQ(2, calls);

    // A throwing handler stays registered; the current text is read.
    clipboard.putString("current");
    clipboard.setDataHandler("nimbra:text", std::make_unique<Handler>(&clipboard, &calls, true));
    EXPECT_EQ("current", clipboard.getString().value_or("-"));
    EXPECT_EQ("current", clipboard.getString().value_or("-"));
    EXPECT_EQ(4, calls);
    EXPECT_TRUE(clipboard.hasTextHandler());

    // Detached from its owner, the clipboard calls nothing back.
    int owner = 0;
    CTClipboard owned(&owner, PlatformEClipboard::kUnique);
    owned.setDataHandler("nimbra:text", std::make_unique<Handler>(&owned, &calls, false));
    owned.detach();
    EXPECT_FALSE(owned.hasTextHandler());
    EXPECT_EQ(owned.owner(), nullptr);
    owned.putString("kept");
    EXPECT_EQ("kept", owned.getString().value_or("-"));
    EXPECT_EQ(4, calls);
}

TEST_F(ClipboardTest, TheGlobalsKeepOneGeneralClipboard) {
    player::CTGlobals globals;
    player::CTGlobals::setClipboardFactory(CTClipboard::create);
    PlatformEClipboard* general = globals.generalClipboard();
    ASSERT_NE(nullptr, general);
    EXPECT_EQ(PlatformEClipboard::kGeneral, general->kind());
    EXPECT_EQ(general, globals.generalClipboard());
    general->putString("shared");
    EXPECT_EQ("shared", hostuikit::Pasteboard::general().string().value_or("-"));
    player::CTGlobals::setClipboardFactory(nullptr);
}

} // namespace
} // namespace ctshell
