// The editing commands of a field by name and by key: what each may run on
// and where it leaves the text and the selection, over fields made for
// measuring (no node).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/foundation/VantelKey.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace commands {

using player::VantelKey;
using player::richtext::ECharFormat;
using player::richtext::RichEdit;

struct CommandHost : player::richtext::RichEditHost {
    bool fieldsUseFloatMatrices() const override { return false; }
    int32_t fieldsRootContentVersion() const override { return 13; }
    void markContentDamaged() override {}
    bool isFieldLeadByte(uint8_t) override { return false; }
    bool fieldsInsertMode() const override { return insert; }
    void toggleFieldsInsertMode() override { insert = !insert; }
    bool insert = true;
};

class EditCommands : public ::testing::Test {
protected:
    std::unique_ptr<RichEdit> field(const std::string& text, int32_t begin, int32_t end, uint32_t flags = 0) {
        auto f = std::make_unique<RichEdit>(&host, nullptr, ECharFormat());
        f->flags |= flags;
        f->setHtmlText(text, false);
        f->setSelection(begin, end);
        return f;
    }
    static std::u16string text(RichEdit& f) { return f.getWideText(0, f.textLength, u'\n'); }
    static VantelKey special(int key, bool shift = false, bool alt = false) {
        VantelKey k(key, true, shift, 0, 0, 0, 0, 0, 0, 0);
        k.alt = alt;
        return k;
    }
    CommandHost host;
};

// One command from a selection: the text and the selection it leaves, and
// its answer.
struct Case {
    const char* name;
    const char* command;
    const char* text;
    int32_t begin, end;
    uint32_t flags;
    int32_t mode;
    int32_t answer;
    std::u16string after;
    int32_t afterBegin, afterEnd;
};

TEST_F(EditCommands, EachCommandLeavesTheTextAndSelectionItShould) {
    constexpr uint32_t kMultiline = RichEdit::kMultiline, kNoSelect = RichEdit::kNoSelect;
    const Case cases[] = {
        {"a newline in a single-line field", "InsertNewline", "ab", 1, 1, 0, 0, 0, u"ab", 1, 1},
        {"a newline in a multiline field", "InsertNewline", "ab", 1, 1, kMultiline, 0, 1, u"a\nb", 2, 2},
        {"backward delete at 0", "BackwardDelete", "ab", 0, 0, 0, 0, 1, u"ab", 0, 0},
        {"backward delete", "BackwardDelete", "abc", 2, 2, 0, 0, 1, u"ac", 1, 1},
        {"forward delete", "ForwardDelete", "abc", 1, 1, 0, 0, 1, u"ac", 1, 1},
        {"move left collapses a selection", "MoveLeft", "abcdef", 2, 5, 0, 0, 1, u"abcdef", 2, 2},
        {"move left in selection mode", "MoveLeft", "abcdef", 2, 5, 0, 1, 1, u"abcdef", 2, 4},
        {"move right collapses a selection", "MoveRight", "abcdef", 2, 5, 0, 0, 1, u"abcdef", 5, 5},
        {"move word right", "MoveWordRight", "ab cd", 0, 0, 0, 0, 1, u"ab cd", 3, 3},
        {"move word left", "MoveWordLeft", "ab cd", 5, 5, 0, 0, 1, u"ab cd", 3, 3},
        {"delete word backward", "DeleteWordBackward", "ab cd", 5, 5, 0, 0, 1, u"ab ", 3, 3},
        {"delete word forward", "DeleteWordForward", "ab cd", 0, 0, 0, 0, 1, u" cd", 0, 0},
        {"select all", "SelectAll", "abc", 1, 1, 0, 0, 1, u"abc", 0, 3},
        {"end of document, extending", "MoveToEndOfDocumentAndModifySelection", "abc", 1, 1, 0, 0, 1, u"abc",
         1, 3},
        {"not selectable: no move", "MoveRight", "abc", 1, 1, kNoSelect, 0, 0, u"abc", 1, 1},
        {"not selectable: no select all", "SelectAll", "abc", 1, 1, kNoSelect, 0, 0, u"abc", 1, 1},
        {"read-only: no typing", "InsertSpace", "abc", 1, 1, RichEdit::kReadOnly, 0, 0, u"abc", 1, 1},
        {"clear deletes the selection", "Clear", "abcd", 1, 3, 0, 0, 1, u"ad", 1, 1},
        {"an unknown command", "MoveSideways", "abc", 1, 1, 0, 0, 0, u"abc", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = field(c.text, c.begin, c.end, c.flags);
        f->textInteractionMode = c.mode;
        EXPECT_EQ(f->performCommand(c.command), c.answer);
        EXPECT_EQ(text(*f), c.after);
        EXPECT_EQ(f->selectionBegin, c.afterBegin);
        EXPECT_EQ(f->selectionEnd, c.afterEnd);
    }
}

TEST_F(EditCommands, TheClipboardQueriesFollowTheFieldAndThePlatform) {
    auto f = field("secret", 0, 3);
    EXPECT_TRUE(f->canPerformCommand("Copy"));
    EXPECT_TRUE(f->canPerformCommand("Cut"));
    EXPECT_TRUE(f->canPerformCommand("Clear"));
    EXPECT_FALSE(f->canPerformCommand("Paste")) << "the platform's clipboard never holds text here";
    auto password = field("secret", 0, 3, RichEdit::kPassword);
    EXPECT_FALSE(password->canPerformCommand("Copy"));
    EXPECT_FALSE(password->canPerformCommand("Cut"));
    EXPECT_TRUE(password->canPerformCommand("Clear"));
    auto empty = field("secret", 2, 2);
    EXPECT_FALSE(empty->canPerformCommand("Copy"));
    // Cut takes the selection away; copy leaves it.
    EXPECT_EQ(f->performCommand("Cut"), 1);
    EXPECT_EQ(text(*f), u"ret");
}

TEST_F(EditCommands, KeysGoThroughTheBindingsWithTheirModifiers) {
    auto f = field("ab", 1, 1);
    // Shift and alt with space: the no-break space; space alone a space.
    EXPECT_EQ(f->handleKey(special(32, true, true)), 1);
    EXPECT_EQ(f->handleKey(special(32)), 1);
    EXPECT_EQ(text(*f), u"a\u00A0 b");
    // Shift with the left arrow extends; alt with it moves by words.
    EXPECT_EQ(f->handleKey(special(1, true)), 1);
    EXPECT_EQ(f->selectionBegin, 3);
    EXPECT_EQ(f->selectionEnd, 2);
    // A special key without a binding is not used.
    EXPECT_EQ(f->handleKey(special(99)), 0);
    // A character is typed over the selection.
    VantelKey x(int('x'), false, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f->handleKey(x), 1);
    EXPECT_EQ(text(*f), u"a\u00A0xb");
    // Insert flips to overwriting: the next character replaces the one at
    // the caret.
    EXPECT_EQ(f->handleKey(special(5)), 0);
    EXPECT_FALSE(host.insert);
    EXPECT_EQ(f->handleKey(x), 1);
    EXPECT_EQ(text(*f), u"a\u00A0xx");
}

} // namespace commands
