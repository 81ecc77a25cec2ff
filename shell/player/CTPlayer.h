// The shell's player: the player core completed for this device. It holds
// what the shell needs beside the core (the timer glue, the host view, the
// rendering engine, the font cache, the activation flags), answers the
// core's virtual operations with the device's answers, and is the host of
// the timer glue, of the main-thread message service and of the content
// commands.
//
// Every call from the shell into the player goes through the core's entry
// protocol (enterPlayer). A player that closes during such a call (the core
// calls destroy) is deleted once the outermost call has returned, never
// under the caller's feet; a close outside any call deletes it at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/services/PlatformWebView.h"
#include "player/core/CorePlayer.h"
#include "player/core/RootContentSandbox.h"
#include "player/foundation/NetworkDetector.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "shell/player/CTContentCommands.h"
#include "shell/player/CTFontCache.h"
#include "shell/player/CTPlayerAnswers.h"
#include "shell/player/ServiceASyncOnMainThread.h"
#include "shell/player/TimerGlueHost.h"

namespace hostuikit {
class AlertView;
class GLContext;
class PresentationSurface;
} // namespace hostuikit

namespace hostgl {
class DrawableLayer;
class GlContext;
} // namespace hostgl

namespace player {
class CocoaURLStreamFactory;
class ContentTimelines;
class PlayerSoundHost;
class MenuItemDelegate;
class PlatformMenu;
class PlatformMenuItem;
} // namespace player

namespace ctshell {

class _CTPlayerTimerGlue;
class CTComponentFactory;
class PlayerInstanceManager;
class ShellDelegate;

// What the GPU code makes its render target from.
struct DisplaySurfaceDescription {
    int32_t reserved = 0;
    HostView* hostView = nullptr;
    int32_t width = 0, height = 0;
    int32_t hasSurface = 0;
    int32_t fullScreen = 0;
    int32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int32_t depthAndStencil = 0;
    int32_t retained = 0;
    // Set only in GPU render mode.
    int32_t gpuFlags[3] = {0, 0, 0};
};

// What describeDisplaySurface asks of the view client of the root display
// list's view (the display contexts bring the real one).
class DisplayViewClient {
public:
    virtual ~DisplayViewClient() = default;
    virtual bool isFullScreen() const = 0;
};

class CTPlayer : public player::CorePlayer,
                 public TimerGlueHost,
                 public AsyncServiceHost,
                 public ContentCommandTarget,
                 public player::EAGLPlatformPlayer,
                 public player::FileDialogHost,
                 public player::CapabilitiesHost,
                 public player::Context3DHost,
                 public player::PlatformViewHost,
                 public player::PlatformDeviceHost,
                 public player::DebuggerHost {
public:
    // The rendering engines: software, GPU, direct.
    static constexpr int32_t kEngineSoftware = 1;
    static constexpr int32_t kEngineGPU = 3;
    static constexpr int32_t kEngineDirect = 4;
    // The core's render modes this player sets.
    static constexpr int32_t kRenderModeGPU = 2;

    CTPlayer(player::CTGlobals* globals, HXgc::GC* gc);
    // The configured engine instead of the configuration's (tests).
    CTPlayer(player::CTGlobals* globals, HXgc::GC* gc, int32_t renderingEngineType);
    ~CTPlayer() override;

    // ---- Entering the player

    // The glue's entries, by the core's protocol.
    bool enterPlayer(Work work) override;
    // A close during a call is carried out once the outermost call is over.
    void destroy() override;
    // Stops the timers and, inside the protocol, the content, then tears the
    // core down. Nothing of the teardown runs when the heap refuses entry.
    void shutdown() override;
    // The host its sounds play through (null: none); its sounds stop at
    // shutdown, while the content they belong to is still there.
    void setSoundHost(player::PlayerSoundHost* sound) { soundHost_ = sound; }
    // The content stopped or was reset: what its sound host plays stops.
    void stopSounds() override;
    // Deletes the player in a heap frame of its own (the application's end).
    static void deletePlayer(CTPlayer* player);

    // ---- Platform menus (inert on this device), on the player's collector
    player::PlatformMenu* createPlatformMenu();
    player::PlatformMenuItem* createPlatformMenuItem(player::MenuItemDelegate* delegate, bool isSeparator,
                                                     const char* label);

    // ---- The core's queries and notices with this device's answers

    // The queries the platform replaces, by row of the core's table.
    enum class Query {
#define PLAYER_QUERY_REPLACED(type, name, base, platform) name,
#define PLAYER_NOTICE(name, parameter)
#include "player/core/PlayerVirtuals.def"
#undef PLAYER_QUERY_REPLACED
#undef PLAYER_NOTICE
    };
#define PLAYER_QUERY_REPLACED(type, name, base, platform)                                                    \
    type name() const override {                                                                             \
        return type(answer(Query::name, platform));                                                          \
    }
#define PLAYER_NOTICE(name, parameter)
#include "player/core/PlayerVirtuals.def"
#undef PLAYER_QUERY_REPLACED
#undef PLAYER_NOTICE
    // The fixed answer of the row, but for the rows that read the player:
    // isApplicationActive (the lifecycle's flag) and mayRunInBackground (a
    // declared background mode, else the script's request).
    int32_t answer(Query query, int32_t fixed) const;
    void traceOutput(const char* text) override;
    // A headless run moves the host's clock itself: the streams' decoders
    // then finish each step's work before the step goes on.
    bool clockIsVirtual() const override;
    // The device's idle timer: off while the player keeps the device awake.
    void applySystemIdleMode() override;
    // Where the content's trace lines and the reports of errors no script
    // caught go (a run from the command line): one line each; null keeps
    // the platform log for traces and drops the reports.
    void setConsoleStreams(FILE* traces, FILE* errors) {
        traceStream_ = traces;
        errorStream_ = errors;
    }
    void debuggerTraceLine(const char* message) override;
    void showErrorReport(const char* report) override;
    int32_t errorReports() const {
        return errorReports_;
    }
    // The sandbox and URL the root content plays under, given when its
    // header is read (none: what its URL gives).
    void setRootContentSandbox(player::RootContentSandbox sandbox) {
        rootSandbox_ = std::move(sandbox);
    }
    bool movieSecurityStep(player::ScriptPlayer* file, bool* stop) override;
    void frameHook(int32_t) override {}
    // The content's timelines: the root content's once its file has loaded,
    // and those of the sprites it places, on the frame tick.
    player::TimelineFactory* timelineFactory() const override;
    void deleteTimeline(player::DisplayTimeline* timeline) override;
    player::ContentTimelines& contentTimelines() const {
        return *contentTimelines_;
    }
    void sendPlatformCommand(const char* command) override;
    // Content commands go to handleZSCommand with their argument.
    void sendContentCommand(const char* command, const char* argument) override;
    // The device's own capabilities, and its part of the query string.
    void addCapabilities(player::ScriptObject* capabilities, int32_t contentVersion) override;
    void appendPlatformCapabilities(std::string& out, int32_t contentVersion) override;

    // ---- Operations of the shell's player the core does not declare yet

#define CT_PLAYER_FIXED(type, name, answer)                                                                  \
    type name() const {                                                                                      \
        return answer;                                                                                       \
    }
#include "shell/player/CTPlayerFixedAnswers.def"
#undef CT_PLAYER_FIXED
    // The platform string service's system encoding.
    int32_t systemTextEncoding() const override;
    // Its own file dialogs (the platform's: no dialog). Files report creator
    // codes: a file reference's creator is read from its file (none here has
    // one: null).
    bool answersCreatorCodes() const override {
        return true;
    }
    // Ignored: there is no mouse cursor.
    int32_t setMouseCursor(int32_t type) {
        (void)type;
        return 0;
    }
    int32_t minimumSensorInterval() const {
        return 15;
    }
    static int32_t supportedInputModes();
    // The core's multitouch input mode (Multitouch.inputMode).
    int32_t inputMode() const {
        return touchInput().multitouchInputMode();
    }
    // 0, or a mode sharing a bit with the supported ones; false otherwise.
    bool setInputMode(int32_t mode);
    uint32_t supportedMultitouchModes() const override {
        return uint32_t(supportedInputModes());
    }
    int32_t maxTouchPoints() const override {
        return CTPlayerAnswers::maxTouchPoints();
    }
    std::vector<std::string> platformGestureNames() const override {
        return CTPlayerAnswers::supportedGestureNames();
    }
    // The core's gesture list, made once when gestures are supported.
    const std::vector<std::string>& buildSupportedGestureList();
    const std::vector<std::string>& remoteNotificationStyles() const {
        return CTPlayerAnswers::remoteNotificationStyles();
    }
    bool registerRemoteNotifications(const std::optional<std::vector<std::string>>& styles) {
        return CTPlayerAnswers::registerRemoteNotifications(styles);
    }
    void unregisterRemoteNotifications() {
        CTPlayerAnswers::unregisterRemoteNotifications();
    }
    // What script's subscriptions register with the application, and the
    // styles it offers.
    void registerRemoteNotificationTypes(int32_t mask) override {
        CTPlayerAnswers::registerRemoteNotificationTypes(mask);
    }
    std::vector<std::string> supportedNotificationStyles() const override {
        return CTPlayerAnswers::remoteNotificationStyles();
    }
    // The worker providers of the component factory.
    std::unique_ptr<player::WorkerDomainProvider> createWorkerDomainProvider(void* owner) override;
    std::unique_ptr<player::WorkerProvider> createWorkerProvider(void* owner) override;
    // Opens the request's URL in the system; 1 when it was opened.
    int navigateToUrl(const std::string& url, const std::optional<std::string>& data);
    // A window the content opens: the system's URL opener (the window name
    // means nothing on the device).
    void navigate(const std::string& url, const std::string& target) override {
        (void)target;
        navigateToUrl(url, std::nullopt);
    }
    bool canRunInBackground() const;
    void setExecuteInBackground(bool flag);
    bool getExecuteInBackground() const {
        return executeInBackground;
    }
    // Shows an alert with "Cancel" and "OK" and returns at once.
    void showAlert(const char* title, const char* message);
    // A message number's text: its localized-string identifier (the
    // device's tables name every message by it).
    std::string localizedText(int32_t number) const override;
    // Appends "&runtimeType=...&lang=..." to text.
    void appendRuntimeQuery(std::string& text) override {
        ctshell::appendRuntimeQuery(text);
    }
    void setContentSize(int32_t width, int32_t height, int32_t mode);
    int32_t filterDepthAndStencil(int32_t requested) const {
        return requested;
    }
    // The wait for a debugger, only in an application packaged with an
    // incoming debugger port: listens on the host (a numeric loopback
    // address) and port (0: 7936) behind the modal countdown; the connected
    // socket, or -1.
    int32_t confirmDebuggerConnection(const char* host, int32_t port);
    // The network detector, made and started on first use (kept with the
    // player's managers, so that shutdown stops it); null once closing.
    player::NetworkDetector* networkDetector();
    // A network change, inside the player: the native application hears of
    // it. False when the player could not be entered.
    bool handleNetworkChange();
    // The player's file-reference manager: this platform's, whose dialogs
    // all end cancelled and whose downloads raise the error alert.
    std::unique_ptr<player::PlayerService> makeFileReferenceManager() override;
    // The device's web view (the flag is ignored); null when the shell
    // installed none.
    qvmplus::PlatformWebView* createWebView(qvmplus::QvmCore* core, qvmplus::CoreWebViewClient* client,
                                            bool useNative) override {
        (void)useNative;
        return qvmplus::PlatformWebView::makeDevice(core, client);
    }
    // No view or no display context yet: retry on a later frame; otherwise, for render modes 0, 2
    // and 4 on a GL display context, an OpenGL ES 2 context on the view's
    // Zeziz3A plane; else none.
    player::Context3DCore* createContext3D(player::View* view, int32_t renderMode, int32_t profile,
                                           int32_t* retry, int32_t index) override;
    // False (out untouched) when the root view has no view client.
    bool describeDisplaySurface(DisplaySurfaceDescription& out) const;
    // Records the application's activation, then gives the content its
    // "activate" or "deactivate".
    void setActivationState(bool active);
    // {left 0, right width, top 0, bottom height} of the host content.
    struct ContentBounds {
        int32_t left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const ContentBounds&) const = default;
    };
    ContentBounds contentBounds() const;
    ContentBounds contentRect() const {
        return contentBounds();
    }
    void reportUncaughtError() {}
    CTPlayer* platformPlayer() {
        return this;
    }

    // ---- Non-virtual operations of the shell (main thread)

    HostView* hostView() override {
        return stageView;
    }
    void setHostView(HostView* view);
    // The stage view's first attachment (the per-window view, the platform
    // window and the view client come with the window floor).
    void attachHostView(HostView* view);
    void setRunLoop(void* loop) {
        runLoop = loop;
    }
    void setParameterString(const char* text);
    const char* getParameterString() const {
        return parameterString ? parameterString->c_str() : nullptr;
    }
    int32_t releaseParameterString() {
        parameterString.reset();
        return 0;
    }
    PixelSize getHostViewPixelSize() const;
    HostContentRect hostContentRect() const {
        return CTPlayerAnswers::hostContentRect(stageView);
    }
    bool isHostFullScreen() const;
    // The host view's content size from the root content's frame (twips).
    void setHostContentSizeFromRoot();
    // Enters the player, starts the root content loading from url and the
    // network timer; false when the player could not be entered.
    bool loadMovieWithUrl(const char* url);
    void unloadMovie();
    // From the display link: one tick of the glue while content plays.
    void playFromDisplayLink();
    // Any thread: services the completion messages on the main thread.
    void requestAsyncService() {
        ServiceASyncOnMainThread::requestAsyncService(this);
    }

    CTFontHandle* findCachedFont(const std::string& name, float size, int style) {
        return fontCache.findCachedFont(name, size, style);
    }
    void cacheFont(CTFontHandle* font, const std::string& name, float size, int style) {
        fontCache.cacheFont(font, name, size, style);
    }
    void* cachedDeviceFont(const CTFontHandle* font, float size, int style) const {
        return fontCache.cachedDeviceFont(font, size, style);
    }
    void setCachedDeviceFont(void* deviceFont, const CTFontHandle* font, float size, int style) {
        fontCache.setCachedDeviceFont(deviceFont, font, size, style);
    }
    // The device fonts of the player's text fields, drawing in the
    // application descriptor's render mode.
    player::richtext::DeviceFontHost* deviceFontHost() override;
    // The bundle's application descriptor (its initial window's render
    // mode and depth-and-stencil request); empty without one.
    std::string applicationDescriptorText() const override;

    // ---- Read by the shell and tests

    _CTPlayerTimerGlue* timerGlueObject() const {
        return timerGlue.get();
    }
    CTComponentFactory* componentFactory() const {
        return componentFactory_.get();
    }
    player::WindowFactory* defaultWindowFactory() override;
    int32_t renderingEngine() const {
        return renderingEngine_;
    }
    hostuikit::GLContext* glContext() const {
        return glContext_.get();
    }
    // The OpenGL ES 2 context of the GPU engines (3, 4); null for engine 1.
    hostgl::GlContext* gles2Context() const {
        return gles2Context_.get();
    }
    // Makes the players' OpenGL ES 2 contexts (headless on Mesa by
    // default); null with the reason when none can be had. Replaced where
    // the platform's context must fail (and restored with null).
    using Gles2ContextMaker = std::function<std::unique_ptr<hostgl::GlContext>(std::string* error)>;
    static void setGles2ContextMaker(Gles2ContextMaker maker);

    // ---- What the GPU device of the stage view draws with: the ES 2
    // context, the layer of the host view (of its pixel size; what it
    // presents is shown on the surface set), the system version and the
    // description of the view's surface (none without a stage view).
    hostgl::GlContext* eaglContext() override {
        return gles2Context_.get();
    }
    hostgl::DrawableLayer* hostViewLayer() override;
    double systemVersion() override;
    bool describeSurface(player::GpuSurfaceDescription& out) override;
    void setHostLayerSurface(hostuikit::PresentationSurface* surface);
    int32_t renderMode() const override {
        return renderMode_;
    }
    int32_t displayQuality() const {
        return displayQuality_;
    }
    const char* decimalSeparatorText() const {
        return decimalSeparator_.get();
    }
    const CTFontCache& fonts() const {
        return fontCache;
    }
    // The view client of the root display list's view (the display
    // contexts set it).
    void setViewClient(DisplayViewClient* client) {
        viewClient_ = client;
    }
    // The root content's frame rectangle in twips: unless set, the first
    // tick after the root movie's header was read takes it from the movie
    // and sizes the host view's content to it.
    void takeRootFrameFromContent();
    // The root movie is ready: the host view takes its frame and rootReady
    // (when set) sizes the window, before the movie starts.
    void startPlayer(player::ScriptPlayer* file) override;
    std::function<void(player::ScriptPlayer*)> rootReady;
    void setRootFrameTwips(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
        rootFrame_ = {xmin, xmax, ymin, ymax};
    }
    const std::string& rootUrl() const {
        return rootUrl_;
    }
    // The stage settings the content commands change.
    int32_t scaleAndAlign() const {
        return scaleAndAlign_;
    }
    // The background modes read (the main bundle's unless set).
    void setBackgroundModes(BackgroundModes* modes) {
        backgroundModes_ = modes;
    }
    void setDelegate(ShellDelegate* delegate) {
        delegate_ = delegate;
    }
    ShellDelegate* shellDelegate() const {
        return delegate_;
    }
    // The display updates the ticks asked for: the stage view paints after
    // a tick that asked for one.
    void requestDisplayUpdate(player::DisplayList* list) override {
        (void)list;
        ++displayUpdates_;
    }
    int32_t displayUpdates() const {
        return displayUpdates_;
    }
    // The core's frame-tick nesting.
    int32_t tickNesting() override {
        return tickNesting_;
    }
    const std::vector<std::string>& platformCommands() const {
        return commands_;
    }

    // ---- Fields of the shell's player

    bool debuggerAlertShowing = false;
    bool activationState = false;
    void* runLoop = nullptr;
    HostView* stageView = nullptr; // not owned
    player::TMutex platformMutex;
    // The host view has been told didLoad.
    bool didLoadSentFlag = false;
    uint64_t launchTime = 0;
    void* runtime = nullptr;
    bool isActive = true;
    bool executeInBackground = false;

protected:
    void platformEntered() override;
    void platformLeft() override;

private:
    // TimerGlueHost
    int32_t playerClockMillis() override;
    void doPlay() override;
    bool didLoadSent() const override {
        return didLoadSentFlag;
    }
    void setDidLoadSent() override {
        didLoadSentFlag = true;
    }
    void serviceStreams() override;
    bool mixerNeedsTimerService() override;
    void serviceMixerTimer() override;
    // AsyncServiceHost
    bool isPlaying() override {
        return framesEnabled();
    }
    void serviceAsyncMessages(int32_t budgetMillis) override;
    ShellDelegate* delegate() override {
        return delegate_;
    }
    // ContentCommandTarget
    void setScaleAndAlign(int32_t word) override {
        scaleAndAlign_ = word;
    }
    void updateViewSize(int32_t reason) override {
        (void)reason;
        ++layoutUpdates_;
    }
    void setShowMenu(bool show) override {
        showMenu_ = show;
    }

    void construct(int32_t renderingEngineType);
    void chooseRenderingEngine(int32_t configured);
    // Deletes the player when it asked for its release and no call of the
    // shell is running any more.
    bool settleAfterEntry(bool ran);
    template <class Body>
    bool enterFromShell(Body&& body);

    std::unique_ptr<_CTPlayerTimerGlue> timerGlue;
    player::PlayerSoundHost* soundHost_ = nullptr;
    bool showingDebuggerAlert_ = false;
    std::unique_ptr<player::ContentTimelines> contentTimelines_;
    // Every URL the player loads goes through the platform provider
    // (network URLs while the host clock is the real one).
    std::unique_ptr<player::CocoaURLStreamFactory> urlStreams_;
    player::RootContentSandbox rootSandbox_;
    FILE* traceStream_ = nullptr;
    FILE* errorStream_ = nullptr;
    int32_t errorReports_ = 0;
    std::optional<std::string> parameterString;
    CTFontCache fontCache;
    std::unique_ptr<player::richtext::DeviceFontHost> fieldFonts_;
    int32_t renderingEngine_ = kEngineSoftware;
    std::unique_ptr<hostuikit::GLContext> glContext_;
    std::unique_ptr<hostgl::GlContext> gles2Context_;
    std::unique_ptr<hostgl::DrawableLayer> hostLayer_;
    std::unique_ptr<CTComponentFactory> componentFactory_;
    // The globals' life-cycle policy, listening to this player (or null).
    PlayerInstanceManager* instanceManager_ = nullptr;
    std::unique_ptr<char[]> decimalSeparator_;
    DisplayViewClient* viewClient_ = nullptr;
    ShellDelegate* delegate_ = nullptr;
    int32_t displayUpdates_ = 0;
    BackgroundModes* backgroundModes_ = nullptr;
    struct FrameTwips {
        int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    } rootFrame_;
    std::string rootUrl_;
    std::vector<std::string> commands_;
    std::vector<std::unique_ptr<hostuikit::AlertView>> shownAlerts_;
    int32_t renderMode_ = 0;
    int32_t displayQuality_ = 0;
    int32_t scaleAndAlign_ = 0;
    int32_t layoutUpdates_ = 0;
    int32_t tickNesting_ = 0;
    int32_t shellCallDepth_ = 0;
    int32_t guardDepth_ = 0;
    bool showMenu_ = true;
    bool releaseRequested_ = false;
};

} // namespace ctshell
