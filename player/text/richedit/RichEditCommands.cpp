// The editing commands of a text field: the key bindings, the commands by
// name with their may-run tests, the word walks, and cut, copy and paste
// (this platform's clipboard keeps no text: copy hands nothing over and
// paste finds nothing).
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "player/foundation/VantelKey.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

struct KeyBinding {
    int32_t key;
    int32_t mask;
    const char* command;
};

constexpr KeyBinding kKeyBindings[] = {
#define KEY_BINDING(key, mask, command) {key, mask, command},
#include "player/text/richedit/KeyBindings.def"
#undef KEY_BINDING
};

constexpr int32_t kControl = 1, kAlt = 2, kShift = 4, kCommand = 8;
constexpr char16_t kNonBreakingSpace = 0xA0;
constexpr char16_t kLineFeed = 10;
constexpr int32_t kFirstPastedLineFeedVersion = 13;

bool isSpaceOrHyphen(const RichEdit& f, int32_t index) {
    EChar c;
    return f.charAt(index, c) && (c.code == ' ' || c.code == '-');
}

int32_t low(const RichEdit& f) {
    return std::min(f.selectionBegin, f.selectionEnd);
}
int32_t high(const RichEdit& f) {
    return std::max(f.selectionBegin, f.selectionEnd);
}

// ---- May-run tests

int32_t editable(RichEdit& f) {
    return !f.isStyleLocked();
}
int32_t selectable(RichEdit& f) {
    return !(f.flags & RichEdit::kNoSelect);
}
int32_t hasSelection(RichEdit& f) {
    return low(f) < high(f);
}
int32_t clearable(RichEdit& f) {
    return hasSelection(f) && editable(f);
}
int32_t cuttable(RichEdit& f) {
    return !f.isPasswordField() && clearable(f);
}
int32_t copyable(RichEdit& f) {
    return !f.isPasswordField() && hasSelection(f);
}
int32_t pastable(RichEdit& f) {
    return editable(f) && f.clipboardHasText();
}

// ---- Run functions

int32_t type(RichEdit& f, char16_t c) {
    return f.typeChar(c) ? 1 : 0;
}
int32_t insertSpace(RichEdit& f) {
    return type(f, u' '), 1;
}
int32_t insertNonBreakingSpace(RichEdit& f) {
    return type(f, kNonBreakingSpace), 1;
}
int32_t insertNewline(RichEdit& f) {
    return (f.flags & RichEdit::kMultiline) ? type(f, kLineFeed) : 0;
}
int32_t clear(RichEdit& f) {
    f.deleteSelection(true);
    return 1;
}
int32_t toggleInsert(RichEdit& f) {
    if (f.host()) f.host()->toggleFieldsInsertMode();
    return 0;
}
int32_t copy(RichEdit& f) {
    f.copy();
    return 1;
}
int32_t cut(RichEdit& f) {
    f.cut();
    return 1;
}
int32_t paste(RichEdit& f) {
    return f.paste();
}
int32_t selectAll(RichEdit& f) {
    f.setSelection(0, f.textLength, false);
    f.scrollH = 0;
    return 1;
}
int32_t forwardDelete(RichEdit& f) {
    const int32_t b = low(f);
    if (b == high(f)) {
        f.deleteRange(b, b + 1);
        f.selectionBegin = f.selectionEnd = -1;
        f.setSelection(b, b, false);
    } else {
        f.deleteSelection(true);
    }
    f.scrollToCaret();
    return 1;
}
int32_t backwardDelete(RichEdit& f) {
    const int32_t b = low(f);
    if (b != high(f)) {
        f.deleteSelection(true);
    } else if (b > 0) {
        f.deleteRange(b - 1, b);
        f.selectionBegin = f.selectionEnd = -1;
        f.setSelection(b - 1, b - 1, false);
    }
    f.scrollToCaret();
    return 1;
}
int32_t deleteWordForward(RichEdit& f) {
    const int32_t b = low(f), end = f.nextWordEnd(high(f));
    if (end > b) {
        f.deleteRange(b, end);
        f.selectionBegin = f.selectionEnd = -1;
        f.setSelection(b, b, false);
    }
    f.scrollToCaret();
    return 1;
}
int32_t deleteWordBackward(RichEdit& f) {
    const int32_t p = f.previousWordStart(low(f)), e = high(f);
    if (e > p) f.deleteRange(p, e);
    f.selectionBegin = f.selectionEnd = -1;
    f.setSelection(p, p, false);
    f.scrollToCaret();
    return 1;
}

// The caret moves to caret; extending (or in selection mode) keeps the
// selection's begin, else the selection collapses onto it.
int32_t moveCaret(RichEdit& f, int32_t caret, bool extend) {
    const bool keep = extend || f.textInteractionMode == 1;
    f.setSelection(keep ? f.selectionBegin : caret, caret, false);
    return 1;
}

int32_t moveHorizontally(RichEdit& f, bool right, bool word, bool extend) {
    const int32_t b = f.selectionBegin, e = f.selectionEnd;
    int32_t caret = e;
    if (word) {
        caret = right ? f.nextWordEnd(e) : f.previousWordStart(e);
        if (right) {
            EChar c;
            while (caret < f.textLength && f.charAt(caret, c) &&
                   (c.code == '\t' || c.code == '\n' || c.code == '\r' || c.code == ' '))
                ++caret;
        }
    } else if (b == e || extend || f.textInteractionMode == 1) {
        caret = right ? std::min(e + 1, f.textLength) : std::max(e - 1, 0);
    } else if (right ? e < b : b < e) {
        caret = b;
    }
    return moveCaret(f, caret, extend);
}
int32_t moveLeft(RichEdit& f) {
    return moveHorizontally(f, false, false, false);
}
int32_t moveLeftExtend(RichEdit& f) {
    return moveHorizontally(f, false, false, true);
}
int32_t moveRight(RichEdit& f) {
    return moveHorizontally(f, true, false, false);
}
int32_t moveRightExtend(RichEdit& f) {
    return moveHorizontally(f, true, false, true);
}
int32_t moveWordLeft(RichEdit& f) {
    return moveHorizontally(f, false, true, false);
}
int32_t moveWordLeftExtend(RichEdit& f) {
    return moveHorizontally(f, false, true, true);
}
int32_t moveWordRight(RichEdit& f) {
    return moveHorizontally(f, true, true, false);
}
int32_t moveWordRightExtend(RichEdit& f) {
    return moveHorizontally(f, true, true, true);
}

int32_t moveVertically(RichEdit& f, int32_t lines, bool extend) {
    const LineLocation at = f.locate(f.selectionEnd);
    const int32_t target = at.line + lines;
    int32_t caret = 0;
    if (target < 0)
        caret = 0;
    else if (target >= f.lineCount())
        caret = f.textLength;
    else
        caret = f.indexOf(target, std::min(at.offset, f.paragraphLineLength(target)));
    moveCaret(f, caret, extend);
    f.scrollToCaret();
    return 1;
}
int32_t moveUp(RichEdit& f) {
    return moveVertically(f, -1, false);
}
int32_t moveUpExtend(RichEdit& f) {
    return moveVertically(f, -1, true);
}
int32_t moveDown(RichEdit& f) {
    return moveVertically(f, 1, false);
}
int32_t moveDownExtend(RichEdit& f) {
    return moveVertically(f, 1, true);
}

int32_t movePage(RichEdit& f, bool down, bool extend) {
    const int32_t n = f.visibleLineCount();
    f.scrollV = std::clamp(f.scrollV + (down ? n : -n), 0, std::max(f.maxScrollV(), 0));
    return moveVertically(f, down ? n : -n, extend);
}
int32_t pageUp(RichEdit& f) {
    return movePage(f, false, false);
}
int32_t pageDown(RichEdit& f) {
    return movePage(f, true, false);
}
int32_t pageUpExtend(RichEdit& f) {
    return movePage(f, false, true);
}
int32_t pageDownExtend(RichEdit& f) {
    return movePage(f, true, true);
}

int32_t moveInLine(RichEdit& f, bool end, bool extend) {
    const LineLocation at = f.locate(f.selectionEnd);
    const int32_t caret = f.indexOf(at.line, end ? f.paragraphLineLength(at.line) : 0);
    return moveCaret(f, caret, extend);
}
int32_t lineStart(RichEdit& f) {
    return moveInLine(f, false, false);
}
int32_t lineStartExtend(RichEdit& f) {
    return moveInLine(f, false, true);
}
int32_t lineEnd(RichEdit& f) {
    return moveInLine(f, true, false);
}
int32_t lineEndExtend(RichEdit& f) {
    return moveInLine(f, true, true);
}

int32_t paragraphStart(RichEdit& f) {
    const int32_t s = std::max(f.getFirstCharInParagraph(f.selectionBegin), 0);
    f.setSelection(s, s, false);
    return 1;
}
int32_t paragraphStartExtend(RichEdit& f) {
    const int32_t s = std::max(f.getFirstCharInParagraph(f.selectionBegin), 0);
    f.setSelection(s, f.selectionEnd, false);
    return 1;
}
int32_t paragraphEnd(RichEdit& f) {
    const int32_t t = f.paragraphEnd(f.selectionEnd);
    f.setSelection(t, t, false);
    return 1;
}
int32_t paragraphEndExtend(RichEdit& f) {
    f.setSelection(f.selectionBegin, f.paragraphEnd(f.selectionEnd), false);
    return 1;
}
int32_t backToParagraphStart(RichEdit& f) {
    moveLeft(f);
    return paragraphStart(f);
}
int32_t backToParagraphStartExtend(RichEdit& f) {
    moveLeft(f);
    return paragraphStartExtend(f);
}
int32_t forwardToParagraphEnd(RichEdit& f) {
    moveRight(f);
    return paragraphEnd(f);
}
int32_t forwardToParagraphEndExtend(RichEdit& f) {
    moveRight(f);
    return paragraphEndExtend(f);
}

int32_t documentStart(RichEdit& f) {
    f.setSelection(0, 0, false);
    return 1;
}
int32_t documentStartExtend(RichEdit& f) {
    f.setSelection(0, f.selectionEnd, false);
    return 1;
}
int32_t documentEnd(RichEdit& f) {
    f.setSelection(f.textLength, f.textLength, false);
    return 1;
}
int32_t documentEndExtend(RichEdit& f) {
    f.setSelection(f.selectionBegin, f.textLength, false);
    return 1;
}

struct EditCommand {
    int32_t (*mayRun)(RichEdit&);
    int32_t (*run)(RichEdit&);
};

// Built once on first use; it never changes afterwards.
const std::unordered_map<std::string_view, EditCommand>& commandMap() {
    static const std::unordered_map<std::string_view, EditCommand> map = {
#define EDIT_COMMAND(name, mayRun, run) {name, EditCommand{mayRun, run}},
#include "player/text/richedit/EditCommands.def"
#undef EDIT_COMMAND
    };
    return map;
}

} // namespace

bool RichEdit::canPerformCommand(const char* name) {
    const auto& map = commandMap();
    const auto found = name ? map.find(name) : map.end();
    return found != map.end() && found->second.mayRun(*this) != 0;
}

int32_t RichEdit::performCommand(const char* name) {
    const auto& map = commandMap();
    const auto found = name ? map.find(name) : map.end();
    if (found == map.end() || !found->second.mayRun(*this)) return 0;
    return found->second.run(*this);
}

int32_t RichEdit::handleKey(const VantelKey& key) {
    const bool locked = isStyleLocked();
    if (key.special) {
        const int32_t mask = (key.control ? kControl : 0) | (key.alt ? kAlt : 0) | (key.shift ? kShift : 0) |
                             (key.command ? kCommand : 0);
        for (const KeyBinding& binding : kKeyBindings)
            if (binding.key == key.key && binding.mask == mask) return performCommand(binding.command);
        return 0;
    }
    if (key.command || locked) return 0;
    const int32_t typed = typeChar(char16_t(key.key)) ? 1 : 0;
    scrollToCaret();
    return typed;
}

// ---- Word walks

int32_t RichEdit::previousWordStart(int32_t p) {
    p = std::clamp(p, 0, textLength);
    while (p > 0 && isWordBoundary(p - 1)) {
        --p;
        if (!isSpaceOrHyphen(*this, p)) break;
    }
    while (p > 0 && !isWordBoundary(p - 1)) --p;
    return p;
}

int32_t RichEdit::nextWordEnd(int32_t p) {
    p = std::clamp(p, 0, textLength);
    while (p < textLength && isWordBoundary(p) && isSpaceOrHyphen(*this, p)) ++p;
    while (p < textLength && !isWordBoundary(p)) ++p;
    return isSpaceOrHyphen(*this, p) ? p : std::min(p + 1, textLength);
}

int32_t RichEdit::wordEndAt(int32_t p) {
    p = std::clamp(p, 0, textLength);
    while (p < textLength && !isWordBoundary(p)) ++p;
    return isSpaceOrHyphen(*this, p) ? p : std::min(p + 1, textLength);
}

std::vector<EChar> RichEdit::snapshotChars() const {
    std::vector<EChar> out;
    out.reserve(size_t(std::max(textLength, 0)));
    for (const ELine* l : lines_) out.insert(out.end(), l->chars(), l->chars() + l->charCount());
    return out;
}

// ---- Cut, copy and paste

bool RichEdit::clipboardHasText() const {
    return false;
}

void RichEdit::copy() {
    // The platform's text clipboard keeps nothing here: there is nothing
    // to hand the selection to.
}

void RichEdit::cut() {
    if (isStyleLocked()) return;
    copy();
    deleteSelection(true);
}

int32_t RichEdit::paste() {
    // No clipboard text ever arrives on this platform.
    if (isStyleLocked() || !clipboardHasText()) return 1;
    return 1;
}

} // namespace player::richtext
