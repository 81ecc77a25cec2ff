#include "shell/player/CTPlayer.h"

#include <fstream>
#include <iterator>

#include "shell/player/CTPlatformServices.h"
#include "shell/player/PlayerInstanceManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "api/media/PlayerCaptureService.h"
#include "api/media/PlayerSoundHost.h"
#include "api/services/ApplicationObject.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/HostLog.h"
#include "host/gl/DrawableLayer.h"
#include "host/gl/GlContext.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/Application.h"
#include "host/uikit/PresentationSurface.h"
#include "host/uikit/Screen.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/texture/TextureImageCodecs.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/ContentTimelines.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerSocket.h"
#include "player/foundation/TextEncodings.h"
#include "player/media/PlatformSoundMix.h"
#include "player/net/files/FileReferenceManager.h"
#include "player/net/localconnection/LocalConnection.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/policy/PolicyFileManager.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/net/sockets/XmlSocket.h"
#include "player/net/url/CocoaURLStreamProvider.h"
#include "player/storage/SharedObjectList.h"
#include "player/text/device/PlatformEDevice.h"
#include "shell/player/CTComponentFactory.h"
#include "shell/player/CTNetworkDetector.h"
#include "shell/player/CTPlatformMenu.h"
#include "shell/player/CTPlatformServices.h"
#include "shell/player/CTPlayerTimerGlue.h"
#include "shell/player/PlatformFileReferenceManager.h"
#include "shell/player/PlayerEnterGuard.h"
#include "shell/player/PlayerInstanceManager.h"
#include "shell/player/RemoteDebuggingAlert.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/CTPlayerConfiguration.h"
#include "shell/support/CTUtilities.h"
#include "shell/support/HostView.h"
#include "shell/support/ShellDelegate.h"

namespace ctshell {

namespace {

// Device-font text in the application's render mode: "gpu" keeps the
// text's own colours.
class CTDeviceFontHost final : public player::richtext::DeviceFontHost {
public:
    std::string renderMode() const override { return CTAppDescriptor::activeDescriptor().renderMode(); }
};

} // namespace

std::string CTPlayer::applicationDescriptorText() const {
    const std::string path =
        hostfoundation::Bundle::main().resourcePath() + "/META-INF/NIMBRA/application.xml";
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

player::richtext::DeviceFontHost* CTPlayer::deviceFontHost() {
    if (!fieldFonts_) fieldFonts_ = std::make_unique<CTDeviceFontHost>();
    return fieldFonts_.get();
}

CTPlayer::CTPlayer(player::CTGlobals* globals, HXgc::GC* gc) : CorePlayer(globals, gc) {
    construct(CTPlayerConfiguration::renderingEngineType());
}

CTPlayer::CTPlayer(player::CTGlobals* globals, HXgc::GC* gc, int32_t renderingEngineType)
    : CorePlayer(globals, gc) {
    construct(renderingEngineType);
}

void CTPlayer::construct(int32_t renderingEngineType) {
    fileReferences().setFileDialogs(this);
    capabilities().setPlatform(this);
    views().setPlatformViews(this);
    contexts3D().setPlatform(this);
    device().setPlatformDevice(this);
    tracing().setDebugger(this);
    // Texture containers shown as bitmaps.
    player::installTextureImageCodecs();
    player::PolicyFileManager::install(this);
    player::XmlSocket::install(this);
    player::LocalConnectionService::install(this);
    // A connect makes the network detector, so that later changes of the
    // network reach the connection.
    player::NetConnectionList::install(this)->setNetworkDetectorSource([this] { return networkDetector(); });
    player::PlayerCaptureService::install(this);
    // "rtmfp:" connections run over the peer-to-peer library.
    player::RtmfpConnection::install();
    // The platform mutex is a member, made with the object.
    // The shared-object store in the application's Documents folder.
    services().set(player::PlayerServiceSlot::sharedObjectManager,
                   player::sharedobjects::makeSharedObjectStore(this));
    componentFactory_ = std::make_unique<CTComponentFactory>();
    // The script's drag manager is the device's, made when first asked for.
    stageInterface().setDragManagerFactory([](player::CorePlayer* core) {
        auto* self = static_cast<CTPlayer*>(core);
        return self->componentFactory()->createPlayerDragManager(self);
    });
    parameterString.reset();
    stageView = nullptr;
    didLoadSentFlag = false;
    isActive = true;
    decimalSeparator_.reset(new char[2]{'.', '\0'});
    glContext_.reset();
    displayQuality_ = CTPlayerConfiguration::displayQuality();
    timerGlue = std::make_unique<_CTPlayerTimerGlue>(this);
    contentTimelines_ = std::make_unique<player::ContentTimelines>(this);
    urlStreams_ = std::make_unique<player::CocoaURLStreamFactory>(
        &loading().loads().localProvider(), [] { return !hostfoundation::HostClock::isVirtual(); });
    loading().loads().setProvider(urlStreams_.get());
    async().setDeliveryBySender(hostfoundation::HostClock::isVirtual());
    chooseRenderingEngine(renderingEngineType);
    setInputMode(2);
    // The core calls no hook before queuing a legacy action: this device
    // needs none.
    runtime = nullptr;
    executeInBackground = false;
    // The globals' life-cycle policy hears this player's life-cycle events.
    instanceManager_ = CTPlatformServices::instance().playerInstanceManager(globals());
    if (instanceManager_) lifecycle().addEventListener(instanceManager_);
}

namespace {

CTPlayer::Gles2ContextMaker& gles2ContextMaker() {
    static CTPlayer::Gles2ContextMaker maker;
    return maker;
}

} // namespace

void CTPlayer::setGles2ContextMaker(Gles2ContextMaker maker) {
    gles2ContextMaker() = std::move(maker);
}

void CTPlayer::chooseRenderingEngine(int32_t configured) {
    std::string error;
    if (configured == kEngineGPU || configured == kEngineDirect) {
        const Gles2ContextMaker& maker = gles2ContextMaker();
        std::unique_ptr<hostgl::GlContext> context =
            maker ? maker(&error) : hostgl::GlContext::createHeadless(&error);
        if (context && context->makeCurrent()) {
            gles2Context_ = std::move(context);
            renderingEngine_ = configured;
            renderMode_ = kRenderModeGPU;
            return;
        }
    }
    // Software rendering, with the first-generation context when one can be
    // made; the core's render mode stays as it is.
    renderingEngine_ = kEngineSoftware;
    glContext_ = hostuikit::GLContext::create(&error);
}

CTPlayer::~CTPlayer() {
    if (instanceManager_) lifecycle().removeEventListener(instanceManager_);
    if (soundHost_) soundHost_->stopSounds();
    // The timers go before the core's part: their ticks call into it.
    if (timerGlue) timerGlue->killTimers();
    timerGlue.reset();
    contentTimelines_->releaseAll();
    dropPlatformHosts();
}

// ---- Entering

void CTPlayer::platformEntered() {
    ++guardDepth_;
}

void CTPlayer::platformLeft() {
    --guardDepth_;
}

template <class Body>
bool CTPlayer::enterFromShell(Body&& body) {
    ++shellCallDepth_;
    const bool ran = player::enterPlayer(*this, [&] {
        PlayerEnterGuard guard(this, this);
        body();
    });
    --shellCallDepth_;
    return settleAfterEntry(ran);
}

bool CTPlayer::enterPlayer(Work work) {
    return enterFromShell([&] { work.run(work.context); });
}

bool CTPlayer::settleAfterEntry(bool ran) {
    if (releaseRequested_ && shellCallDepth_ == 0) {
        deletePlayer(this);
        return false;
    }
    return ran;
}

void CTPlayer::destroy() {
    releaseRequested_ = true;
    if (shellCallDepth_ == 0) deletePlayer(this);
}

void CTPlayer::deletePlayer(CTPlayer* player) {
    CorePlayer::deleteInHeapFrame(player);
}

player::PlatformMenu* CTPlayer::createPlatformMenu() {
    void* memory = legacy().collector()->allocate(sizeof(CTPlatformMenu), CTPlatformMenu::kAllocFlags);
    return new (memory) CTPlatformMenu(this);
}

player::PlatformMenuItem* CTPlayer::createPlatformMenuItem(player::MenuItemDelegate* delegate,
                                                           bool isSeparator, const char* label) {
    void* memory =
        legacy().collector()->allocate(sizeof(CTPlatformMenuItem), CTPlatformMenuItem::kAllocFlags);
    return new (memory) CTPlatformMenuItem(this, delegate, isSeparator, label);
}

int32_t CTPlayer::systemTextEncoding() const {
    return player::systemEncodingNumber();
}

void CTPlayer::stopSounds() {
    if (soundHost_) soundHost_->stopChannels();
}

void CTPlayer::shutdown() {
    if (isShutDown()) return;
    if (soundHost_) soundHost_->stopSounds();
    // The core keeps no worker threads of its own yet: nothing to stop.
    if (timerGlue) timerGlue->killTimers();
    markShutDown();
    if (isClosePending()) {
        // The owner deletes the player after its shutdown.
        ++shellCallDepth_;
        closeNow();
        --shellCallDepth_;
        return;
    }
    enterHeap([&] {
        PlayerEnterGuard guard(this, this);
        settings().resetManagers();
        if (timerGlue) timerGlue->stopNetworkTimer();
        parameterString.reset();
        timerGlue.reset();
        fontCache.clear();
        contentTimelines_->detachRoot();
        CorePlayer::shutdown();
    });
}

// ---- The core's operations

int32_t CTPlayer::answer(Query query, int32_t fixed) const {
    switch (query) {
    case Query::isApplicationActive:
        return isActive ? 1 : 0;
    case Query::mayRunInBackground:
        return canRunInBackground() ? 1 : 0;
    default:
        return fixed;
    }
}

bool CTPlayer::canRunInBackground() const {
    BackgroundModes& modes = backgroundModes_ ? *backgroundModes_ : BackgroundModes::main();
    return modes.canRunInBackground(executeInBackground);
}

void CTPlayer::applySystemIdleMode() {
    hostuikit::Application& app = hostuikit::Application::shared();
    app.setIdleTimerDisabled(false);
    if (lifecycle().keepsDeviceAwake()) app.setIdleTimerDisabled(true);
}

void CTPlayer::traceOutput(const char* text) {
    hostfoundation::logf("%s", text ? text : "");
}

void CTPlayer::debuggerTraceLine(const char* message) {
    if (!traceStream_) return DebuggerHost::debuggerTraceLine(message);
    std::fprintf(traceStream_, "%s\n", message ? message : "");
    std::fflush(traceStream_);
}

void CTPlayer::showErrorReport(const char* report) {
    ++errorReports_;
    if (!errorStream_) return CorePlayer::showErrorReport(report);
    std::fprintf(errorStream_, "%s", report ? report : "");
    std::fflush(errorStream_);
}

bool CTPlayer::movieSecurityStep(player::ScriptPlayer* file, bool* stop) {
    if (rootSandbox_.apply(*this, file)) return false;
    return CorePlayer::movieSecurityStep(file, stop);
}

void CTPlayer::sendPlatformCommand(const char* command) {
    commands_.emplace_back(command ? command : "");
    if (command) handleZSCommand(*this, command, nullptr);
}

void CTPlayer::sendContentCommand(const char* command, const char* argument) {
    commands_.emplace_back(command ? command : "");
    if (command) handleZSCommand(*this, command, argument);
}

void CTPlayer::addCapabilities(player::ScriptObject* capabilities, int32_t contentVersion) {
    fillLegacyCapabilities(*this, capabilities, contentVersion);
}

void CTPlayer::appendPlatformCapabilities(std::string& out, int32_t contentVersion) {
    buildCapabilitiesString(out, contentVersion);
}

int32_t CTPlayer::supportedInputModes() {
    return CTPlayerAnswers::kSupportedInputModes;
}

bool CTPlayer::setInputMode(int32_t mode) {
    // The core keeps the mode in a byte.
    if (mode < 0 || mode > 0xFF || !CTPlayerAnswers::acceptsInputMode(mode)) return false;
    return touchInput().setMultitouchInputMode(uint8_t(mode));
}

std::unique_ptr<player::WorkerDomainProvider> CTPlayer::createWorkerDomainProvider(void* owner) {
    if (!componentFactory_) return PlatformDeviceHost::createWorkerDomainProvider(owner);
    return componentFactory_->createWorkerDomainProvider(owner);
}

std::unique_ptr<player::WorkerProvider> CTPlayer::createWorkerProvider(void* owner) {
    if (!componentFactory_) return PlatformDeviceHost::createWorkerProvider(owner);
    return componentFactory_->createWorkerProvider(owner);
}

const std::vector<std::string>& CTPlayer::buildSupportedGestureList() {
    return touchInput().supportedGestures();
}

int CTPlayer::navigateToUrl(const std::string& url, const std::optional<std::string>& data) {
    return CTPlayerAnswers::navigateToUrl(url, data, application().apiLevel());
}

void CTPlayer::setExecuteInBackground(bool flag) {
    executeInBackground = flag;
    if (!flag && delegate_ && delegate_->isBackgroundTaskRunning()) delegate_->endBackgroundTask();
}

void CTPlayer::showAlert(const char* title, const char* message) {
    // The alert lives while it is on screen; nothing waits for it.
    std::erase_if(shownAlerts_,
                  [](const std::unique_ptr<hostuikit::AlertView>& alert) { return !alert->isVisible(); });
    auto alert = std::make_unique<hostuikit::AlertView>(title ? title : "", message ? message : "", nullptr,
                                                        "Cancel", std::vector<std::string>{"OK"});
    alert->show();
    shownAlerts_.push_back(std::move(alert));
}

std::string CTPlayer::localizedText(int32_t number) const {
    const char* text = CTUtilities::stringForLocalizedId(number);
    return text ? text : "";
}

void CTPlayer::setContentSize(int32_t width, int32_t height, int32_t mode) {
    (void)mode;
    if (stageView) stageView->setContentSize({double(float(width)), double(float(height))});
}

int32_t CTPlayer::confirmDebuggerConnection(const char* host, int32_t port) {
    showingDebuggerAlert_ = true;
    const int32_t socket =
        waitForDebuggerConnection(host, port, CTAppDescriptor::activeDescriptor().incomingDebugPort());
    showingDebuggerAlert_ = false;
    return socket;
}

namespace {

// The detector in the player's managers' list.
class NetworkDetectorService : public player::PlayerService {
public:
    explicit NetworkDetectorService(std::unique_ptr<player::NetworkDetector> detector)
        : detector_(std::move(detector)) {}
    void shutdown() override { detector_.reset(); }
    player::NetworkDetector* detector() const { return detector_.get(); }

private:
    std::unique_ptr<player::NetworkDetector> detector_;
};

} // namespace

player::NetworkDetector* CTPlayer::networkDetector() {
    using player::PlayerServiceSlot;
    if (auto* held =
            dynamic_cast<NetworkDetectorService*>(services().get(PlayerServiceSlot::networkDetector)))
        return held->detector();
    if (closing()) return nullptr;
    auto detector = std::make_unique<CTNetworkDetector>([this] { handleNetworkChange(); });
    CTNetworkDetector* made = detector.get();
    services().set(PlayerServiceSlot::networkDetector,
                   std::make_unique<NetworkDetectorService>(std::move(detector)));
    made->start();
    return made;
}

bool CTPlayer::handleNetworkChange() {
    // A pending close is carried out by the entry instead, and nobody is
    // told.
    return enterFromShell([this] {
        player::NetConnectionList::networkChanged(this, [this] {
            auto* core = dynamic_cast<player::PlayerQvmCore*>(vmCore());
            if (!core) return;
            if (auto* application = dynamic_cast<qvmplus::ApplicationObject*>(core->nativeApplication()))
                application->notifyNetworkChange();
        });
    });
}

std::unique_ptr<player::PlayerService> CTPlayer::makeFileReferenceManager() {
    return std::make_unique<PlatformFileReferenceManager>(this);
}

player::Context3DCore* CTPlayer::createContext3D(player::View* view, int32_t renderMode, int32_t profile,
                                                 int32_t* retry, int32_t index) {
    // Until the view has its display context (its first frame), ask again.
    const bool wait = !view || !view->displayContext();
    if (retry) *retry = wait ? 1 : 0;
    return wait ? nullptr : player::createGLContext3D(view, renderMode, profile, index);
}

bool CTPlayer::describeDisplaySurface(DisplaySurfaceDescription& out) const {
    if (!viewClient_) return false;
    const PixelSize size = getHostViewPixelSize();
    out.reserved = 0;
    out.hostView = stageView;
    out.width = size.width;
    out.height = size.height;
    out.hasSurface = 1;
    out.fullScreen = viewClient_->isFullScreen() ? 1 : 0;
    out.redBits = out.greenBits = out.blueBits = out.alphaBits = 8;
    out.depthAndStencil = 0;
    out.retained = 0;
    if (renderMode_ == kRenderModeGPU) out.gpuFlags[0] = out.gpuFlags[1] = out.gpuFlags[2] = 1;
    return true;
}

void CTPlayer::setActivationState(bool active) {
    activationState = active;
    keyboard().setApplicationActive(active, 0);
}

CTPlayer::ContentBounds CTPlayer::contentBounds() const {
    const HostContentRect rect = hostContentRect();
    return {rect.left, rect.right, rect.top, rect.bottom};
}

// ---- The shell's operations

void CTPlayer::setHostView(HostView* view) {
    if (view != stageView) stageView = view;
}

void CTPlayer::attachHostView(HostView* view) {
    stageView = view;
}

void CTPlayer::setParameterString(const char* text) {
    if (text)
        parameterString = std::string(text);
    else
        parameterString.reset();
}

hostgl::DrawableLayer* CTPlayer::hostViewLayer() {
    if (!hostLayer_) {
        const PixelSize size = getHostViewPixelSize();
        hostLayer_ =
            std::make_unique<hostgl::DrawableLayer>(std::max(size.width, 1), std::max(size.height, 1));
    }
    return hostLayer_.get();
}

void CTPlayer::setHostLayerSurface(hostuikit::PresentationSurface* surface) {
    if (hostgl::DrawableLayer* layer = hostViewLayer()) layer->setPresentationSurface(surface);
}

double CTPlayer::systemVersion() {
    return std::strtod(hostuikit::Device::current().systemVersion().c_str(), nullptr);
}

bool CTPlayer::describeSurface(player::GpuSurfaceDescription& out) {
    if (!stageView) return false;
    const PixelSize size = getHostViewPixelSize();
    if (size.width <= 0 || size.height <= 0) return false;
    // The layer is the host view's: it takes the view's size.
    if (hostgl::DrawableLayer* layer = hostViewLayer();
        layer && (layer->width() != size.width || layer->height() != size.height))
        layer->setSize(size.width, size.height);
    out = player::GpuSurfaceDescription{};
    out.width = size.width;
    out.height = size.height;
    out.multisample = renderMode_ == kRenderModeGPU ? 1 : 0;
    return true;
}

PixelSize CTPlayer::getHostViewPixelSize() const {
    return CTPlayerAnswers::hostViewPixelSize(stageView, CTUtilities::scale());
}

bool CTPlayer::isHostFullScreen() const {
    return stageView && stageView->isFullScreen();
}

void CTPlayer::setHostContentSizeFromRoot() {
    if (!stageView) return;
    const double width = int32_t((int64_t(rootFrame_.xmax) - rootFrame_.xmin) / 20);
    const double height = int32_t((int64_t(rootFrame_.ymax) - rootFrame_.ymin) / 20);
    stageView->setContentSize({width, height});
}

bool CTPlayer::loadMovieWithUrl(const char* url) {
    return enterFromShell([&] {
        rootUrl_ = url ? url : "";
        // The core loads the root movie into level 0, its timeline on the
        // stage first: the movie starts as soon as its first frame arrives.
        contentTimelines_->attachRoot(rootPlayer());
        loading().loadMovie(rootUrl_);
        setHostContentSizeFromRoot();
        timerGlue->startNetworkTimer();
    });
}

void CTPlayer::unloadMovie() {
    if (timerGlue) {
        timerGlue->stopPlayTimer();
        timerGlue->stopNetworkTimer();
    }
    enterFromShell([&] {
        loading().unloadMovie();
        contentTimelines_->detachRoot();
        rootUrl_.clear();
    });
}

void CTPlayer::playFromDisplayLink() {
    if (isPlaying() && timerGlue) timerGlue->_doPlay();
}

// ---- The glue's host

int32_t CTPlayer::playerClockMillis() {
    return int32_t(clockMs());
}

player::TimelineFactory* CTPlayer::timelineFactory() const {
    return contentTimelines_->factory();
}

void CTPlayer::deleteTimeline(player::DisplayTimeline* timeline) {
    CorePlayer::deleteTimeline(timeline);
    contentTimelines_->forget(timeline);
}

void CTPlayer::doPlay() {
    ++tickNesting_;
    // The core's frame tick: messages, the services, the timelines' frames
    // when one is due, and the display update of every list with a view.
    frameTick().doPlay(1);
    --tickNesting_;
    takeRootFrameFromContent();
}

void CTPlayer::startPlayer(player::ScriptPlayer* file) {
    takeRootFrameFromContent();
    if (rootReady) rootReady(file);
    CorePlayer::startPlayer(file);
}

void CTPlayer::takeRootFrameFromContent() {
    if (rootFrame_.xmax != rootFrame_.xmin || rootFrame_.ymax != rootFrame_.ymin) return;
    player::ScriptPlayer* root = rootPlayer();
    if (!root) return;
    const player::SRECT& frame = root->frameRect();
    if (frame.xmax <= frame.xmin || frame.ymax <= frame.ymin) return;
    rootFrame_ = {frame.xmin, frame.xmax, frame.ymin, frame.ymax};
    setHostContentSizeFromRoot();
}

bool CTPlayer::clockIsVirtual() const {
    return hostfoundation::HostClock::isVirtual();
}

void CTPlayer::serviceStreams() {
    // Completion messages of the URL streams, within one frame's share; the
    // socket connections' states and arrivals.
    async().pumpMessages(1);
    player::pollPlayerSockets(async().asyncManager(), &async());
}

bool CTPlayer::mixerNeedsTimerService() {
    auto* mixer = dynamic_cast<player::PlatformSoundMix*>(globals()->soundMixer);
    return mixer && !mixer->isRunning();
}

void CTPlayer::serviceMixerTimer() {
    if (globals()->soundMixer) globals()->soundMixer->timerService();
}

void CTPlayer::serviceAsyncMessages(int32_t budgetMillis) {
    enterFromShell([&] { async().pumpMessages(uint32_t(budgetMillis)); });
}

player::WindowFactory* CTPlayer::defaultWindowFactory() {
    return componentFactory_.get();
}

} // namespace ctshell
