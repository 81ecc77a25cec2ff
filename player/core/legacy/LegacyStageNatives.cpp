// The legacy Stage (class id 666), IME (13), view query (1999) and
// redraw-region (1021) natives. They keep no state of their own: they read
// and write the display list of the calling timeline, its view and the
// player's full-screen settings.
#include <algorithm>
#include <cmath>
#include <string>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/View.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/TextEncodings.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

constexpr uint32_t kStageClass = 666, kImeClass = 13, kViewQueryClass = 1999, kRedrawRegionClass = 1021;
constexpr uint16_t kScaleModeBits = 0x0F, kAlignBits = 0xF0;

CorePlayer* stageCoreOf(LegacyNativeCall& call) {
    return PlayerLegacy::playerOf(call.player);
}

// The display list of the calling timeline, else the stage's.
DisplayList* callList(CorePlayer& player, LegacyNativeCall& call) {
    if (call.caller && call.caller->displayList()) return call.caller->displayList();
    return player.stageDisplayList();
}

std::u16string stageUtf16Of(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    const int n = utf8ToUtf16(text.c_str(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

// The setters' rule: the running code may reach the root content.
bool mayChangeStage(CorePlayer& player) {
    auto* caller = const_cast<SecurityContext*>(player.legacy().currentSecurityContext());
    ScriptPlayer* root = player.rootPlayer();
    SecurityContext* target = root ? root->securityContext() : nullptr;
    if (!caller || !target) return false;
    return caller == target || SecurityContext::canAccess(caller, target, 1);
}

std::string argumentText(CorePlayer& player, LegacyNativeCall& call, int32_t index) {
    return player.legacy().atomToText(call.argument(index));
}

void setScaleMode(CorePlayer& player, DisplayList& list, const std::string& text) {
    const uint16_t mode = compareNoCase(text.c_str(), "noBorder") == 0   ? DisplayList::kNoBorder
                          : compareNoCase(text.c_str(), "exactFit") == 0 ? DisplayList::kExactFit
                          : compareNoCase(text.c_str(), "noScale") == 0  ? DisplayList::kNoScale
                                                                         : DisplayList::kShowAll;
    if ((list.stageFlags & kScaleModeBits) == mode) return;
    list.stageFlags = uint16_t((list.stageFlags & ~kScaleModeBits) | mode);
    player.updateViewSize(&list, 2);
}

void setAlignment(CorePlayer& player, DisplayList& list, const std::string& text) {
    uint16_t bits = 0;
    for (char c : text) {
        if (c >= 'a') c = char(c - 32);
        if (c == 'L')
            bits |= DisplayList::kAlignLeft;
        else if (c == 'T')
            bits |= DisplayList::kAlignTop;
        else if (c == 'R')
            bits |= DisplayList::kAlignRight;
        else if (c == 'B')
            bits |= DisplayList::kAlignBottom;
    }
    if ((list.stageFlags & kAlignBits) == bits) return;
    list.stageFlags = uint16_t((list.stageFlags & ~kAlignBits) | bits);
    player.updateViewSize(&list, 2);
}

std::string alignmentText(uint16_t flags) {
    std::string out;
    if (flags & DisplayList::kAlignLeft) out += 'L';
    if (flags & DisplayList::kAlignTop) out += 'T';
    if (flags & DisplayList::kAlignRight) out += 'R';
    if (flags & DisplayList::kAlignBottom) out += 'B';
    return out;
}

void setDisplayState(CorePlayer& player, View* view, const std::string& text) {
    if (!view) return;
    if (equalsNoCase(text.c_str(), "fullScreen")) {
        const CTGlobals* globals = player.globals();
        const bool disabled =
            globals && isFullScreenDisabledFor(globals->settings, player.legacy().currentSecurityContext());
        if (player.urlChecks().isFullScreenAllowed() && !disabled) view->setFullScreen(true, false);
    } else if (equalsNoCase(text.c_str(), "normal")) {
        view->setFullScreen(false, false);
    }
}

void setSourceRect(CorePlayer& player, View* view, LegacyNativeCall& call) {
    if (view && view->isFullScreen()) return;
    SRECT rect;
    if (!objectToRect(player.legacy(), call.argument(0), &rect) || rect.xmax < rect.xmin ||
        rect.ymax < rect.ymin)
        rect = SRECT::empty();
    player.stageInterface().setFullScreenSourceRect(rect.xmin, rect.xmax, rect.ymin, rect.ymax);
}

// The full-screen size by the view's mode: the window's device pixels over
// the content scale, rounded, portrait or landscape as the view's aspect
// asks. False for a mode the table does not know.
bool fullScreenSize(DisplayList& list, bool width, int32_t* out) {
    View* view = PlayerViews::viewOf(&list);
    if (!view) return false;
    SRECT bounds;
    view->getWindowBounds(bounds);
    if (bounds.xmin == kRectEmpty || bounds.xmax <= bounds.xmin) view->getViewBounds(bounds);
    const double w = bounds.xmax - bounds.xmin, h = bounds.ymax - bounds.ymin;
    const double k = list.pixelScale > 0 ? double(list.pixelScale) : 1.0;
    const auto a = int32_t(std::lround(h / k)), b = int32_t(std::lround(w / k));
    switch (view->fullScreenSizeMode()) {
    case 0:
        *out = width ? a : b;
        return true;
    case 1:
        *out = width ? std::max(a, b) : std::min(a, b);
        return true;
    case 2:
        *out = width ? std::min(a, b) : std::max(a, b);
        return true;
    default:
        return false;
    }
}

void legacyStageNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* core = stageCoreOf(call);
    if (!core) return;
    CorePlayer& player = *core;
    DisplayList* list = callList(player, call);
    if (!list) return;
    const uintptr_t index = call.nativeData;
    switch (index) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 10:
    case 12:
    case 101:
    case 103:
    case 105:
    case 107:
        if (!mayChangeStage(player)) return;
        break;
    default:
        break;
    }
    View* view = PlayerViews::viewOf(list);
    const bool hasArgument = call.argumentCount > 0;
    switch (index) {
    case 1: {
        static const char* const kModes[] = {"showAll", "noBorder", "exactFit", "noScale"};
        const uint16_t mode = list->stageFlags & kScaleModeBits;
        makeStringAtom(&call.result, &base, mode < 4 ? kModes[mode] : "", base.rootContentVersion());
        return;
    }
    case 2:
        if (hasArgument) setScaleMode(player, *list, argumentText(player, call, 0));
        return;
    case 3:
        makeStringAtom(&call.result, &base, alignmentText(list->stageFlags).c_str(),
                       base.rootContentVersion());
        return;
    case 4:
        if (hasArgument) setAlignment(player, *list, argumentText(player, call, 0));
        return;
    case 5:
    case 7:
        makeNumberAtom(&call.result, index == 5 ? list->stageWidth : list->stageHeight, &base);
        return;
    case 9:
        ScriptAtom::setBool(&call.result, player.stageInterface().legacyShowMenu());
        return;
    case 10:
        if (hasArgument) {
            const bool on = player.legacy().atomToBoolean(call.argument(0));
            if (on == player.stageInterface().legacyShowMenu()) return;
            player.stageInterface().setLegacyShowMenu(on);
            player.sendContentCommand("ZSCommand:showmenu", on ? "true" : "false");
        }
        return;
    case 11:
        if (view)
            makeStringAtom(&call.result, &base, view->isFullScreen() ? "fullScreen" : "normal",
                           base.rootContentVersion());
        return;
    case 12:
        if (hasArgument) setDisplayState(player, view, argumentText(player, call, 0));
        return;
    case 100: {
        const SRECT& rect = player.stageInterface().fullScreenSourceRect();
        if (rect.xmin == kRectEmpty) {
            ScriptAtom::setNull(&call.result);
            return;
        }
        RCScriptAtom made(ScriptAtom::newObject(&base));
        ScriptObject* object = made.get().asObject();
        if (!object) return;
        object->setNumberVariable("xMin", rect.xmin);
        object->setNumberVariable("xMax", rect.xmax);
        object->setNumberVariable("yMin", rect.ymin);
        object->setNumberVariable("yMax", rect.ymax);
        base.setClassPrototype(object, "Object", false);
        ScriptAtom::assignCounted(&call.result, made.get());
        return;
    }
    case 101:
        if (hasArgument) setSourceRect(player, view, call);
        return;
    case 102:
    case 104: {
        int32_t size = 0;
        if (fullScreenSize(*list, index == 102, &size)) makeNumberAtom(&call.result, size, &base);
        return;
    }
    case 106:
        // No surface kind of this system answers its query with anything
        // but 0.
        ScriptAtom::setBool(&call.result, false);
        return;
    default:
        return;
    }
}

void legacyImeNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = stageCoreOf(call);
    if (!player) return;
    View* view = PlayerViews::viewOf(player->stageDisplayList());
    const ScriptAtom first = call.argument(0).unboxed();
    switch (call.nativeData) {
    case 0:
        ScriptAtom::setBool(&call.result, view && view->getImeEnabled());
        return;
    case 1: {
        // Only a boolean itself: 1 or "true" change nothing.
        bool done = false;
        if (view && call.argumentCount >= 1 && first.kind() == ScriptAtom::kBoolean) {
            view->setImeEnabled(first.booleanValue());
            done = true;
        }
        ScriptAtom::setBool(&call.result, done);
        return;
    }
    case 2:
        makeStringAtom(&call.result, &base, view ? view->getImeConversionMode().c_str() : "UNKNOWN",
                       base.rootContentVersion());
        return;
    case 3: {
        bool done = false;
        if (view && call.argumentCount >= 1 && first.asString()) {
            view->setImeConversionMode(player->legacy().atomToText(first));
            done = true;
        }
        ScriptAtom::setBool(&call.result, done);
        return;
    }
    case 4: {
        bool done = false;
        if (view && call.argumentCount >= 1 && first.asString() && player->displayHost().focusedTextField()) {
            const std::string text = player->legacy().atomToText(first);
            done = view->setImeCompositionString(stageUtf16Of(text)) != 0;
        }
        ScriptAtom::setBool(&call.result, done);
        return;
    }
    case 5:
        ScriptAtom::setBool(&call.result, view && view->doImeConversion() != 0);
        return;
    default:
        return;
    }
}

void legacyViewQueryNatives(LegacyPlayer&, LegacyNativeCall& call) {
    if (call.nativeData != 0 || !call.caller) return;
    View* view = PlayerViews::viewOf(call.caller->displayList());
    if (view && view->client()) ScriptAtom::setBool(&call.result, false);
}

void legacyRedrawRegionNatives(LegacyPlayer&, LegacyNativeCall& call) {
    CorePlayer* player = stageCoreOf(call);
    if (!player || call.nativeData != 1 || call.argumentCount < 1) return;
    const CTGlobals* globals = player->globals();
    if (!globals || !globals->debuggerMode) return;
    player->views().showRedrawRegionsChanged(player->legacy().atomToBoolean(call.argument(0)));
    const uint32_t colour = call.argumentCount >= 2
                                ? uint32_t(player->legacy().atomToInt32(call.argument(1))) | 0xFF000000u
                                : 0xFFFF0000u;
    player->views().setRedrawRegionColor(colour);
}

} // namespace

bool legacyStageNativesRegistered() {
    return registerLegacyNativeHandler(kStageClass, legacyStageNatives) &&
           registerLegacyNativeHandler(kImeClass, legacyImeNatives) &&
           registerLegacyNativeHandler(kViewQueryClass, legacyViewQueryNatives) &&
           registerLegacyNativeHandler(kRedrawRegionClass, legacyRedrawRegionNatives);
}

} // namespace player
