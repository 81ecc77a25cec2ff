// What text fields ask of the player that owns them, answered by the
// player's text-field side (PlayerTextFields.cpp, the longer answers in
// CoreTextFields.cpp), and what the player does to its fields: the focused
// ones each tick, the pointer over their links, editing state changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/core/PlayerPart.h"
#include "player/text/richedit/RichEditHost.h"

namespace player {

class DisplayList;
class ScriptThread;
struct SPOINT;
namespace richtext {
class RichEdit;
}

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

    // ---- What the player does to its text fields (CoreTextFields.cpp)

    // The type of node's field became input (editable) or dynamic: when the
    // node has the text focus of its display list and its view's platform
    // has a text-input controller in another editable state, the controller
    // takes the new one.
    void fieldEditableChanged(SObject* node, bool editable);
    // The drag auto-scroll of the focused text field of every display list
    // (once a tick).
    void autoScrollTextFields();
    // The focused field of every display list tells the view where it now
    // is on the stage (the soft-keyboard editor follows it).
    void updateFocusedInputRects();
    // The pointer at point (the view's pixels) over every visible text field
    // of list with a style sheet: the links under it show their hover or
    // active style.
    void applyMouseToTextFields(DisplayList* list, SPOINT point, bool buttonDown);
    // The full variable path of a name on a timeline: its target path, a
    // colon, the name (a root-relative path under "_level0").
    bool variablePathOf(ScriptThread* timeline, const std::string& name, std::string& path);
    // The list's focused text field, unless its text cannot be edited, is
    // to be scrolled into view: its stage bounds and its caret's rectangle
    // on the stage (the bounds' top-left corner without a caret) go to the
    // player's keepAboveSoftKeyboard. After every key a field or the focus
    // may take (ViewKeyInput.cpp).
    void revealFocusedText(DisplayList* list);

private:
    // One step of the focused text field of every display list.
    void forEachFocusedField(const std::function<void(richtext::RichEdit&)>& step);
    bool overwrite_ = false;
};

} // namespace player
