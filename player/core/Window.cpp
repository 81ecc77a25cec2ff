#include "player/core/Window.h"

#include "player/geometry/GeometryMath.h"

namespace player {

Window::Window(CorePlayer* owner, View* windowView, WindowCloseCallback callback)
    : player(owner), view(windowView), closeCallback(callback) {}

Window::~Window() {
    player = nullptr;
    closeCallback = nullptr;
    reserved = 0;
    firstFlag = secondFlag = false;
    view.clear();
    windowObject.clear();
    clearOptions();
}

// The edges are worked out in 64 bits: an edge pushed past the 32-bit range
// stops at its limit instead of wrapping round to the other side.

void Window::setX(int32_t x) {
    WindowBounds b = bounds();
    b.right = saturateToInt32(int64_t(b.right) + x - b.left);
    b.left = x;
    setBounds(b);
}

void Window::setY(int32_t y) {
    WindowBounds b = bounds();
    b.bottom = saturateToInt32(int64_t(b.bottom) + y - b.top);
    b.top = y;
    setBounds(b);
}

void Window::setWidth(int32_t width) {
    WindowBounds b = bounds();
    b.right = saturateToInt32(int64_t(b.left) + width);
    setBounds(b);
}

void Window::setHeight(int32_t height) {
    WindowBounds b = bounds();
    b.bottom = saturateToInt32(int64_t(b.top) + height);
    setBounds(b);
}

} // namespace player
