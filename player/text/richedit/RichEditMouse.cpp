// The pointer over a text field: caret placement, selection by characters,
// words and paragraphs, the touch scroll, the auto-scroll of a selection
// dragged outside the field, and links (script "link" events for "event:"
// URLs, navigation requests for the rest).
#include <algorithm>
#include <cstdlib>

#include "bytes/AsciiCase.h"
#include "player/display/SObject.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

// A tap on a link follows it when released this close to the press (view
// pixels, in both directions).
constexpr int32_t kLinkTapSlop = 4;
// A horizontal touch scroll starts past this many layout units and moves
// by the step.
constexpr int32_t kTouchScrollSlop = 5;
constexpr int32_t kTouchScrollStep = 16;
constexpr int32_t kMinAutoScrollStep = 16;
constexpr double kAutoScrollIntervalMs = 100;

bool startsWithEvent(const std::string& url) {
    return bytes::asciiStartsIgnoringCase(url, "event:");
}

} // namespace

void RichEdit::mapPoint(SPOINT point, int32_t& x, int32_t& y) {
    // Embedded fonts lay out in the node's twips; device text in the
    // device's units, which the device matrix reaches.
    SPOINT mapped = point;
    if (!(flags & kUseOutlines)) deviceMatrix.transformPoint(point, mapped);
    x = mapped.x;
    y = mapped.y;
}

LineLocation RichEdit::hitTestLine(int32_t x, int32_t y, bool nearest, bool exact) {
    if (lineCount() == 0) return {0, 0};
    x = std::clamp(x, bounds.xmin, std::max(bounds.xmin, bounds.xmax));
    y = std::clamp(y, bounds.ymin, std::max(bounds.ymin, bounds.ymax));
    const int32_t start = std::clamp(scrollV, 0, lineCount() - 1);
    int32_t chosen = -1, lastVisible = start;
    int64_t top = bounds.ymin;
    for (int32_t i = start; i < lineCount(); ++i) {
        lineMetrics(i);
        const int64_t bottom = top + line(i)->height;
        if (y >= top && y < bottom) {
            chosen = i;
            break;
        }
        if (bottom <= bounds.ymax) lastVisible = i;
        top = bottom;
        if (top > bounds.ymax) break;
    }
    if (chosen < 0) {
        if (exact) return {-1, -1};
        chosen = lastVisible;
    }
    const ELine* l = line(chosen);
    const double px = double(x) + scrollH;
    double end = 0;
    xOfChar(chosen, 0, &end, false);
    int32_t o = charAtX(chosen, px, false);
    if (o > 0 && px <= end) {
        if (nearest) {
            const double before = xOfChar(chosen, o - 1, nullptr, false);
            const double at = xOfChar(chosen, o, nullptr, false);
            if (px < (before + at) / 2) --o;
        } else {
            --o;
        }
    }
    // The caret never goes past a paragraph end.
    if (o >= l->charCount() && l->endsParagraph()) o = l->charCount() - 1;
    return {chosen, std::max(o, 0)};
}

int32_t RichEdit::charIndexAt(int32_t x, int32_t y) {
    const LineLocation at = hitTestLine(x, y, true, false);
    return indexOf(at.line, at.offset);
}

const ImageTag* RichEdit::imageAt(int32_t x, int32_t y) {
    const int64_t above = heightAbove();
    for (const ImageTag& image : imageTags_) {
        if (!image.node) continue;
        const int64_t width =
            toDeviceUnits(int32_t(std::clamp<int64_t>((int64_t(image.width) + 2 * int64_t(image.hspace)) * 20,
                                                      0, INT32_MAX)),
                          false);
        const int64_t left = image.alignRight ? int64_t(bounds.xmax) - width : int64_t(bounds.xmin);
        const int64_t top = int64_t(bounds.ymin) + image.top - above;
        if (x > left && x < left + width && y > top && y < top + imageBoxHeight(image)) return &image;
    }
    return nullptr;
}

bool RichEdit::linkAtUnits(int32_t x, int32_t y, std::string& url, std::string& target, bool* onImage) {
    if (onImage) *onImage = false;
    if (!(flags & kHtml) || lineCount() == 0) return false;
    if (x < bounds.xmin || x > bounds.xmax || y < bounds.ymin || y > bounds.ymax) return false;
    if (const ImageTag* image = imageTags_.empty() ? nullptr : imageAt(x, y)) {
        if (onImage) *onImage = true;
        url = image->linkUrl;
        target = image->linkTarget;
        return !url.empty();
    }
    const LineLocation at = hitTestLine(x, y, false, true);
    if (at.line < 0) return false;
    // Right of the line's end, or left of its start, is no character.
    double end = 0;
    const double start = xOfChar(at.line, 0, &end, false);
    const double px = double(x) + scrollH;
    if (px < start || px > end) return false;
    EChar c;
    if (!charAt(indexOf(at.line, at.offset), c)) return false;
    const ECharFormat& format = charFormats_[c.charFormat];
    if (format.url.empty()) return false;
    url = format.url;
    target = format.target();
    return true;
}

bool RichEdit::linkAt(SPOINT point, std::string& url, std::string& target) {
    int32_t x = 0, y = 0;
    mapPoint(point, x, y);
    return linkAtUnits(x, y, url, target);
}

void RichEdit::activateLink(const std::string& url, const std::string& target) {
    if (!owner_ || !host_) return;
    if (host_->fieldHasScriptObject(owner_) && startsWithEvent(url)) {
        host_->fieldLink(owner_, url.substr(6));
        return;
    }
    host_->fieldNavigate(owner_, url, target.empty() ? "_self" : target);
}

void RichEdit::setTextInteractionMode(int32_t mode) {
    if (!owner_ || !host_ || !host_->fieldHasScriptObject(owner_) || mode == textInteractionMode) return;
    textInteractionMode = mode;
    if (mode == 1) selecting = true;
    if (mode == 0) selecting = false;
    host_->fieldInteractionModeChanged(owner_);
}

bool RichEdit::touchPointer() const {
    return owner_ && host_ && host_->fieldHasViewClient(owner_) && !host_->fieldPointerSelectsByDrag(owner_);
}

int32_t RichEdit::wordStartAt(int32_t index) {
    int32_t p = std::clamp(index, 0, textLength);
    while (p > 0 && !isWordBoundary(p - 1)) --p;
    return p;
}

void RichEdit::selectByUnit(int32_t begin, int32_t end) {
    if (begin > end) std::swap(begin, end);
    if (selectionUnit == 1) {
        setSelection(wordStartAt(begin), wordEndAt(end), false);
    } else if (selectionUnit == 2) {
        const int32_t first = getFirstCharInParagraph(begin);
        const int32_t last = paragraphEnd(end);
        setSelection(first < 0 ? begin : first, last < 0 ? end : last, false);
    } else {
        setSelection(begin, end, true);
    }
}

int32_t RichEdit::handleMouse(SPOINT point, SPOINT raw, int32_t kind, int32_t clickCount) {
    mouseChanged = true;
    if (kind == kMouseCancel) {
        mouseChanged = false;
        return 0;
    }
    mapPoint(point, lastMouseX, lastMouseY);
    int32_t answer = 0;
    switch (kind) {
    case kMousePress:
        mouseDownRawX = raw.x;
        mouseDownRawY = raw.y;
        answer = onPress(clickCount);
        mouseIsDown = true;
        break;
    case kMouseMove:
        answer = onMove();
        break;
    case kMouseRelease:
        answer = onRelease(point, raw);
        mouseIsDown = false;
        break;
    default:
        break;
    }
    if (mouseChanged && owner_) owner_->invalidate(kNodeChanged);
    return answer;
}

int32_t RichEdit::onPress(int32_t clickCount) {
    mouseDownTime = host_ ? host_->fieldsTimeMs() : 0;
    mouseDownX = dragX = lastMouseX;
    mouseDownY = dragY = lastMouseY;
    clickInSelection = false;
    linkPending = true;
    const bool client = owner_ && host_ && host_->fieldHasViewClient(owner_);
    if (client && isSelectable() && !host_->fieldPointerSelectsByDrag(owner_) && textInteractionMode == 1) {
        if (!selecting) {
            selectionUnit = 0;
            dragAnchor = charIndexAt(mouseDownX, mouseDownY);
            selecting = true;
        }
    } else {
        selecting = false;
    }
    if (clickCount <= 0) return 0;
    if (clickCount == 2) {
        if (!isSelectable()) return 0;
        if (selectionBegin != selectionEnd) {
            selecting = true;
            return 1;
        }
        const int32_t a = charIndexAt(lastMouseX, lastMouseY);
        setSelection(wordStartAt(a), wordEndAt(a), false);
        selectionUnit = 1;
        return 1;
    }
    if (clickCount >= 3) {
        if (!isSelectable()) return 0;
        const int32_t a = charIndexAt(lastMouseX, lastMouseY);
        const int32_t first = getFirstCharInParagraph(a);
        const int32_t last = paragraphEnd(a);
        setSelection(first < 0 ? a : first, last < 0 ? a : last, false);
        if (selectionBegin != selectionEnd) {
            dragAnchor = dragExtent = a;
            selectionUnit = 2;
            selecting = true;
        }
        return 1;
    }
    // A single press.
    std::string url, target;
    const bool link = linkAtUnits(lastMouseX, lastMouseY, url, target);
    if (!isSelectable()) {
        mouseChanged = false;
        return link ? 1 : 0;
    }
    const int32_t a = charIndexAt(lastMouseX, lastMouseY);
    const int32_t lo = std::min(selectionBegin, selectionEnd), hi = std::max(selectionBegin, selectionEnd);
    if (lo < hi && a >= lo && a < hi) {
        clickInSelection = true;
        return 1;
    }
    // A press outside an unfinished composition ends it; one inside hands
    // the composition's range back to the input method.
    if (!isStyleLocked() && !composing && compositionBegin < compositionEnd) {
        if (a >= compositionBegin && a <= compositionEnd)
            selectComposition();
        else
            compositionBegin = compositionEnd = 0;
    }
    if (touchPointer()) {
        // A touch places the caret when it lifts (unless it scrolled).
        deferredClick = true;
        return 1;
    }
    selectionUnit = 0;
    dragAnchor = dragExtent = a;
    setSelection(a, a, false);
    return 1;
}

int32_t RichEdit::onMove() {
    const bool client = owner_ && host_ && host_->fieldHasViewClient(owner_);
    if (!isSelectable()) return client && touchPointer() ? touchScroll() : 0;
    if (!selecting && !linkPending) return 0;
    if (!client) return 1;
    if (host_->fieldPointerSelectsByDrag(owner_) || (textInteractionMode == 1 && mouseIsDown)) {
        if (!selecting) {
            selecting = true;
            dragAnchor = charIndexAt(mouseDownX, mouseDownY);
        }
        dragExtent = charIndexAt(lastMouseX, lastMouseY);
        selectByUnit(dragAnchor, dragExtent);
        deferredClick = false;
        return 1;
    }
    return touchScroll();
}

int32_t RichEdit::touchScroll() {
    if (!mouseIsDown) return 0;
    mouseChanged = false;
    lineMetrics(0);
    const int32_t h = line(0) ? line(0)->height : 0;
    const int32_t before = scrollV;
    int32_t wanted = scrollV;
    if (int64_t(lastMouseY) - dragY > h) {
        dragY = lastMouseY;
        wanted = scrollV - 1;
    } else if (int64_t(dragY) - lastMouseY > h) {
        dragY = lastMouseY;
        wanted = scrollV + 1;
    }
    wanted = std::clamp(wanted, 0, std::max(maxScrollV(), 0));
    if (wanted != before) {
        scrollV = wanted;
        mouseChanged = true;
        if (isSelectable()) {
            // The caret goes along by as many lines, to the same offset.
            const LineLocation at = locate(selectionEnd);
            const int32_t target = at.line + (wanted - before);
            int32_t index = 0;
            if (target >= lineCount())
                index = textLength;
            else if (target >= 0)
                index = indexOf(target, at.offset);
            setSelection(index, index, false);
        }
    } else if (!((flags & kWordWrap) && !(flags & kScrollHSet))) {
        const int32_t oldH = scrollH;
        int32_t h2 = scrollH;
        if (int64_t(dragX) - lastMouseX > kTouchScrollSlop) {
            dragX = lastMouseX;
            h2 = scrollH + kTouchScrollStep;
        } else if (int64_t(lastMouseX) - dragX > kTouchScrollSlop) {
            dragX = lastMouseX;
            h2 = scrollH - kTouchScrollStep;
        }
        scrollH = std::clamp(h2, 0, std::max(maxScrollH(), 0));
        if (scrollH != oldH) mouseChanged = true;
    }
    deferredClick = false;
    return mouseChanged ? 1 : 0;
}

int32_t RichEdit::onRelease(SPOINT point, SPOINT raw) {
    (void)point;
    const bool client = owner_ && host_ && host_->fieldHasViewClient(owner_);
    if (client && !host_->fieldHandlesRelease(owner_)) return 1;
    linkPending = false;
    std::string url, target;
    bool onImage = false;
    if (linkAtUnits(lastMouseX, lastMouseY, url, target, &onImage)) {
        // A linked image follows at once; a text link only for a tap.
        if (onImage)
            activateLink(url, target);
        else if (std::abs(raw.x - mouseDownRawX) <= kLinkTapSlop &&
                 std::abs(raw.y - mouseDownRawY) <= kLinkTapSlop)
            activateLink(url, target);
        if (!onImage || !selecting) {
            selecting = deferredClick = false;
            return 0;
        }
    }
    if (clickInSelection && !selecting && selectionBegin != selectionEnd) {
        const int32_t a = charIndexAt(lastMouseX, lastMouseY);
        setSelection(a, a, false);
    }
    if (touchPointer()) {
        if (!isSelectable() || !selecting) {
            if (deferredClick) {
                const int32_t a = charIndexAt(lastMouseX, lastMouseY);
                selectionUnit = 0;
                dragAnchor = dragExtent = a;
                setSelection(a, a, false);
                deferredClick = false;
            } else {
                mouseChanged = false;
            }
        } else if (mouseIsDown) {
            dragExtent = charIndexAt(lastMouseX, lastMouseY);
            selectByUnit(dragAnchor, dragExtent);
        }
    }
    selecting = false;
    return 0;
}

bool RichEdit::autoScrollDrag() {
    if (!isSelectable() || !selecting) return false;
    if (touchPointer() && textInteractionMode == 1 && !mouseIsDown) return false;
    if (lastMouseX >= bounds.xmin && lastMouseX <= bounds.xmax && lastMouseY >= bounds.ymin &&
        lastMouseY <= bounds.ymax)
        return false;
    const double now = host_ ? host_->fieldsTimeMs() : 0;
    if (autoScrolled_ && now >= lastAutoScroll && now - lastAutoScroll < kAutoScrollIntervalMs) return false;
    autoScrolled_ = true;
    lastAutoScroll = now;
    const int32_t caret = selectionEnd;
    const int32_t oldV = scrollV, oldH = scrollH;
    if (lastMouseY < bounds.ymin) {
        if (caret != 0 && scrollV > 0) --scrollV;
    } else if (lastMouseY > bounds.ymax) {
        if (caret != textLength && scrollV < maxScrollV()) ++scrollV;
    }
    const LineLocation at = locate(caret);
    if (!(flags & kWordWrap) && at.line < lineCount()) {
        const int32_t step = std::max(kMinAutoScrollStep, (bounds.xmax - bounds.xmin) / 4);
        double end = 0;
        const double start = xOfChar(at.line, 0, &end, false);
        if (lastMouseX > bounds.xmax && at.offset < lineLength(at.line))
            setScrollH(std::min(scrollH + step, std::max(0, int32_t(end - start) - step)));
        else if (lastMouseX < bounds.xmin && at.offset > 0)
            setScrollH(scrollH - step);
    }
    if (scrollV == oldV && scrollH == oldH) return false;
    if (owner_) owner_->invalidate(kNodeChanged);
    return true;
}

} // namespace player::richtext
