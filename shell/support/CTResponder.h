// The responder chain through which any view asks its view controller for
// orientation and full-screen state: every question goes to the next
// responder; at the end of the chain the getters answer 0 (orientation and
// pending orientation), NO, 3 (aspect ratio) and NO, and the setters do
// nothing. The standalone view controller answers them for its views.
#pragma once

namespace ctshell {

class CTResponder {
public:
    virtual ~CTResponder() = default;
    virtual CTResponder* nextResponder() const { return nullptr; }

    // Orientation chaining.
    virtual int orientation() const { return next() ? next()->orientation() : 0; }
    virtual int pendingOrientation() const { return next() ? next()->pendingOrientation() : 0; }
    virtual void setOrientation(int orientation) {
        if (next()) next()->setOrientation(orientation);
    }
    virtual bool autoOrients() const { return next() ? next()->autoOrients() : false; }
    virtual void setAutoOrients(bool on) {
        if (next()) next()->setAutoOrients(on);
    }
    virtual int aspectRatio() const { return next() ? next()->aspectRatio() : 3; }
    virtual void setAspectRatio(int ratio) {
        if (next()) next()->setAspectRatio(ratio);
    }
    virtual bool isReorienting() const { return next() ? next()->isReorienting() : false; }

    // Full-screen chaining.
    virtual bool isFullScreen() const { return next() ? next()->isFullScreen() : false; }
    virtual void setFullScreen(bool on) {
        if (next()) next()->setFullScreen(on);
    }

private:
    CTResponder* next() const { return nextResponder(); }
};

} // namespace ctshell
