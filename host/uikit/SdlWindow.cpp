#include "host/uikit/SdlWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>

#include "host/foundation/HostClock.h"
#include "host/uikit/Application.h"
#include "host/uikit/Pasteboard.h"
#include "host/uikit/TextInput.h"
#include "host/uikit/View.h"

namespace hostuikit {

namespace {

// The key code a key of the window gives the player's keyboard events: the
// letters by their capitals, the digits and punctuation by themselves, the
// special keys by their codes; 0 for a key the player has no code for.
int playerKeyCode(SDL_Keycode sym) {
    if (sym >= 'a' && sym <= 'z') return int(sym) - 'a' + 'A';
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_DELETE:
        return 46;
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_HOME:
        return 36;
    case SDLK_END:
        return 35;
    case SDLK_PAGEUP:
        return 33;
    case SDLK_PAGEDOWN:
        return 34;
    case SDLK_INSERT:
        return 45;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    case SDLK_LGUI:
    case SDLK_RGUI:
        return 15;
    default:
        break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return 112 + int(sym - SDLK_F1);
    if (sym >= 0x20 && sym < 0x7F) return int(sym);
    return 0;
}

} // namespace

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    double scale = 1;
    int width = 0, height = 0; // points
};

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int width, int height, double scale,
                                           std::string* error, bool softwarePresenter) {
    return create(title, width, height, scale, false, error, softwarePresenter);
}

std::unique_ptr<SdlWindow> SdlWindow::openForGL(const std::string& title, int width, int height, double scale,
                                                std::string* error) {
    return create(title, width, height, scale, true, error);
}

void* SdlWindow::nativeWindow() const {
    return impl_->window;
}
int SdlWindow::pixelWidth() const {
    return int(impl_->width * impl_->scale + 0.5);
}
int SdlWindow::pixelHeight() const {
    return int(impl_->height * impl_->scale + 0.5);
}

void SdlWindow::shownPixelSize(int& width, int& height) const {
    width = pixelWidth();
    height = pixelHeight();
    int w = 0, h = 0;
    if (impl_->renderer)
        SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
    else
        SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    if (w > 0 && h > 0) width = w, height = h;
}

bool SdlWindow::displayReachable(std::string* error) {
    // Asked once a process: the video started on a display stays started
    // for the windows made on it (starting it again after a stop may fall
    // back on the offscreen driver under load).
    static const std::optional<std::string> failure = []() -> std::optional<std::string> {
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool offscreen = asked && std::string(asked) == "offscreen";
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!offscreen && !(x && *x) && !(wayland && *wayland)) return std::string("no display");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return std::string("SDL: ") + SDL_GetError();
        const char* driver = SDL_GetCurrentVideoDriver();
        const std::string name = driver ? driver : "";
        if (name == "x11" || name == "wayland" || (offscreen && name == "offscreen")) return std::nullopt;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return "the display named cannot be reached (SDL's video driver: " + (name.empty() ? "none" : name) +
               ")";
    }();
    if (failure && error) *error = *failure;
    return !failure;
}

std::unique_ptr<SdlWindow> SdlWindow::create(const std::string& title, int width, int height, double scale,
                                             bool gl, std::string* error, bool softwarePresenter) {
    if (!displayReachable(error)) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = std::string("SDL: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow);
    w->impl_ = std::make_unique<Impl>();
    Impl& s = *w->impl_;
    s.scale = scale;
    s.width = width;
    s.height = height;
    int pw = int(width * scale + 0.5), ph = int(height * scale + 0.5);
    // Made hidden and shown once its renderer is made: a renderer that
    // draws with GL makes the window again with GL, so a window shown at
    // once would appear, vanish and appear again.
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph,
                                SDL_WINDOW_HIDDEN | (gl ? SDL_WINDOW_OPENGL : 0));
    // Without GL of its own the window's framebuffer is plain memory too.
    if (softwarePresenter) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (s.window && !gl)
        s.renderer = SDL_CreateRenderer(
            s.window, -1, softwarePresenter ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_PRESENTVSYNC);
    if (!s.window || (!gl && !s.renderer)) {
        if (error) *error = std::string("SDL: ") + SDL_GetError();
        return nullptr; // the destructor releases what was made
    }
    SDL_ShowWindow(s.window);
    Pasteboard::setMirror({[](const std::string& text) { SDL_SetClipboardText(text.c_str()); },
                           []() -> std::optional<std::string> {
                               if (!SDL_HasClipboardText()) return std::nullopt;
                               char* text = SDL_GetClipboardText();
                               std::optional<std::string> out;
                               if (text && *text) out = std::string(text);
                               SDL_free(text);
                               return out;
                           }});
    return w;
}

SdlWindow::~SdlWindow() {
    if (!impl_) return;
    Pasteboard::setMirror({});
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlWindow::present(const uint32_t* pixels, int width, int height, size_t stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < size_t(width) * 4) return false;
    Impl& s = *impl_;
    if (!s.renderer) return false;
    if (!s.texture || s.textureWidth != width || s.textureHeight != height) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      width, height);
        if (!s.texture) return false;
        s.textureWidth = width;
        s.textureHeight = height;
    }
    if (SDL_UpdateTexture(s.texture, nullptr, pixels, int(stride)) != 0) return false;
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    ++presents_;
    return true;
}

void SdlWindow::pump(Application& app) {
    Impl& s = *impl_;
    double now = hostfoundation::HostClock::now();
    // The pointer in points: the window's own coordinates taken back over
    // the size the window has now, which the picture is stretched to.
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(s.window, &windowWidth, &windowHeight);
    const double perX = windowWidth > 0 ? double(s.width) / windowWidth : 1 / s.scale;
    const double perY = windowHeight > 0 ? double(s.height) / windowHeight : 1 / s.scale;
    auto pointer = [&](int x, int y) { return Point{x * perX, y * perY}; };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            app.terminate();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                app.simulateResignActive();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                app.simulateBecomeActive();
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                app.simulateEnterBackground();
                break;
            case SDL_WINDOWEVENT_RESTORED:
                app.simulateEnterForeground();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                app.terminate();
                break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                app.touches().down(0, pointer(e.button.x, e.button.y), now, Window::keyWindow());
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
                app.touches().move(0, pointer(e.motion.x, e.motion.y), now);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                app.touches().up(0, pointer(e.button.x, e.button.y), now);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers are numbered above the mouse's 0.
            int64_t finger = int64_t(e.tfinger.fingerId) + 1;
            Point at{e.tfinger.x * s.width, e.tfinger.y * s.height};
            if (e.type == SDL_FINGERDOWN)
                app.touches().down(finger, at, now, Window::keyWindow());
            else if (e.type == SDL_FINGERMOTION)
                app.touches().move(finger, at, now);
            else
                app.touches().up(finger, at, now);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyEvent key;
            const SDL_Keycode sym = e.key.keysym.sym;
            key.code = playerKeyCode(sym);
            key.down = e.type == SDL_KEYDOWN;
            if (sym >= 0x20 && sym < 0x7F) {
                const bool shifted = (e.key.keysym.mod & KMOD_SHIFT) != 0;
                const char c = char(sym);
                key.character = std::string(1, shifted && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
            }
            key.typedSeparately = TextInput::firstResponder() != nullptr;
            if (key.code != 0) app.sendKey(key);
            break;
        }
        case SDL_TEXTINPUT:
            // Typed text goes to the text control that edits.
            if (TextInput* responder = TextInput::firstResponder()) responder->insertTextUTF8(e.text.text);
            break;
        }
    }
}

} // namespace hostuikit
