// The text field behind a display node, as far as the focus change needs it
// (marked focused or not, style-locked, refusing the input method). The
// base answers "no field" for every node; the text fields answer for their
// own nodes.
#pragma once

namespace player {

class SObject;

class LegacyTextFocus {
public:
    virtual ~LegacyTextFocus() = default;

    virtual bool hasField(SObject* node) {
        (void)node;
        return false;
    }
    virtual void setFocused(SObject* node, bool on) {
        (void)node;
        (void)on;
    }
    virtual bool isStyleLocked(SObject* node) {
        (void)node;
        return false;
    }
    virtual bool refusesInputMethod(SObject* node) {
        (void)node;
        return false;
    }
    // The field's own focus-rectangle flag.
    virtual bool focusRect(SObject* node) {
        (void)node;
        return false;
    }
};

} // namespace player
