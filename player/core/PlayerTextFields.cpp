#include "player/core/PlayerTextFields.h"

#include "player/core/CorePlayer.h"

namespace player {

bool PlayerTextFields::fieldsUseFloatMatrices() const {
    return player_.fieldsUseFloatMatrices();
}

int32_t PlayerTextFields::fieldsRootContentVersion() const {
    return player_.fieldsRootContentVersion();
}

void PlayerTextFields::markContentDamaged() {
    player_.markContentDamaged();
}

bool PlayerTextFields::isFieldLeadByte(uint8_t byte) {
    return player_.isFieldLeadByte(byte);
}

bool PlayerTextFields::fieldsSystemCodePageDoubleByte() {
    return player_.fieldsSystemCodePageDoubleByte();
}

richtext::DeviceFontHost* PlayerTextFields::deviceFontHost() {
    return player_.deviceFontHost();
}

void PlayerTextFields::fieldScrolled(SObject* node, bool legacy) {
    player_.fieldScrolled(node, legacy);
}

void PlayerTextFields::fieldSpan(const char* name, bool begin) {
    player_.fieldSpan(name, begin);
}

bool PlayerTextFields::fieldHasScriptObject(SObject* node) const {
    return player_.fieldHasScriptObject(node);
}

bool PlayerTextFields::fieldTextInput(SObject* node, const std::string& text) {
    return player_.fieldTextInput(node, text);
}

void PlayerTextFields::fieldChanged(SObject* node) {
    player_.fieldChanged(node);
}

void PlayerTextFields::fieldChangedLegacy(SObject* node) {
    player_.fieldChangedLegacy(node);
}

bool PlayerTextFields::fieldsLegacyCode(ScriptPlayer* movie) const {
    return player_.fieldsLegacyCode(movie);
}

bool PlayerTextFields::fieldsAllowLargeSizes(int32_t version) const {
    return player_.fieldsAllowLargeSizes(version);
}

bool PlayerTextFields::fieldIsFocused(SObject* node) const {
    return player_.fieldIsFocused(node);
}

void PlayerTextFields::fieldSelectionChanged(SObject* node, int32_t flag) {
    player_.fieldSelectionChanged(node, flag);
}

void PlayerTextFields::fieldFocusChanged(SObject* node, bool focused) {
    player_.fieldFocusChanged(node, focused);
}

int32_t PlayerTextFields::fieldsApiLevel() const {
    return player_.fieldsApiLevel();
}

bool PlayerTextFields::fieldNeedsGlobalBounds(SObject* node) {
    return player_.fieldNeedsGlobalBounds(node);
}

bool PlayerTextFields::fieldGlobalBounds(SObject* node, SRECT& out) {
    return player_.fieldGlobalBounds(node, out);
}

void PlayerTextFields::fieldGlobalBoundsChanged(SObject* node, const SRECT& bounds) {
    player_.fieldGlobalBoundsChanged(node, bounds);
}

double PlayerTextFields::fieldsTimeMs() {
    return player_.fieldsTimeMs();
}

bool PlayerTextFields::fieldHasViewClient(SObject* node) const {
    return player_.fieldHasViewClient(node);
}

bool PlayerTextFields::fieldPointerSelectsByDrag(SObject* node) const {
    return player_.fieldPointerSelectsByDrag(node);
}

bool PlayerTextFields::fieldHandlesRelease(SObject* node) const {
    return player_.fieldHandlesRelease(node);
}

void PlayerTextFields::fieldLink(SObject* node, const std::string& text) {
    player_.fieldLink(node, text);
}

void PlayerTextFields::fieldNavigate(SObject* node, const std::string& url, const std::string& target) {
    player_.fieldNavigate(node, url, target);
}

void PlayerTextFields::fieldInteractionModeChanged(SObject* node) {
    player_.fieldInteractionModeChanged(node);
}

SObject* PlayerTextFields::fieldImageFromClass(SObject* node, const std::string& className,
                                               const std::string& id, int32_t width, int32_t height) {
    return player_.fieldImageFromClass(node, className, id, width, height);
}

SObject* PlayerTextFields::fieldImageMask(SObject* node, int32_t width, int32_t height) {
    return player_.fieldImageMask(node, width, height);
}

bool PlayerTextFields::fieldHearsScroll(SObject* node) {
    return player_.fieldHearsScroll(node);
}

bool PlayerTextFields::fieldMaskPassword(SObject* node, char16_t* units, int32_t count) {
    return player_.fieldMaskPassword(node, units, count);
}

SObject* PlayerTextFields::fieldImageFromURL(SObject* node, const std::string& url, const std::string& id,
                                             bool checkPolicyFile) {
    return player_.fieldImageFromURL(node, url, id, checkPolicyFile);
}

bool PlayerTextFields::fieldImageSize(SObject* image, double& width, double& height) {
    return player_.fieldImageSize(image, width, height);
}

void PlayerTextFields::fieldSetImageProperty(SObject* image, int32_t index, double value) {
    player_.fieldSetImageProperty(image, index, value);
}

void PlayerTextFields::fieldRemoveImage(SObject* image) {
    player_.fieldRemoveImage(image);
}

SObject* PlayerTextFields::fieldLegacyImage(SObject* node, const std::string& source, const std::string& id,
                                            bool isFile, bool checkPolicyFile) {
    return player_.fieldLegacyImage(node, source, id, isFile, checkPolicyFile);
}

bool PlayerTextFields::fieldsInsertMode() const {
    return player_.fieldsInsertMode();
}

void PlayerTextFields::toggleFieldsInsertMode() {
    player_.toggleFieldsInsertMode();
}

bool PlayerTextFields::resolveFieldVariable(SObject* node, const std::string& reference, std::string& path) {
    return player_.resolveFieldVariable(node, reference, path);
}

void PlayerTextFields::registerFieldVariable(const std::string& path, SObject* node) {
    player_.registerFieldVariable(path, node);
}

void PlayerTextFields::unregisterFieldVariable(const std::string& path, SObject* node) {
    player_.unregisterFieldVariable(path, node);
}

bool PlayerTextFields::readFieldVariable(SObject* node, const std::string& path, std::string& text) {
    return player_.readFieldVariable(node, path, text);
}

void PlayerTextFields::writeFieldVariable(SObject* node, const std::string& path, const std::string& text) {
    player_.writeFieldVariable(node, path, text);
}

} // namespace player
