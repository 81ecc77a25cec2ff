// Selection and insertion (every text enters a field through
// insertAtCaret), the restriction of typed text, the input-method
// composition, the keyboard focus and the binding to a legacy variable.
#include <algorithm>
#include <vector>

#include "bytes/AsciiCase.h"
#include "player/content/ScriptPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/text/device/Utf8Text.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr int32_t kFirstKeepsGlyphlessVersion = 6;
constexpr int32_t kFirstReflowFromPreviousVersion = 7;
constexpr int32_t kFirstEmptyInsertVersion = 8;
constexpr int32_t kFirstCaretFormatVersion = 9;
constexpr int32_t kFirstStrictRestrictVersion = 9;
constexpr int32_t kFirstInputRectApiLevel = 8;

bool isLineEnd(char16_t c) {
    return c == EChar::kCarriageReturn || c == EChar::kLineFeed;
}

} // namespace

// ---- Selection

int32_t RichEdit::setSelection(int32_t begin, int32_t end, bool noScroll, bool remember, bool takeFormat,
                               bool force) {
    begin = std::clamp(begin, 0, textLength);
    end = std::clamp(end, 0, textLength);
    if (begin == selectionBegin && end == selectionEnd) {
        if (!force) return 0;
        takeFormat = false;
    }
    selectionBegin = begin;
    selectionEnd = end;
    if (begin != 0 || end != 0 || remember) rememberSelection();

    if (takeFormat) {
        const int32_t version = contentVersion();
        int32_t index = end;
        if (version >= kFirstCaretFormatVersion) {
            if ((begin == end || selecting) && end > 0 && locate(end).offset != 0) index = end - 1;
        } else if (version == kFirstEmptyInsertVersion && selecting) {
            index = end - 1;
        }
        EChar c;
        if (charAt(std::max(index, 0), c)) {
            if (!formatFromText) {
                savedCharFormat.assign(defaultCharFormat);
                savedParaFormat.copy(defaultParaFormat);
            }
            defaultCharFormat.assign(charFormats_[c.charFormat]);
            if (version >= kFirstCaretFormatVersion) defaultParaFormat.copy(paraFormats_[c.paraFormat]);
            formatFromText = true;
        }
    }
    notifySelectionChanged(0);
    if (noScroll) return 1;
    updateDeviceMatrix();
    scrollToCaret();
    return 1;
}

void RichEdit::deleteSelection(bool takeFormat) {
    if (selectionBegin == selectionEnd) return;
    const int32_t from = std::min(selectionBegin, selectionEnd);
    const int32_t to = std::max(selectionBegin, selectionEnd);
    deleteRange(from, to);
    selectionBegin = selectionEnd = -1;
    setSelection(from, from, false, false, takeFormat);
    scrollToCaret();
}

// ---- Restriction

void RichEdit::setRestrict(const std::string* pattern) {
    if (!pattern) {
        hasRestrict = false;
        restrictText.clear();
        return;
    }
    if (!pattern->empty()) {
        restrictText = *pattern;
        hasRestrict = true;
        return;
    }
    if (contentVersion() >= kFirstStrictRestrictVersion) {
        restrictText.clear();
        hasRestrict = true;
    } else if (hasRestrict) {
        restrictText.clear();
    }
}

bool RichEdit::restrictionApplies(RestrictSet& set) {
    if (!hasRestrict) return false;
    if (restrictText.empty() && contentVersion() < kFirstStrictRestrictVersion) return false;
    set.compile(WideText::fromUtf8(restrictText.data(), int32_t(restrictText.size())).toString());
    return true;
}

bool RichEdit::acceptsText(const char16_t* characters, int32_t count, bool typed) {
    if (!typed || !characters || count <= 0 || !restrictionApplies(restrictSet_)) return true;
    for (int32_t i = 0; i < count; ++i)
        if (!isLineEnd(characters[i]) && restrictSet_.admit(characters[i]) < 0) return false;
    return true;
}

// ---- Insertion

void RichEdit::insertAtCaret(const char16_t* characters, int32_t count, bool typed, bool noScroll) {
    const int32_t version = contentVersion();
    if (count < 0 || (count > 0 && !characters)) return;
    if (count == 0 && version < kFirstEmptyInsertVersion) return;

    // 2. The restriction, the selection gone, the caret's line.
    const bool restricted = typed && restrictionApplies(restrictSet_);
    deleteSelection(false);
    const int32_t caretBefore = std::clamp(selectionEnd, 0, textLength);
    LineLocation at = locate(caretBefore);
    if (at.line >= lineCount()) {
        if (!insertLine(lineCount())) return;
        at = {lineCount() - 1, 0};
    }

    // 3. Every inserted character takes the current formats.
    const int32_t charIndex = internCharFormat(defaultCharFormat);
    const int32_t paraIndex = internParaFormat(defaultParaFormat);
    if (charIndex < 0 || paraIndex < 0) return;

    // 4. The filters.
    std::vector<EChar> kept;
    kept.reserve(size_t(count));
    const bool outlines = (flags & kUseOutlines) != 0;
    int32_t tableOffset = 0;
    const CharacterRecord* font =
        outlines ? device_->findEmbeddedFont(defaultCharFormat, tableOffset) : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        char16_t c = characters[i];
        if (!isLineEnd(c)) {
            if (font && EDevice::glyphIndexOf(font, tableOffset, c) == CharacterRecord::kNoGlyph) {
                const char16_t other = bytes::asciiOtherCase(c);
                if (typed && other != c &&
                    EDevice::glyphIndexOf(font, tableOffset, other) != CharacterRecord::kNoGlyph)
                    c = other;
                else if (typed || version < kFirstKeepsGlyphlessVersion)
                    continue;
            }
            if (restricted) {
                const int32_t admitted = restrictSet_.admit(c);
                if (admitted < 0) continue;
                c = char16_t(admitted);
            }
        }
        kept.push_back(EChar{uint16_t(c), uint16_t(charIndex), uint16_t(paraIndex)});
    }

    // 5., 6.
    const bool overwrite = typed && host_ && !host_->fieldsInsertMode();
    autoSizeValid = false;
    cachedTextWidth = cachedRenderLineHeight = -1;

    // 7. Segments, each ending after a paragraph end.
    int32_t caret = caretBefore;
    int32_t inserted = 0;
    const int32_t firstLine = at.line;
    int32_t lastLine = at.line;
    size_t i = 0;
    while (i < kept.size()) {
        size_t stop = i;
        while (stop < kept.size() && !isLineEnd(kept[stop].code)) ++stop;
        const bool ends = stop < kept.size();
        int32_t n = int32_t(stop - i) + (ends ? 1 : 0);
        ELine* target = line(at.line);
        // What overwriting may replace: the characters before the line's
        // paragraph end, never the end itself.
        int32_t replaceable = 0;
        if (overwrite) {
            const int32_t room = target->charCount() - at.offset - (target->endsParagraph() ? 1 : 0);
            replaceable = std::clamp(room, 0, n);
        }
        if (typed && maxChars != 0) {
            const int64_t growth = int64_t(n) - replaceable;
            const int64_t allowed = int64_t(maxChars) - textLength;
            if (growth > allowed) {
                n = int32_t(std::max<int64_t>(allowed, 0)) + replaceable;
                n = std::min(n, int32_t(stop - i) + (ends ? 1 : 0));
                replaceable = std::min(replaceable, n);
            }
            if (n <= 0) break;
        }
        const EChar* segment = kept.data() + i;
        const bool segmentEnds = isLineEnd(segment[n - 1].code);
        if (replaceable > 0 && !target->insertChars(at.offset, segment, replaceable, true)) break;
        if (n > replaceable &&
            !target->insertChars(at.offset + replaceable, segment + replaceable, n - replaceable, false))
            break;
        const int32_t split = at.offset + n;
        bool splitLine = false;
        if (segmentEnds && target->charCount() > split) {
            if (!insertLine(at.line + 1)) break;
            ELine* next = line(at.line + 1);
            if (!next->insertChars(0, target->chars() + split, target->charCount() - split, false)) break;
            target->deleteChars(split, target->charCount() - split);
            splitLine = true;
        }
        caret += n;
        inserted += n;
        lastLine = at.line;
        if (segmentEnds) {
            if (!splitLine && !insertLine(at.line + 1)) break;
            at = {at.line + 1, 0};
            lastLine = at.line;
        } else {
            at.offset += n;
        }
        if (n < int32_t(stop - i) + (ends ? 1 : 0)) break; // cut by maxChars
        i = stop + (ends ? 1 : 0);
    }

    // 8. The HTML import keeps the selection at the insertion's end.
    if (importing) {
        selectionBegin = selectionEnd = lastBegin = lastEnd = caret;
        return;
    }

    // 9. Layout.
    if (inserted > 0 || kept.empty()) {
        if (!imageTags_.empty() && version >= kFirstCaretFormatVersion) {
            clearFloatMargins();
            for (ImageTag& tag : imageTags_)
                if (tag.position >= caretBefore) tag.position += inserted;
            relayout(0, 0);
            if (owner_) owner_->invalidate(kNodeChanged);
            if (autoSize != 0) boundsChanged = true;
        } else if (flags & kWordWrap) {
            relayoutAfterEdit(firstLine, lastLine);
        }
    }

    // 10. The caret follows the text.
    if (!keepSelection && caret != caretBefore) setSelection(caret, caret, noScroll, false, true);
}

void RichEdit::relayoutAfterEdit(int32_t firstLine, int32_t lastTouched) {
    const int32_t version = contentVersion();
    int32_t first = firstLine;
    if (version >= kFirstReflowFromPreviousVersion && first > 0) --first;
    if (version >= kFirstReflowFromPreviousVersion) {
        relayout(first, 0);
    } else {
        relayout(first, std::max(lineCount() - 1 - lastTouched, 0));
        if (firstLine > 0) refitLine(firstLine - 1);
    }
}

void RichEdit::replaceSelection(const std::u16string& text, bool typed) {
    insertAtCaret(text.data(), int32_t(text.size()), typed, true);
}

bool RichEdit::typeChar(char16_t character) {
    if (isStyleLocked()) return true;
    const int32_t version = contentVersion();
    if (version <= EFont::kLastLegacyNameVersion && character == 0) return true;
    if (version >= kFirstKeepsGlyphlessVersion && owner_ && host_ && host_->fieldHasScriptObject(owner_)) {
        if (host_->fieldTextInput(owner_, utf8Of(std::u16string(1, character)))) return false;
    }
    insertAtCaret(&character, 1, true, true);
    scrollToCaret();
    return true;
}

// ---- Composition

void RichEdit::notifySelectionChanged(int32_t flag) {
    if (owner_ && host_ && host_->fieldIsFocused(owner_)) host_->fieldSelectionChanged(owner_, flag);
}

void RichEdit::selectComposition() {
    if (compositionBegin < compositionEnd) setSelection(compositionBegin, compositionEnd, true, false, false);
}

void RichEdit::setComposition(const char16_t* text, int32_t count, int32_t caretBegin, int32_t caretEnd) {
    if (isStyleLocked()) return;
    composing = true;
    selectComposition();
    deleteSelection(false);
    const int32_t begin = std::min(selectionBegin, selectionEnd);
    insertAtCaret(text, count, false, true);
    compositionEnd = selectionEnd;
    compositionBegin = std::max(begin, 0);
    setSelection(compositionBegin + caretBegin, compositionBegin + caretEnd, true, false, false);
    composing = false;
}

void RichEdit::replaceComposition(const char16_t* text, int32_t count) {
    composing = true;
    selectComposition();
    // Nothing in place of the composition still takes it away.
    if (count <= 0) deleteSelection(false);
    insertAtCaret(text, count, true, true);
    storeVariable();
    compositionBegin = compositionEnd = 0;
    setSelection(selectionBegin, selectionEnd, true, false, false, true);
    composing = false;
}

void RichEdit::commitComposition(const char16_t* text, int32_t count) {
    if (isStyleLocked() || compositionBegin >= compositionEnd) return;
    if (owner_ && host_ && host_->fieldHasScriptObject(owner_)) {
        if (host_->fieldTextInput(owner_, utf8Of(std::u16string(text, size_t(std::max(count, 0)))))) {
            replaceComposition(nullptr, 0);
        } else {
            replaceComposition(text, count);
            host_->fieldChanged(owner_);
        }
        return;
    }
    replaceComposition(text, count);
    if (owner_ && host_ && host_->fieldsLegacyCode(movie_)) host_->fieldChangedLegacy(owner_);
}

void RichEdit::insertComposition(const std::u16string& text, bool commit) {
    const int32_t n = int32_t(text.size());
    if (!commit) {
        setComposition(text.data(), n, n, n);
        return;
    }
    // A commit without a composition shown first still goes through it.
    if (compositionBegin >= compositionEnd) setComposition(text.data(), n, n, n);
    commitComposition(text.data(), n);
}

// ---- Focus

void RichEdit::setFocused(bool focused) {
    if (focused)
        notifySelectionChanged(0);
    else
        onFocusOut();
    selecting = mouseIsDown = deferredClick = false;
    if (owner_ && host_ && host_->fieldIsFocused(owner_) == focused)
        host_->fieldFocusChanged(owner_, focused);
}

void RichEdit::onFocusOut() {
    if (owner_ && host_ && host_->fieldHasScriptObject(owner_)) rememberSelection();
    if (!alwaysShowSelection) {
        const int32_t keepBegin = lastBegin, keepEnd = lastEnd;
        setSelection(0, 0, true, false, false);
        lastBegin = keepBegin;
        lastEnd = keepEnd;
    }
}

void RichEdit::restoreSelection() {
    if (lastBegin < 0 && lastEnd < 0)
        setSelection(0, textLength, true, false, true);
    else
        setSelection(lastBegin, lastEnd, true, false, true);
}

void RichEdit::updateInputRect() {
    if (!host_ || host_->fieldsApiLevel() < kFirstInputRectApiLevel || !owner_ || !owner_->displayList())
        return;
    SRECT stage;
    if (host_->fieldNeedsGlobalBounds(owner_) && !isStyleLocked() &&
        host_->fieldGlobalBounds(owner_, stage)) {
        if (!(stage == lastInputRect)) {
            lastInputRect = stage;
            host_->fieldGlobalBoundsChanged(owner_, stage);
        }
        return;
    }
    lastInputRect = SRECT();
}

// ---- Bound variables

void RichEdit::setVariable(const std::string& name) {
    variableSpec = name;
    bindVariable();
}

void RichEdit::bindVariable() {
    const bool bound = !variableName.empty();
    if (bound) {
        if (host_) host_->unregisterFieldVariable(variableName, owner_);
        variableName.clear();
    }
    std::string path;
    if (host_ && !variableSpec.empty() && movie_ && host_->fieldsLegacyCode(movie_) &&
        host_->resolveFieldVariable(owner_, variableSpec, path) && !path.empty()) {
        variableName = path;
        host_->registerFieldVariable(variableName, owner_);
    }
    if (bound) {
        variableUpdatePending = true;
        updateFromVariable();
    }
}

void RichEdit::storeVariable() {
    if (!host_ || variableName.empty()) return;
    variableTextSeen = getHtmlText();
    variableTextKnown = true;
    host_->writeFieldVariable(owner_, variableName, variableTextSeen);
}

int32_t RichEdit::updateFromVariable() {
    if (updatingFromVariable || !host_ || !movie_) return 0;
    updatingFromVariable = true;
    bool showInitial = variableName.empty();
    if (!variableName.empty()) {
        std::string value;
        const bool has = host_->readFieldVariable(owner_, variableName, value);
        variableTextSeen = value;
        variableTextKnown = has;
        if (variableUpdatePending) {
            variableUpdatePending = false;
            if (has) {
                if (setHtmlText(value, true) && owner_) owner_->invalidate(kNodeChanged);
            } else {
                showInitial = true;
            }
        }
    } else {
        variableUpdatePending = false;
    }
    if (showInitial && hasInitialText) {
        if (setHtmlText(initialText, true) && owner_) owner_->invalidate(kNodeChanged);
        if (!variableName.empty()) {
            host_->writeFieldVariable(owner_, variableName, initialText);
            variableTextSeen = initialText;
            variableTextKnown = true;
        }
    }
    updatingFromVariable = false;
    return 0;
}

void RichEdit::saveState(int32_t state[4], uint8_t& flag) const {
    state[0] = selectionBegin;
    state[1] = selectionEnd;
    state[2] = scrollH;
    state[3] = scrollV;
    flag = selecting ? 1 : 0;
}

void RichEdit::restoreState(const std::string& text, const int32_t state[4], uint8_t flag) {
    (void)text;
    selectionBegin = std::clamp(state[0], 0, textLength);
    selectionEnd = std::clamp(state[1], 0, textLength);
    selecting = flag != 0;
    setScrollH(state[2]);
    if (state[3] != 0) scrollV = std::clamp(state[3], 0, maxScrollV());
}

} // namespace player::richtext
