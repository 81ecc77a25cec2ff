#include "api/services/ios/CTStageText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/services/ios/CTStageTextCntlr.h"
#include "api/services/ios/CTStageTextHost.h"
#include "api/services/ios/NativeViewBitmap.h"
#include "api/services/ios/RestrictMap.h"
#include "host/coregraphics/BitmapContext.h"
#include "host/uikit/Font.h"
#include "host/uikit/TextInput.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/text/device/DeviceFontSet.h"
#include "player/text/device/PlatformEDevice.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

namespace {

CTStageTextHost* gHost = nullptr;

PlatformStageText* makeDeviceStageText(QvmCore* core, Toplevel* toplevel,
                                       PlatformStageText::Callback* callback, const uint8_t* multiline) {
    return gHost ? new CTStageText(core, toplevel, callback, multiline, gHost) : nullptr;
}

std::string utf8(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

std::u16string utf16(String* s) {
    std::u16string out;
    if (!s) return out;
    out.reserve(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); ++i) out += s->codeUnitAt(i);
    return out;
}

hostuikit::Color colorOf(uint32_t argb) {
    return {double((argb >> 16) & 0xFF) / 255, double((argb >> 8) & 0xFF) / 255, double(argb & 0xFF) / 255,
            double(argb >> 24) / 255};
}

// Script codes to the framework's values.
int keyboardTypeOf(int32_t code) {
    static const int types[] = {0, 2, 3, 4, 6, 7};
    return code >= 0 && code < 6 ? types[code] : 0;
}
int returnKeyTypeOf(int32_t code) {
    static const int types[] = {0, 9, 1, 4, 6};
    return code >= 0 && code < 5 ? types[code] : 0;
}
int alignmentOf(int32_t code) {
    if (code == 1 || code == 5) return hostuikit::TextInput::kAlignRight;
    if (code == 2) return hostuikit::TextInput::kAlignCenter;
    return hostuikit::TextInput::kAlignLeft;
}

} // namespace

bool containsAnyStringInArray(std::string_view text, const std::vector<std::string_view>& strings) {
    for (std::string_view s : strings)
        if (text.find(s) != std::string_view::npos) return true;
    return false;
}

StageTextFontChoice
resolveStageTextFont(const StageTextCache& cache, double screenScale, double fontScale,
                     const std::function<std::vector<std::string>(const std::string&)>& names) {
    StageTextFontChoice choice;
    std::string family = cache.hasFontFamily ? cache.fontFamily : std::string();
    if (family.empty()) family = hostuikit::Font::kSystemFamily;
    family = player::richtext::mapDeviceFontName(family);
    const bool bold = cache.flag(StageTextCache::kBold), italic = cache.flag(StageTextCache::kItalic);
    const int style = (bold ? 1 : 0) | (italic ? 2 : 0);
    const char* face = player::richtext::mapFamilyToPostScriptName(family, bold, italic);
    choice.name = face ? face : family;
    if (style != 0 && choice.name == family) {
        const std::vector<std::string> listed =
            names ? names(family) : hostuikit::Font::fontNamesForFamilyName(family);
        for (const std::string& name : listed) {
            const int own = (containsAnyStringInArray(name, {"Bold", "Wide", "Medium", "Black"}) ? 1 : 0) |
                            (containsAnyStringInArray(name, {"Italic", "Oblique"}) ? 2 : 0);
            if (own == style) {
                choice.name = name;
                break;
            }
        }
    }
    const double scale = screenScale > 0 ? screenScale : 1;
    const int32_t points = int32_t(float(cache.fontSize) / float(scale));
    choice.pointSize = int32_t(double(points) * fontScale + 0.5);
    return choice;
}

void CTStageText::install(CTStageTextHost* host) {
    gHost = host;
    PlatformStageText::setFactory(host ? makeDeviceStageText : nullptr);
    // The text controls draw their text with the device fonts.
    if (host && !hostuikit::TextInput::hasTextPainter())
        hostuikit::TextInput::setTextPainter([](hostcg::BitmapContext& context, const hostuikit::Font& font,
                                                double scale, const std::u16string& text, double x, double y,
                                                uint32_t argb) {
            player::richtext::drawDeviceText(context, font.name(), float(font.pointSize() * scale), text,
                                             int32_t(std::lround(x)), int32_t(std::lround(y)), argb);
        });
}

CTStageText::CTStageText(QvmCore* core, Toplevel* toplevel, Callback* callback, const uint8_t* multiline,
                         CTStageTextHost* host)
    : PlatformStageText(core, callback), cache_(0), toplevel_(toplevel), host_(host) {
    cache_ = StageTextCache(compatibilityLevel());
    controller_ = std::make_unique<CTStageTextCntlr>(this, multiline && *multiline);
}

CTStageText::~CTStageText() = default;

int CTStageText::compatibilityLevel() const {
    auto* vm = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* owner = vm ? vm->player() : nullptr;
    player::ScriptPlayer* root = owner ? owner->rootPlayer() : nullptr;
    return root ? player::ScriptPlayer::compatibilityLevelFor(root->contentVersion()) : 13;
}

String* CTStageText::string(const std::string& text) {
    return core()->stringFromUTF8(text.data(), int32_t(text.size()));
}

void CTStageText::setDisableInteraction(bool disable) {
    controller_->setDisableInteraction(disable);
}

void CTStageText::setText(String* text) {
    controller_->setText(utf16(text));
}

String* CTStageText::getText() {
    const std::u16string text = controller_->text();
    return core()->stringFromUTF16(text.data(), int32_t(text.size()));
}

void CTStageText::setFontFamily(String* family) {
    cache_.hasFontFamily = family != nullptr;
    cache_.fontFamily = utf8(family);
    applyFont();
}

String* CTStageText::getFontFamily() {
    return cache_.hasFontFamily ? string(cache_.fontFamily) : nullptr;
}

void CTStageText::setFontSize(int32_t size) {
    cache_.fontSize = size;
    applyFont();
}

void CTStageText::setColor(uint32_t argb) {
    cache_.textColor = argb;
    applyFont();
}

void CTStageText::setBold(bool on) {
    cache_.setFlag(StageTextCache::kBold, on);
    applyFont();
}

void CTStageText::setItalic(bool on) {
    cache_.setFlag(StageTextCache::kItalic, on);
    applyFont();
}

void CTStageText::setDisplayAsPassword(bool on) {
    controller_->setDisplayAsPassword(on);
}

bool CTStageText::getDisplayAsPassword() {
    return controller_->displayAsPassword();
}

void CTStageText::setBackground(bool on) {
    cache_.setFlag(StageTextCache::kBackground, on);
    if (on)
        setBackgroundColor(cache_.backgroundColor);
    else
        controller_->setBackgroundColor({0, 0, 0, 0});
}

void CTStageText::setBackgroundColor(uint32_t argb) {
    cache_.backgroundColor = argb;
    if (cache_.flag(StageTextCache::kBackground)) controller_->setBackgroundColor(colorOf(argb));
}

void CTStageText::setBorder(bool on) {
    cache_.setFlag(StageTextCache::kBorder, on);
    controller_->setBorder(on);
}

void CTStageText::setBorderColor(uint32_t argb) {
    cache_.borderColor = argb;
    controller_->setBorderColor(colorOf(argb));
}

void CTStageText::setRestrict(String* pattern) {
    hasRestrict_ = pattern != nullptr;
    restrictString_ = utf8(pattern);
    controller_->setRestrictMap(std::make_unique<RestrictMap>(utf16(pattern), hasRestrict_));
}

String* CTStageText::getRestrict() {
    return hasRestrict_ ? string(restrictString_) : nullptr;
}

void CTStageText::setReturnKeyLabel(int32_t code) {
    cache_.returnKeyLabel = code;
    controller_->setReturnKeyType(returnKeyTypeOf(code));
}

void CTStageText::setTextAlign(int32_t code) {
    cache_.textAlign = uint8_t(code);
    controller_->setTextAlignment(alignmentOf(code));
}

void CTStageText::setSoftKeyboardType(int32_t code) {
    cache_.softKeyboardType = code;
    controller_->setKeyboardType(keyboardTypeOf(code));
}

void CTStageText::setAutoCapitalize(int32_t code) {
    cache_.autoCapitalize = code;
    // none, words, sentences, all characters: the codes themselves.
    controller_->setAutocapitalizationType(code >= 0 && code <= 3 ? code : 0);
}

void CTStageText::setLocale(String* locale) {
    cache_.hasLocale = locale != nullptr;
    cache_.locale = utf8(locale);
}

String* CTStageText::getLocale() {
    return cache_.hasLocale ? string(cache_.locale) : nullptr;
}

void CTStageText::addToStage(StageObject* stage) {
    stage_ = stage;
    controller_->setStage(host_ ? host_->stageViewFor(stage) : nullptr);
    setViewPort(stage, viewPort_);
}

void CTStageText::removeFromStage(StageObject* stage) {
    if (stage && compatibilityLevel() > 4 && controller_->willDispatchSoftKeyboardDeactivateEvent())
        stage->setSoftKeyboardRectangle(0, 0, 0, 0);
    controller_->setStage(nullptr);
    stage_ = nullptr;
}

bool CTStageText::getEditable() {
    return controller_->editable();
}

void CTStageText::setEditable(bool on) {
    controller_->setEditable(on);
}

void CTStageText::setAutoCorrect(bool on) {
    cache_.setFlag(StageTextCache::kAutoCorrect, on);
    controller_->setAutoCorrect(on);
}

void CTStageText::setVisible(bool on) {
    cache_.setFlag(StageTextCache::kVisible, on);
    controller_->setVisible(on);
}

void CTStageText::setViewPort(StageObject* stage, const player::SRECT& rect) {
    if (rect.isEmpty()) return;
    viewPort_ = rect;
    if (!stage) return;
    player::DisplayList* list = stage->displayList();
    // The view matrix maps stage twips to twips of the view's pixels.
    player::SRECT twips{int32_t(int64_t(rect.xmin) * 20), int32_t(int64_t(rect.xmax) * 20),
                        int32_t(int64_t(rect.ymin) * 20), int32_t(int64_t(rect.ymax) * 20)};
    player::SRECT device = twips;
    if (list) list->viewMatrix(false).transformRect(twips, device);
    // In full screen over a source rectangle, the source fills the area
    // full-screen mode shows it in, whatever the stage's own matrix.
    hostcg::Rect area;
    auto* vm = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* owner = vm ? vm->player() : nullptr;
    if (owner && host_) {
        const player::SRECT& source = owner->stageInterface().fullScreenSourceRect();
        const bool hasSource =
            source.xmin != player::kRectEmpty && source.xmax > source.xmin && source.ymax > source.ymin;
        if (hasSource && host_->fullScreenArea(host_->stageViewFor(stage), area)) {
            const double sx = area.size.width / (double(source.xmax) - source.xmin);
            const double sy = area.size.height / (double(source.ymax) - source.ymin);
            auto across = [&](int32_t x) { return area.origin.x + (double(x) - source.xmin) * sx; };
            auto down = [&](int32_t y) { return area.origin.y + (double(y) - source.ymin) * sy; };
            auto twipsOf = [](double pixels) {
                return int32_t(std::clamp(pixels * 20, -2147483647.0, 2147483647.0));
            };
            device = {twipsOf(across(rect.xmin)), twipsOf(across(rect.xmax)), twipsOf(down(rect.ymin)),
                      twipsOf(down(rect.ymax))};
        }
    }
    const double scale = host_ ? host_->screenScale() : 1.0;
    const hostcg::Rect points{
        {device.xmin / 20.0 / scale, device.ymin / 20.0 / scale},
        {(device.xmax - device.xmin) / 20.0 / scale, (device.ymax - device.ymin) / 20.0 / scale}};
    controller_->updateViewPort(points);
    double sx = 1, sy = 1;
    if (list) list->effectiveDeviceScale(sx, sy);
    if (sy != fontScale_) {
        fontScale_ = sy;
        applyFont();
    }
    if (callback()) callback()->onComplete();
}

bool CTStageText::drawViewPortToBitmapData(BitmapDataObject* bitmap) {
    return drawIntoBitmapData(bitmap, [this](hostcg::BitmapContext& context) {
        const double scale = host_ ? host_->screenScale() : 1.0;
        const double s = fontScale_ != 0 ? scale / fontScale_ : scale;
        controller_->renderInContext(context, hostcg::AffineTransform::scale(s, s));
    });
}

void CTStageText::assignFocus() {
    controller_->beginEditing();
}

void CTStageText::endEditing() {
    controller_->endEditing();
}

void CTStageText::selectRange(int32_t from, int32_t to) {
    controller_->setSelectionFrom(from, to);
}

int32_t CTStageText::selectionAnchorIndex() {
    return controller_->selectionStartIndex();
}

int32_t CTStageText::selectionActiveIndex() {
    return controller_->selectionEndIndex();
}

void CTStageText::applyFont() {
    const double scale = host_ ? host_->screenScale() : 1.0;
    const StageTextFontChoice choice = resolveStageTextFont(cache_, scale, fontScale_);
    std::shared_ptr<hostuikit::Font> font;
    if (choice.pointSize > 0) {
        if (!choice.name.empty()) font = hostuikit::Font::fontWithName(choice.name, float(choice.pointSize));
        if (!font) font = hostuikit::Font::systemFontOfSize(float(choice.pointSize));
    }
    controller_->setFont(std::move(font));
    controller_->setTextColor(colorOf(cache_.textColor));
}

} // namespace qvmplus
