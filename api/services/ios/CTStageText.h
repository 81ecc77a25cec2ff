// The device's stage text: the platform control of a StageText over the
// framework's text field or text view (its controller), with the
// properties the control does not hold kept in the cache. The view port
// goes through the stage's view matrix into the stage view's points; the
// font follows the family, style and size through the device's font
// tables and the stage's vertical scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/services/PlatformStageText.h"
#include "api/services/ios/StageTextCache.h"
#include "player/geometry/SRECT.h"

namespace hostuikit {
class Font;
}

namespace qvmplus {

class CTStageTextCntlr;
class CTStageTextHost;

// True when text holds one of the strings (case-sensitive); false for none.
bool containsAnyStringInArray(std::string_view text, const std::vector<std::string_view>& strings);

// The font name and point size a stage text's font resolves to. names
// lists a family's font names (the device's by default).
struct StageTextFontChoice {
    std::string name;
    int32_t pointSize = 0;
};
StageTextFontChoice
resolveStageTextFont(const StageTextCache& cache, double screenScale, double fontScale,
                     const std::function<std::vector<std::string>(const std::string&)>& names = {});

class CTStageText final : public PlatformStageText {
public:
    CTStageText(QvmCore* core, Toplevel* toplevel, Callback* callback, const uint8_t* multiline,
                CTStageTextHost* host);
    ~CTStageText() override;

    // Makes every StageText's control a device one over host (null: the
    // headless control again).
    static void install(CTStageTextHost* host);

    CTStageTextCntlr& controller() { return *controller_; }
    const StageTextCache& cache() const { return cache_; }
    CTStageTextHost* host() const { return host_; }
    double fontScale() const { return fontScale_; }
    const player::SRECT& viewPort() const { return viewPort_; }
    // The compatibility level of the running code.
    int compatibilityLevel() const;

    void setDisableInteraction(bool disable) override;
    bool drawViewPortToBitmapData(BitmapDataObject* bitmap) override;
    void setText(String* text) override;
    String* getText() override;
    void setFontFamily(String* family) override;
    String* getFontFamily() override;
    void setFontSize(int32_t size) override;
    int32_t getFontSize() override { return cache_.fontSize; }
    void setColor(uint32_t argb) override;
    uint32_t getColor() override { return cache_.textColor; }
    void setBold(bool on) override;
    bool getBold() override { return cache_.flag(StageTextCache::kBold); }
    void setItalic(bool on) override;
    bool getItalic() override { return cache_.flag(StageTextCache::kItalic); }
    void setDisplayAsPassword(bool on) override;
    bool getDisplayAsPassword() override;
    void setMaxChars(int32_t count) override { cache_.maxChars = count; }
    int32_t getMaxChars() override { return cache_.maxChars; }
    void setRestrict(String* pattern) override;
    String* getRestrict() override;
    void setReturnKeyLabel(int32_t code) override;
    int32_t getReturnKeyLabel() override { return cache_.returnKeyLabel; }
    void setTextAlign(int32_t code) override;
    int32_t getTextAlign() override { return cache_.textAlign; }
    void setSoftKeyboardType(int32_t code) override;
    int32_t getSoftKeyboardType() override { return cache_.softKeyboardType; }
    void setAutoCapitalize(int32_t code) override;
    int32_t getAutoCapitalize() override { return cache_.autoCapitalize; }
    void setLocale(String* locale) override;
    String* getLocale() override;
    void addToStage(StageObject* stage) override;
    void removeFromStage(StageObject* stage) override;
    bool getEditable() override;
    void setEditable(bool on) override;
    bool getAutoCorrect() override { return cache_.flag(StageTextCache::kAutoCorrect); }
    void setAutoCorrect(bool on) override;
    bool getVisible() override { return cache_.flag(StageTextCache::kVisible); }
    void setVisible(bool on) override;
    void setViewPort(StageObject* stage, const player::SRECT& rect) override;
    void assignFocus() override;
    void endEditing() override;
    void selectRange(int32_t from, int32_t to) override;
    int32_t selectionAnchorIndex() override;
    int32_t selectionActiveIndex() override;

    // Background, border and their colours (the script side has no
    // setters for them yet; the cache keeps them).
    void setBackground(bool on);
    void setBackgroundColor(uint32_t argb);
    void setBorder(bool on);
    void setBorderColor(uint32_t argb);

    void applyFont();

private:
    String* string(const std::string& utf8);

    std::unique_ptr<CTStageTextCntlr> controller_;
    std::string restrictString_;
    bool hasRestrict_ = false;
    player::SRECT viewPort_;
    StageTextCache cache_;
    double fontScale_ = 1.0;
    Toplevel* toplevel_;
    CTStageTextHost* host_;
    StageObject* stage_ = nullptr;
};

} // namespace qvmplus
