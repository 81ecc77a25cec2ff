// Keyboard focus: which nodes take it (buttons, clips that act as buttons,
// sprites that ask for it), the tab order by key (an explicit tab index, or
// xmin / 3 + 2 * ymin of the bounds) walked by Tab and Shift-Tab, the arrow
// keys' move to the nearest stop in a direction, focus changes announced to
// script before they happen (a listener may prevent them), and the focused
// button pressed from the keyboard.
#include <algorithm>
#include <cmath>

#include "gc/GC.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RichEdit.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

// Root content from this version announces key focus changes and starts
// Tab from just outside the stage's corner.
constexpr int32_t kKeyFocusEventsFrom = 9;
// Reasons of setTabFocus and updateFocusState.
constexpr int32_t kReasonMouse = 1;
constexpr int32_t kReasonKey = 2;
constexpr int32_t kReasonPress = 5;
// The key kind of announceFocusChange (1 is the mouse's).
constexpr int32_t kFocusByKey = 2;
// Directions of arrowNavigate.
constexpr int32_t kUp = 0, kDown = 1, kRight = 2, kLeft = 3;

int32_t tabIndexOfNode(const SObject* node) {
    const SObjectAuxiliaryData* record = node->auxRead();
    return record ? record->tabIndex : -1;
}

// The node's tabEnabled: the script object's explicit setting, or the
// legacy property; fallback when neither says.
bool tabEnabledOf(const SObject* node, bool fallback, bool* explicitTrue = nullptr) {
    DisplayHost* host = node->host();
    bool value = fallback;
    bool explicitValue = false;
    if (void* object = node->getScriptObject()) {
        const int32_t setting = host ? host->scriptTabEnabled(object) : -1;
        if (setting >= 0) value = setting != 0, explicitValue = setting != 0;
    } else if (host) {
        value = host->legacyFlag(const_cast<SObject*>(node), "tabEnabled", fallback);
        explicitValue = host->legacyFlag(const_cast<SObject*>(node), "tabEnabled", false);
    }
    if (explicitTrue) *explicitTrue = explicitValue;
    return value;
}

bool tabChildrenOf(const SObject* node) {
    DisplayHost* host = node->host();
    if (!host) return true;
    if (void* object = node->getScriptObject()) return host->scriptTabChildren(object);
    return host->legacyFlag(const_cast<SObject*>(node), "tabChildren", true);
}

// The node's bounds on the stage in twips: its device bounds taken back
// through the stage matrix.
SRECT tabBoundsOf(const SObject* node) {
    SRECT device, bounds;
    node->computeBounds(device, 0);
    const DisplayList* list = node->displayList();
    MATRIX inverse;
    if (device.isEmpty() || !list ||
        !list->rootState.matrix.invert(inverse, list->rootState.matrix.floatForm()))
        return device;
    inverse.transformRect(device, bounds);
    return bounds;
}

bool rangesOverlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    return a0 <= b1 && b0 <= a1;
}

// The gap between two rectangles (0 along an axis where they overlap).
int32_t tabRectDistance(const SRECT& a, const SRECT& b) {
    const double dx = rangesOverlap(a.xmin, a.xmax, b.xmin, b.xmax)
                          ? 0
                          : double(std::max(a.xmin, b.xmin)) - std::min(a.xmax, b.xmax);
    const double dy = rangesOverlap(a.ymin, a.ymax, b.ymin, b.ymax)
                          ? 0
                          : double(std::max(a.ymin, b.ymin)) - std::min(a.ymax, b.ymax);
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

} // namespace

bool DisplayList::isTabStop(SObject* node, int32_t& tabIndexOut) const {
    tabIndexOut = -1;
    if (!node || !node->character) return false;
    bool stop = false;
    if (node->kind == kButtonChar || node->actsAsButton() ||
        (node->kind == kEditTextChar && node->richEdit() && !node->richEdit()->isReadOnly())) {
        stop = tabEnabledOf(node, true);
    } else if (node->kind == kSpriteChar || node->kind == kMovieRootChar) {
        bool explicitTrue = false;
        const bool enabled = tabEnabledOf(node, true, &explicitTrue);
        stop = (tabIndexOfNode(node) >= 0 || explicitTrue) && enabled;
    }
    if (node != root_) tabIndexOut = tabIndexOfNode(node);
    return stop;
}

int32_t DisplayList::collectTabStops(SObject* node, bool& explicitSeen, std::vector<SObject*>& list) const {
    for (SObject* child = node ? node->firstChild : nullptr; child; child = child->nextSibling) {
        if (tabIndexOfNode(child) >= 0 && !explicitSeen) {
            explicitSeen = true;
            list.clear();
        }
        if (!(child->flags & kNodeVisible)) continue;
        int32_t index = -1;
        if (isTabStop(child, index) && (!explicitSeen || index >= 0)) list.push_back(child);
        const bool container =
            child->kind == kMovieRootChar || child->kind == kTimelineRootChar || child->kind == kSpriteChar;
        if (container ? tabChildrenOf(child) : child->kind != kButtonChar)
            collectTabStops(child, explicitSeen, list);
    }
    return int32_t(list.size());
}

void DisplayList::sortTabStops(std::vector<TabStop>& order) {
    // Passes of adjacent swaps: equal keys keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < order.size(); ++i)
            if (order[i].key < order[i - 1].key) {
                std::swap(order[i], order[i - 1]);
                swapped = true;
            }
    }
}

std::vector<DisplayList::TabStop> DisplayList::buildTabOrder() const {
    std::vector<SObject*> nodes;
    bool explicitSeen = false;
    collectTabStops(root_, explicitSeen, nodes);
    std::vector<TabStop> order;
    order.reserve(nodes.size());
    for (SObject* node : nodes) {
        TabStop stop;
        stop.node = node;
        stop.bounds = tabBoundsOf(node);
        const int32_t index = tabIndexOfNode(node);
        stop.key = index >= 0 ? index : autoTabKey(stop.bounds);
        order.push_back(stop);
    }
    sortTabStops(order);
    if (explicitSeen)
        for (size_t i = 0; i < order.size(); ++i) order[i].key = int32_t(i);
    return order;
}

bool DisplayList::announceFocusChange(SObject* node, int32_t kind, uint32_t keyCode) {
    return player && player->announceFocusChange(this, node, kind, keyCode);
}

void DisplayList::tabNext(bool backwards, int32_t* edgeOut) {
    if (edgeOut) *edgeOut = 0;
    const int32_t version = player ? player->rootContentVersion() : 0;
    const uint32_t keyCode = player ? player->lastKeyCode() : 0;
    int32_t k = -1;
    if (version >= kKeyFocusEventsFrom) {
        const int32_t f = raster ? raster->aaFactor : 1;
        k = autoTabKey(SRECT{-10 * f, -10 * f, -10 * f, -10 * f});
    }
    SObject* focus = focusRectNode;
    if (focus) {
        const int32_t index = tabIndexOfNode(focus);
        k = index >= 0 ? index : autoTabKey(focusRect);
    }
    if (version < kKeyFocusEventsFrom) updateFocusState(nullptr, false, kReasonKey);
    std::vector<TabStop> order = buildTabOrder();
    if (order.empty()) {
        HXgc::GC::collectorOf(this)->barrierStore(this, &focusRectNode, nullptr);
        focusRect.setEmpty();
        if (edgeOut) *edgeOut = backwards ? -1 : 1;
        if (version >= kKeyFocusEventsFrom && !announceFocusChange(nullptr, kFocusByKey, keyCode))
            updateFocusState(nullptr, false, kReasonKey);
        return;
    }
    const int32_t n = int32_t(order.size());
    if (focus && tabIndexOfNode(focus) >= 0)
        for (const TabStop& stop : order)
            if (stop.node == focus) k = stop.key;
    int32_t i = -1;
    bool edge = false;
    if (backwards) {
        if (k == -1) {
            i = n - 1;
        } else {
            for (int32_t j = 0; j < n; ++j)
                if (order[j].key < k) i = j;
            if (i < 0) {
                if (edgeOut)
                    edge = true, *edgeOut = -1;
                else
                    i = n - 1;
            }
        }
        if (!edge && order[i].node == focus) {
            if (--i < 0) {
                if (edgeOut)
                    edge = true, *edgeOut = -1;
                else
                    i = n - 1;
            }
        }
    } else {
        for (int32_t j = 0; j < n && i < 0; ++j)
            if (order[j].key > k) i = j;
        if (i < 0) {
            if (edgeOut)
                edge = true, *edgeOut = 1;
            else
                i = 0;
        }
        if (!edge && order[i].node == focus) {
            if (++i >= n) {
                if (edgeOut)
                    edge = true, *edgeOut = 1;
                else
                    i = 0;
            }
        }
    }
    SObject* next = edge ? nullptr : order[i].node;
    if (version >= kKeyFocusEventsFrom) {
        if (announceFocusChange(next, kFocusByKey, keyCode)) {
            if (edgeOut) *edgeOut = 0;
            return;
        }
        updateFocusState(nullptr, false, kReasonKey);
    }
    if (edge) return;
    // The rectangle left is painted away.
    invalidateFocusRect(nullptr);
    HXgc::GC::collectorOf(this)->barrierStore(this, &focusRectNode, next);
    focusRect = order[i].bounds;
    setTabFocus(next, kReasonKey);
}

bool DisplayList::overlapsAcross(const SRECT& rect, int32_t direction, const SRECT& bounds) {
    if (direction == kUp || direction == kDown)
        return rangesOverlap(rect.xmin, rect.xmax, bounds.xmin, bounds.xmax);
    return rangesOverlap(rect.ymin, rect.ymax, bounds.ymin, bounds.ymax);
}

bool DisplayList::betterDirectionalStop(const SRECT& rect, int32_t direction, const TabStop& candidate,
                                        const TabStop& best) {
    if (!candidate.node) return false;
    if (!best.node) return true;
    const bool candidateAcross = overlapsAcross(rect, direction, candidate.bounds);
    const bool bestAcross = overlapsAcross(rect, direction, best.bounds);
    if (candidateAcross != bestAcross) return candidateAcross;
    if (!candidateAcross && direction == kDown) {
        const bool candidateBelow = candidate.bounds.ymin > rect.ymax;
        const bool bestBelow = best.bounds.ymin > rect.ymax;
        if (candidateBelow != bestBelow) return bestBelow;
    }
    return tabRectDistance(rect, candidate.bounds) < tabRectDistance(rect, best.bounds);
}

void DisplayList::findDirectionalStops(SObject* node, const SRECT& r, TabStop best[4]) const {
    for (int32_t d = 0; d < 4; ++d) best[d] = TabStop{};
    std::vector<SObject*> nodes;
    bool explicitSeen = false;
    collectTabStops(root_, explicitSeen, nodes);
    for (SObject* stop : nodes) {
        if (stop == node) continue;
        const TabStop candidate{stop, tabBoundsOf(stop), 0};
        const SRECT& b = candidate.bounds;
        const bool lies[4] = {
            b.ymax < r.ymin || b.ymax < r.ymax,
            r.ymax < b.ymin || r.ymax < b.ymax,
            r.xmax < b.xmin || r.xmax < b.xmax,
            b.xmax < r.xmin || b.xmin < r.xmin,
        };
        for (int32_t d = 0; d < 4; ++d)
            if (lies[d] && betterDirectionalStop(r, d, candidate, best[d])) best[d] = candidate;
    }
}

void DisplayList::arrowNavigate(int32_t direction) {
    if (direction < kUp || direction > kLeft) return;
    const int32_t version = player ? player->rootContentVersion() : 0;
    SObject* focus = focusRectNode;
    const SRECT rect = focusRect;
    if (version < kKeyFocusEventsFrom) updateFocusState(nullptr, false, kReasonKey);
    TabStop best[4];
    findDirectionalStops(focus, rect, best);
    if (best[direction].node) {
        if (version >= kKeyFocusEventsFrom) {
            if (announceFocusChange(best[direction].node, kFocusByKey, player ? player->lastKeyCode() : 0))
                return;
            updateFocusState(nullptr, false, kReasonKey);
        }
        invalidateFocusRect(nullptr);
        HXgc::GC::collectorOf(this)->barrierStore(this, &focusRectNode, best[direction].node);
        focusRect = best[direction].bounds;
    } else if (!focus || version >= kKeyFocusEventsFrom) {
        return;
    }
    setTabFocus(focusRectNode, kReasonKey);
}

void DisplayList::setTabFocus(SObject* node, int32_t reason) {
    // The change is announced while the old focus is still known. A
    // listener that moves the focus again while it is announced decides
    // where it goes: this change then stops there.
    const uint32_t change = ++focusChanges;
    if (player) player->setLegacyFocus(this, node);
    if (focusChanges != change) return;
    updateFocusState(nullptr, false, reason);
    setTextFocus(nullptr, reason);
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    gc->barrierStore(this, &keyFocus, node);
    if (node) updateFocusState(node, false, reason);
    gc->barrierStore(this, &focusRectNode, node);
    // The rectangle left and the one drawn now are both painted again.
    invalidateFocusRect(nullptr);
    focusRectShown = node && reason != kReasonMouse ? 1 : 0;
    if (node && node->kind != kTextLineChar)
        focusRect = tabBoundsOf(node);
    else
        focusRect.setEmpty();
    invalidateFocusRect(nullptr);
}

bool DisplayList::setTextFocus(SObject* node, int32_t reason) {
    (void)reason;
    if (node && (node->kind != kEditTextChar || !node->richEdit())) return false;
    if (node == textFocus) return false;
    SObject* old = textFocus;
    HXgc::GC::collectorOf(this)->barrierStore(this, &textFocus, node);
    if (old && old->richEdit()) old->richEdit()->focusChanged(false);
    if (node) node->richEdit()->focusChanged(true);
    return true;
}

bool DisplayList::hasActiveTextFocus() const {
    return textFocus && textFocus->richEdit() && !textFocus->richEdit()->isStyleLocked();
}

void DisplayList::updateFocusState(SObject* node, bool buttonDown, int32_t reason) {
    if (node && node->kind == kEditTextChar && node->richEdit() && node != textFocus) {
        // A field taking the focus by key (Tab, the arrows) or by the
        // window shows its whole text selected.
        setTextFocus(node, kReasonMouse);
        if (textFocus == node && reason != kReasonMouse && reason != kReasonPress)
            node->richEdit()->selectAll();
        node->invalidate(kNodeChanged);
        return;
    }
    focusPressState = 0;
    if (node && node->kind != kButtonChar && node->kind != kSpriteChar && node->kind != kMovieRootChar)
        return;
    if (!view) return;
    // The focus tracker shows the state (selector 0 is the keyboard's).
    trackButton(node, buttonDown, 0);
}

bool DisplayList::pressFocusedButton() {
    SObject* node = focusRectNode;
    if (!node || (node->kind != kButtonChar && !node->actsAsButton())) return false;
    updateFocusState(node, true, kReasonPress);
    updateFocusState(node, false, kReasonPress);
    if (node->getScriptObject() && player) player->clickFocusedObject(node);
    return true;
}

bool DisplayList::takeMouseFocus(SObject* node) {
    updateFocusState(nullptr, false, kReasonKey);
    bool open = node != nullptr;
    for (SObject* a = node ? node->parent : nullptr; a && open; a = a->parent) open = tabChildrenOf(a);
    int32_t index = -1;
    invalidateFocusRect(nullptr);
    if (open && isTabStop(node, index)) {
        HXgc::GC::collectorOf(this)->barrierStore(this, &focusRectNode, node);
        focusRect = tabBoundsOf(node);
        setTabFocus(node, kReasonMouse);
        return true;
    }
    HXgc::GC::collectorOf(this)->barrierStore(this, &focusRectNode, nullptr);
    focusRect.setEmpty();
    setTabFocus(nullptr, kReasonKey);
    return false;
}

void DisplayList::refreshTabFocus() {
    SObject* found = nullptr;
    SRECT bounds;
    for (const TabStop& stop : buildTabOrder())
        if (stop.bounds == focusRect) {
            found = stop.node;
            bounds = stop.bounds;
            break;
        }
    if (!found) {
        tabNext(false, nullptr);
        return;
    }
    if (found != focusRectNode) {
        invalidateFocusRect(nullptr);
        HXgc::GC::collectorOf(this)->barrierStore(this, &focusRectNode, found);
        focusRect = bounds;
    }
}

void DisplayList::saveTabFocus() {
    HXgc::GC::collectorOf(this)->barrierStore(this, &savedTabFocus, focusRectNode);
    savedFocusRect = focusRect;
}

} // namespace player
