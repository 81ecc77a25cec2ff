// What text fields ask of the player that owns them, answered by the
// player's text-field side (PlayerTextFields.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "player/core/PlayerPart.h"
#include "player/text/richedit/RichEditHost.h"

namespace player {

class PlayerTextFields final : public PlayerPart, public richtext::RichEditHost {
public:
    using PlayerPart::PlayerPart;

    bool fieldsUseFloatMatrices() const override;
    int32_t fieldsRootContentVersion() const override;
    void markContentDamaged() override;
    bool isFieldLeadByte(uint8_t byte) override;
    bool fieldsSystemCodePageDoubleByte() override;
    richtext::DeviceFontHost* deviceFontHost() override;
    void fieldScrolled(SObject* node, bool legacy) override;
    void fieldSpan(const char* name, bool begin) override;
    bool fieldHasScriptObject(SObject* node) const override;
    bool fieldTextInput(SObject* node, const std::string& text) override;
    void fieldChanged(SObject* node) override;
    void fieldChangedLegacy(SObject* node) override;
    bool fieldsLegacyCode(ScriptPlayer* movie) const override;
    bool fieldsAllowLargeSizes(int32_t version) const override;
    bool fieldIsFocused(SObject* node) const override;
    void fieldSelectionChanged(SObject* node, int32_t flag) override;
    void fieldFocusChanged(SObject* node, bool focused) override;
    int32_t fieldsApiLevel() const override;
    bool fieldNeedsGlobalBounds(SObject* node) override;
    bool fieldGlobalBounds(SObject* node, SRECT& out) override;
    void fieldGlobalBoundsChanged(SObject* node, const SRECT& bounds) override;
    double fieldsTimeMs() override;
    bool fieldHasViewClient(SObject* node) const override;
    bool fieldPointerSelectsByDrag(SObject* node) const override;
    bool fieldHandlesRelease(SObject* node) const override;
    void fieldLink(SObject* node, const std::string& text) override;
    void fieldNavigate(SObject* node, const std::string& url, const std::string& target) override;
    void fieldInteractionModeChanged(SObject* node) override;
    SObject* fieldImageFromClass(SObject* node, const std::string& className, const std::string& id,
                                 int32_t width, int32_t height) override;
    SObject* fieldImageMask(SObject* node, int32_t width, int32_t height) override;
    bool fieldHearsScroll(SObject* node) override;
    bool fieldMaskPassword(SObject* node, char16_t* units, int32_t count) override;
    SObject* fieldImageFromURL(SObject* node, const std::string& url, const std::string& id,
                               bool checkPolicyFile) override;
    bool fieldImageSize(SObject* image, double& width, double& height) override;
    void fieldSetImageProperty(SObject* image, int32_t index, double value) override;
    void fieldRemoveImage(SObject* image) override;
    SObject* fieldLegacyImage(SObject* node, const std::string& source, const std::string& id, bool isFile,
                              bool checkPolicyFile) override;
    // Typing inserts until the insert key turns overwriting on.
    bool fieldsInsertMode() const override { return !overwrite_; }
    void toggleFieldsInsertMode() override { overwrite_ = !overwrite_; }
    bool resolveFieldVariable(SObject* node, const std::string& reference, std::string& path) override;
    void registerFieldVariable(const std::string& path, SObject* node) override;
    void unregisterFieldVariable(const std::string& path, SObject* node) override;
    bool readFieldVariable(SObject* node, const std::string& path, std::string& text) override;
    void writeFieldVariable(SObject* node, const std::string& path, const std::string& text) override;

private:
    bool overwrite_ = false;
};

} // namespace player
