// The platform's half of a StageText: a text control shown over the stage
// in the view port. Every platform gives its own; the callback is how the
// control reports focus, edits, keys and the soft keyboard back to script.
// Reports enter the player by the entry protocol (notify...).
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/geometry/SRECT.h"

namespace qvmplus {

class BitmapDataObject;
class ScriptObject;
class StageObject;
class String;
class QvmCore;
class Toplevel;

// A key as the control reports it.
struct StageTextKey {
    bool noCharacter = true;
    uint32_t character = 0;
    uint32_t keyCode = 0;
    uint32_t keyLocation = 0;
};

class PlatformStageText {
public:
    class Callback {
    public:
        virtual void onFocusChange(bool focusIn) = 0;
        virtual void onChange() = 0;
        virtual bool onSoftKeyboardActivating() = 0;
        virtual void onSoftKeyboardActivate(const player::SRECT& keyboard) = 0;
        virtual void onSoftKeyboardDeactivate(String* triggerType) = 0;
        virtual ScriptObject* proxyObject() = 0;
        virtual bool onKey(const StageTextKey& key, bool down) = 0;
        virtual void onComplete() = 0;
        // After the reports: the destructor and its deleting form.
        virtual ~Callback() = default;
    };

    PlatformStageText(QvmCore* core, Callback* callback) : core_(core), callback_(callback) {}
    virtual ~PlatformStageText() = default;

    virtual void destroy() { delete this; }
    virtual void setDisableInteraction(bool disable) = 0;
    // False when the control cannot draw into the bitmap (left unchanged).
    virtual bool drawViewPortToBitmapData(BitmapDataObject* bitmap) = 0;
    virtual void setText(String* text) = 0;
    virtual String* getText() = 0;
    virtual void setFontFamily(String* family) = 0;
    virtual String* getFontFamily() = 0;
    virtual void setFontSize(int32_t size) = 0;
    virtual int32_t getFontSize() = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual uint32_t getColor() = 0;
    virtual void setBold(bool on) = 0;
    virtual bool getBold() = 0;
    virtual void setItalic(bool on) = 0;
    virtual bool getItalic() = 0;
    virtual void setDisplayAsPassword(bool on) = 0;
    virtual bool getDisplayAsPassword() = 0;
    virtual void setMaxChars(int32_t count) = 0;
    virtual int32_t getMaxChars() = 0;
    virtual void setRestrict(String* pattern) = 0;
    virtual String* getRestrict() = 0;
    virtual void setReturnKeyLabel(int32_t code) = 0;
    virtual int32_t getReturnKeyLabel() = 0;
    virtual void setTextAlign(int32_t code) = 0;
    virtual int32_t getTextAlign() = 0;
    virtual void setSoftKeyboardType(int32_t code) = 0;
    virtual int32_t getSoftKeyboardType() = 0;
    virtual void setAutoCapitalize(int32_t code) = 0;
    virtual int32_t getAutoCapitalize() = 0;
    virtual void setLocale(String* locale) = 0;
    virtual String* getLocale() = 0;
    virtual void addToStage(StageObject* stage) = 0;
    virtual void removeFromStage(StageObject* stage) = 0;
    virtual bool getEditable() = 0;
    virtual void setEditable(bool on) = 0;
    virtual bool getAutoCorrect() = 0;
    virtual void setAutoCorrect(bool on) = 0;
    virtual bool getVisible() = 0;
    virtual void setVisible(bool on) = 0;
    // rect in stage pixels; stage null while off the stage.
    virtual void setViewPort(StageObject* stage, const player::SRECT& rect) = 0;
    virtual void assignFocus() = 0;
    virtual void endEditing() = 0;
    virtual void selectRange(int32_t from, int32_t to) = 0;
    virtual int32_t selectionAnchorIndex() = 0;
    virtual int32_t selectionActiveIndex() = 0;

    // ---- Reports of the control, each inside the player's entry protocol
    void notifyFocusChange(bool focusIn);
    void notifyChange();
    bool notifySoftKeyboardActivating();
    void notifySoftKeyboardActivate(const player::SRECT& keyboard);
    void notifySoftKeyboardDeactivate(bool userTriggered);
    // Enter, down then up; true when a listener prevented either.
    bool notifyReturnKey();
    void notifyComplete();

    QvmCore* core() const { return core_; }
    Callback* callback() const { return callback_; }

    // The control for a new StageText: the one the platform player makes
    // when it makes one, else a control that keeps its properties in memory,
    // edits nothing and draws nothing.
    using Factory = PlatformStageText* (*)(QvmCore* core, Toplevel* toplevel, Callback* callback,
                                           const uint8_t* multiline);
    static void setFactory(Factory factory);
    static PlatformStageText* create(QvmCore* core, Toplevel* toplevel, Callback* callback,
                                     const uint8_t* multiline);

private:
    QvmCore* core_;
    Callback* callback_;
};

} // namespace qvmplus
