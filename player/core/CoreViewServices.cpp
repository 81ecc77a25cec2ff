// What the player offers its views and display lists: the render mode and
// the descriptor's initial window settings, fitting the stage to the view
// and announcing resizes, the stage view rectangle, rendering every view,
// the render hold, the redraw-region outlines, the mouse, and the bitmap
// size limits.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "bytes/AsciiCase.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerConstants.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SettingsManager.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/Window.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/VantelString.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/telemetry/Telemetry.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

constexpr int32_t kResizeConstant = playerConstant("resize");
constexpr int32_t kMaxStageViewExtent = 2880;

// The texts of the children of the root's "initialWindow" element that
// the settings read; an element's text is its first text run.
struct InitialWindowTexts {
    bool hasRenderMode = false;
    std::string renderMode;
    bool hasDepthAndStencil = false;
    std::string depthAndStencil;
};

std::string trimmedXmlText(const char* text) {
    std::string s = text ? text : "";
    const char* white = " \t\r\n";
    const size_t first = s.find_first_not_of(white);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(white) - first + 1);
}

// The local part of an element name ("ns:name" gives "name").
std::string localElementName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

InitialWindowTexts readInitialWindowTexts(const std::string& xml) {
    InitialWindowTexts out;
    XmlTokenizer tokenizer;
    std::vector<char> copy(xml.begin(), xml.end());
    copy.push_back('\0');
    tokenizer.setInput(copy.data(), 10, 0, 1, 0);
    std::vector<std::string> open;
    XmlToken token;
    while (tokenizer.nextToken(&token) == kXmlOk) {
        if (token.type == kXmlElement && token.text) {
            if (token.text[0] == '/') {
                if (!open.empty()) open.pop_back();
            } else if (!token.emptyElement) {
                open.push_back(localElementName(token.text));
            }
        } else if ((token.type == kXmlText || token.type == kXmlCData) && open.size() == 3 &&
                   open[1] == "initialWindow") {
            if (open[2] == "renderMode" && !out.hasRenderMode) {
                out.hasRenderMode = true;
                out.renderMode = trimmedXmlText(token.text);
            } else if (open[2] == "depthAndStencil" && !out.hasDepthAndStencil) {
                out.hasDepthAndStencil = true;
                out.depthAndStencil = trimmedXmlText(token.text);
            }
        }
        token.clear();
    }
    return out;
}

// The quality shift: samples per pixel side as a power of two. Low quality
// draws one sample a pixel (nothing anti-aliased, bitmaps not smoothed);
// the other levels keep the player's factor of 2.
int32_t qualityShiftOf(int32_t level) {
    return level == 0 ? 0 : 1;
}

int32_t rectExtent(int32_t low, int32_t high) {
    if (low == kRectEmpty) return 0;
    return int32_t(std::clamp<int64_t>(int64_t(high) - low, 0, INT32_MAX));
}

} // namespace

View* PlayerViews::viewOf(const DisplayList* list) {
    return list ? dynamic_cast<View*>(list->view) : nullptr;
}

// ---- The render mode

uint32_t PlayerViews::renderModeIndex() {
    if (!windowSettingsRead_) readInitialWindowSettings();
    return renderMode_;
}

void PlayerViews::readInitialWindowSettings() {
    if (windowSettingsRead_) return;
    windowSettingsRead_ = 1;
    const std::string xml = platformViews_->applicationDescriptorText();
    if (xml.empty()) return;
    const InitialWindowTexts texts = readInitialWindowTexts(xml);
    if (!texts.hasRenderMode) return;
    static constexpr const char* kModes[] = {"auto", "cpu", "gpu", "direct"};
    for (uint32_t i = 0; i < 4; ++i)
        if (texts.renderMode == kModes[i]) setRenderMode(i);
    if (texts.renderMode != "direct") return;
    const std::string& d = texts.depthAndStencil;
    const bool requested = texts.hasDepthAndStencil && bytes::asciiStartsIgnoringCase(d.c_str(), "true");
    depthAndStencil_ = platformViews_->depthAndStencilQuery(requested) ? 1 : 0;
    depthAndStencilKnown_ = 1;
}

void PlayerViews::setRenderMode(uint32_t index) {
    if (index == renderMode_) return;
    renderMode_ = index;
    CoreListIterator lists;
    lists.init(&player_.displayLists_, true);
    while (DisplayList* list = lists.next()) {
        View* view = viewOf(list);
        if (!view || view->renderMode() == index) continue;
        view->setRenderMode(index);
        view->destroyDisplayContext();
    }
}

// ---- Fitting the stage to the view

namespace {

// The content rectangle (twips) a list's stage is fitted to: the size
// override unless the stage is not scaled, else the root content's frame.
SRECT contentRectOf(const CorePlayer& player, const DisplayList* list) {
    const bool noScale = (list->stageFlags & 0xF) == DisplayList::kNoScale;
    if (!list->stageRectOverride.isEmpty() && !noScale) return list->stageRectOverride;
    ScriptPlayer* root = const_cast<CorePlayer&>(player).rootPlayer();
    return root ? root->frameRect() : SRECT{};
}

// "resize" to the stage object's listeners, when it is an event dispatcher.
void dispatchStageResize(CorePlayer* player, DisplayList* list) {
    auto* core = dynamic_cast<PlayerQvmCore*>(player->vmCore());
    if (!core || !list->stageObject) return;
    auto* stage = qvmplus::EventDispatcherObject::ofNodeObject(list->stageObject);
    if (!stage) return;
    qvmplus::ClassClosure* cls = core->playerClass(stage->toplevel(), "vantel.events:Event");
    if (!cls) return;
    qvmplus::TryFrame frame(core);
    frame.setKind(qvmplus::TryFrame::kCatchAllToo);
    try {
        qvmplus::Atom argv[2] = {qvmplus::nullObjectAtom, core->constant(kResizeConstant)->atom()};
        auto* event = dynamic_cast<qvmplus::EventObject*>(
            qvmplus::QvmCore::atomToScriptObject(cls->construct(1, argv)));
        if (event) stage->dispatchEventFunction(event);
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
    }
}

// Every native-view host among the stage's own children places its view
// again.
void updateNativeViews(DisplayList* list) {
    SObject* stage = list->root();
    for (SObject* child = stage ? stage->firstChild : nullptr; child; child = child->nextSibling) {
        auto* host = qvmplus::EventDispatcherObject::ofNodeObject(child->getScriptObject());
        if (host && host->isNativeViewHost()) host->updateNativeView();
    }
}

// The list's stage object as an event dispatcher of a player core.
qvmplus::EventDispatcherObject* stageDispatcherOf(CorePlayer* player, DisplayList* list) {
    auto* core = dynamic_cast<PlayerQvmCore*>(player->vmCore());
    if (!core || !list || !list->stageObject) return nullptr;
    return qvmplus::EventDispatcherObject::ofNodeObject(list->stageObject);
}

} // namespace

void CorePlayer::dispatchFullScreenEvent(DisplayList* list, bool on, bool interactive) {
    qvmplus::EventDispatcherObject* stage = stageDispatcherOf(this, list);
    if (!stage) return;
    PlayerQvmCore* core = static_cast<PlayerQvmCore*>(vmCore());
    (void)qvmplus::dispatchTypedEvent(
        stage, qvmplus::FullScreenEventArgs{.type = core->internStaticLatin1("fullScreen"),
                                            .fullScreen = on,
                                            .interactive = interactive});
}

bool CorePlayer::dispatchStageOrientationEvent(DisplayList* list, const char* type, bool cancelable,
                                               const char* before, const char* after) {
    qvmplus::EventDispatcherObject* stage = stageDispatcherOf(this, list);
    if (!stage || !type) return false;
    PlayerQvmCore* core = static_cast<PlayerQvmCore*>(vmCore());
    auto name = [&](const char* text) {
        return qvmplus::EventStringArg(text ? core->internFromLatin1(text, int32_t(std::strlen(text)))
                                            : nullptr);
    };
    return qvmplus::dispatchTypedEvent(stage,
                                       qvmplus::StageOrientationEventArgs{.type = name(type),
                                                                          .cancelable = cancelable,
                                                                          .beforeOrientation = name(before),
                                                                          .afterOrientation = name(after)});
}

void CorePlayer::onResize(DisplayList* list) {
    if (!list) return;
    View* view = PlayerViews::viewOf(list);
    const bool noScale = (list->stageFlags & 0xF) == DisplayList::kNoScale;
    int32_t width = 0, height = 0;
    if (rootContentVersion() >= contentversion::kScaledStageSize && !noScale) {
        const SRECT content = contentRectOf(*this, list);
        width = rectExtent(content.xmin, content.xmax) / 20;
        height = rectExtent(content.ymin, content.ymax) / 20;
    } else if (view) {
        const float scale = list->pixelScale > 0 ? list->pixelScale : 1.0f;
        SRECT r{0, 0, 0, 0};
        if (view->isFullScreen() || scale == 1.0f)
            view->client()->getDisplayBounds(r);
        else
            view->getViewBounds(r);
        const double w = rectExtent(r.xmin, r.xmax) / double(scale);
        const double h = rectExtent(r.ymin, r.ymax) / double(scale);
        const bool exact = !views_.stageViewRect().isEmpty() && view->isFullScreen();
        width = int32_t(exact ? std::trunc(w) : std::nearbyint(w));
        height = int32_t(exact ? std::trunc(h) : std::nearbyint(h));
    }
    if (width == list->stageWidth && height == list->stageHeight && width != 0 && height != 0) {
        list->invalidateFocusRect(list->focusRectNode);
        return;
    }
    list->stageWidth = width;
    list->stageHeight = height;
    list->invalidateFocusRect(list->focusRectNode);
    if (loading().loads().resetting) return;
    dispatchStageResize(this, list);
    updateNativeViews(list);
    legacy_.broadcastToGlobal("Stage", legacy_.nameToAtom("onResize"), nullptr, 0, false, true, list);
}

void CorePlayer::updateViewSize(DisplayList* list, int32_t mode) {
    if (!list) return;
    onResize(list);
    // The list takes the player's quality, with or without a view.
    list->highQuality = quality_.highQuality();
    list->setNeedsCalc();
    View* view = PlayerViews::viewOf(list);
    if (!view) return;

    SRECT viewRect{0, 0, 0, 0};
    view->client()->getDisplayBounds(viewRect);
    SRECT content = contentRectOf(*this, list);
    uint16_t flags = list->stageFlags;
    const bool noScale = (flags & 0xF) == DisplayList::kNoScale;
    if ((list->stageRectOverride.isEmpty() || noScale) && view->isFullScreen() &&
        !views_.stageViewRect().isEmpty()) {
        // Full screen over a stage view rectangle: that rectangle is shown
        // unscaled from its origin.
        viewRect = SRECT{views_.stageViewRect().xmin / 20, views_.stageViewRect().xmax / 20,
                         views_.stageViewRect().ymin / 20, views_.stageViewRect().ymax / 20};
        flags = uint16_t((flags & ~0xF) | DisplayList::kNoScale | DisplayList::kViewOrigin);
    }
    // Without content there is nothing to fit yet.
    if (!content.isEmpty())
        list->updateStageMatrix(content, viewRect, qualityShiftOf(legacy().qualityLevel()), flags);
    list->invalidateStage();

    if (mode == 1)
        view->renderFrame();
    else if (mode == 2)
        view->requestRepaint();

    if (Telemetry* sink = tracing().telemetry(); sink && sink->isActive()) {
        const uint32_t size[2] = {uint32_t(rectExtent(viewRect.xmin, viewRect.xmax)),
                                  uint32_t(rectExtent(viewRect.ymin, viewRect.ymax))};
        sink->writeUIntVector(".player.view.resize", size, 2);
    }
}

void PlayerViews::setStageViewRect(const SRECT& rect) {
    SRECT limited = rect;
    if (!limited.isEmpty()) {
        limited.xmax = int32_t(std::min<int64_t>(limited.xmax, int64_t(limited.xmin) + kMaxStageViewExtent));
        limited.ymax = int32_t(std::min<int64_t>(limited.ymax, int64_t(limited.ymin) + kMaxStageViewExtent));
    }
    const bool changed = !(limited == stageViewRect_);
    stageViewRect_ = limited;
    View* view = viewOf(player_.stage_);
    if (!changed || !view || !view->isFullScreen()) return;
    player_.updateViewSize(player_.stage_, 2);
    view->updateDisplay(1);
}

// ---- Views and drawing

void PlayerViews::holdRendering(int32_t release) {
    if (release == 0)
        ++renderHold_;
    else if (renderHold_ > 0)
        --renderHold_;
}

void PlayerViews::showRedrawRegionsChanged(bool on) {
    player_.setShowRedrawRegions(on);
    if (on) return;
    CoreListIterator lists;
    lists.init(&player_.displayLists_, true);
    while (DisplayList* list = lists.next()) list->invalidateStage();
}

void PlayerViews::setRedrawRegionColor(uint32_t rgb) {
    CoreListIterator lists;
    lists.init(&player_.displayLists_, true);
    while (DisplayList* list = lists.next()) {
        list->outlineColor[0] = uint8_t(rgb);
        list->outlineColor[1] = uint8_t(rgb >> 8);
        list->outlineColor[2] = uint8_t(rgb >> 16);
    }
}

bool PlayerViews::showMouse(bool show) {
    const bool wasShown = mouseHidden_ == 0;
    if (!show && player_.mouseInput().captured) {
        pendingCursor_ = 1;
        return wasShown;
    }
    mouseHidden_ = show ? 0 : 1;
    View* view = player_.currentWindow_ ? player_.currentWindow_->view.get() : nullptr;
    if (!view) {
        platformViews_->setPlatformCursor(show ? 1 : 0);
    } else if (view->tracksCursor()) {
        platformViews_->setPlatformCursor(show ? view->lastCursorKind() : 0);
    }
    return wasShown;
}

// ---- The debugger's settings

namespace {

// The settings manager is read and written as if frames ran and no action
// list were busy; both come back afterwards.
class SettingsAccess {
public:
    SettingsAccess(CorePlayer& player, uint8_t& actionsBusy)
        : player_(player), busy_(actionsBusy), frames_(player.framesEnabled()), wasBusy_(actionsBusy) {
        player_.setFramesEnabled(true);
        busy_ = 0;
    }
    ~SettingsAccess() {
        player_.setFramesEnabled(frames_);
        busy_ = wasBusy_;
    }

private:
    CorePlayer& player_;
    uint8_t& busy_;
    const bool frames_;
    const uint8_t wasBusy_;
};

} // namespace

void PlayerSettings::loadDebuggerSettings(DebuggerSettings& settings) {
    if (!manager_) return;
    SettingsAccess access(player_, player_.legacy().actionsBusy_);
    settings.localhost = manager_->getBoolSetting("debuggerLocalhost");
    settings.machine = manager_->getStringSetting("debuggerMachine");
    settings.dontShow = manager_->getBoolSetting("debuggerDontShow");
    settings.listenForConnection = manager_->getBoolSetting("debuggerListenForConnection");
    settings.port = manager_->getIntSetting("debuggerPort");
}

void PlayerSettings::saveDebuggerSettings(const DebuggerSettings& settings) {
    if (!manager_) return;
    SettingsAccess access(player_, player_.legacy().actionsBusy_);
    manager_->setBoolSetting("debuggerLocalhost", settings.localhost);
    manager_->setValueSetting(
        "debuggerMachine",
        ScriptAtom::fromCString(settings.machine.c_str(), &player_.legacy(), player_.rootContentVersion()));
    manager_->setBoolSetting("debuggerDontShow", settings.dontShow);
    manager_->setBoolSetting("debuggerListenForConnection", settings.listenForConnection);
    manager_->setIntSetting("debuggerPort", settings.port);
}

// ---- The policy-file log

void PlayerScriptPolicy::logPolicyMessage(int32_t type, int32_t number, bool policyLog,
                                          const std::vector<std::string>& values) {
    static constexpr int32_t kPrefixes[4] = {57, 0, 58, 59};
    if (type < 0 || type > 3 || type == 1) return;
    const bool toTrace = player_.globals()->settings.errorReportingEnable && type != 0;
    if (!toTrace && !policyLog) return;
    // The texts are the platform's own; every directive finds a value.
    const char* v[4] = {"", "", "", ""};
    for (size_t i = 0; i < values.size() && i < 4; ++i) v[i] = values[i].c_str();
    const std::string format = player_.localizedText(number);
    VantelString text;
    text.appendFormat("%s", player_.localizedText(kPrefixes[type]).c_str());
    text.appendFormat(format.c_str(), v[0], v[1], v[2], v[3]);
    text.appendFormat("%s", "\n");
    if (toTrace) player_.traceOutput(text.c_str());
    if (policyLog && player_.fileManager())
        writeLogText(player_.fileManager(), kPolicyFileLogName, text.c_str(), 0);
}

void PlayerScriptPolicy::writePolicyLogLine(int32_t type, const std::string& line) {
    if (!player_.globals()) return;
    if (player_.globals()->settings.errorReportingEnable && type != 0) player_.traceOutput(line.c_str());
    if (player_.globals()->settings.policyFileLog && player_.fileManager())
        writeLogText(player_.fileManager(), kPolicyFileLogName, line.c_str(), 0);
}

// ---- Bitmap sizes

bool PlayerSettings::bitmapSizeAllowed(int32_t width, int32_t height) const {
    if (width < 0 || height < 0) return false;
    const int32_t version = player_.rootContentVersion();
    // The byte count is worked out in 64 bits, so that the test itself
    // cannot overflow.
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    if (version >= contentversion::kUnlimitedBitmaps)
        return width < 107374183 && height < 107374183 && bytes < (int64_t(1) << 31);
    if (version < contentversion::kLargeBitmaps) return width <= 2880 && height <= 2880;
    return width < 8192 && height < 8192 && bytes < 0x4000000;
}

int32_t PlayerSettings::maxBitmapDimension() const {
    const int32_t version = player_.rootContentVersion();
    if (version >= contentversion::kUnlimitedBitmaps) return 107374182;
    if (version < contentversion::kLargeBitmaps) return 2880;
    return 8192;
}

} // namespace player
