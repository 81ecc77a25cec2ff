#include "shell/app/CTShellMain.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "api/display/NativeWindowObject.h"
#include "api/display/StageObject.h"
#include "api/media/PlayerSoundHost.h"
#include "api/services/ApplicationObject.h"
#include "api/services/ios/CTStageText.h"
#include "api/services/ios/CTStageTextHost.h"
#include "api/services/ios/CTStageWebView.h"
#include "api/storage/FileObject.h"
#include "api/storage/FileStreamObject.h"
#include "escapes/XmlEscapes.h"
#include "gc/GCRoot.h"
#include "host/coregraphics/BitmapContext.h"
#include "host/coregraphics/Image.h"
#include "host/corelocation/LocationManager.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/systemconfiguration/Reachability.h"
#include "host/uikit/Accelerometer.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "host/uikit/ScriptedInput.h"
#include "host/uikit/TextInput.h"
#include "host/uikit/WebView.h"
#include "lib/PlayerLibrary.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/WindowInitOptions.h"
#include "player/core/headless/HeadlessView.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/MessagePumpRequest.h"
#include "player/foundation/VirtualGlobals.h"
#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngEncoder.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "shell/app/CTAppController.h"
#include "shell/app/CTStartupSequence.h"
#include "shell/app/CTToplevelHost.h"
#include "shell/app/CompanionSettings.h"
#include "shell/player/CTDivorEviviView.h"
#include "shell/player/CTExtensionLoader.h"
#include "shell/player/CTMediaManager.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTPlayerHolder.h"
#include "shell/player/CTRuntime.h"
#include "shell/player/CTVideoView.h"
#include "shell/player/CTWindow.h"
#include "shell/player/PlayerInstanceManager.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/CTUtilities.h"
#include "shell/view/CTDefaultImageViewController.h"
#include "shell/view/CTScriptedInput.h"
#include "shell/view/CTStageView.h"
#include "shell/view/CTStandaloneHosts.h"
#include "shell/view/TextEditController.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace ctshell {

namespace {

// How long the initial content may take to load, in steps of the virtual
// clock, before the run gives up on it.
constexpr double kLoadStep = 0.01;
constexpr int kLoadSteps = 1000;

// Text for an element of the bundle's property list and descriptor.
std::string xmlText(const std::string& text) {
    std::string out;
    escapes::appendXmlEscaped(out, escapes::XmlEscapeKind::kElement, text.data(), text.size());
    return out;
}

// A bundle id of the letters, digits, dots and hyphens of name.
std::string bundleIdOf(const std::string& name) {
    std::string id = "dev.nimbra.content.";
    for (char c : name) id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '-';
    return id;
}

bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

class ShellHost;
ShellHost* runningHost = nullptr;

// The runtime's exit request ends the run: the delegate keeps the status
// and the application terminates on a later pass.
class ExitRelay : public RuntimeExitDelegate {
public:
    void setController(CTAppController* controller) { controller_ = controller; }
    void setExitCode(int32_t code) override {
        if (!controller_) return;
        controller_->setExitCode(code);
        controller_->setInSystemInitiatedExitSequence(false);
        if (requested_) return;
        requested_ = true;
        hostfoundation::RunLoop::main().perform(0, [] { hostuikit::Application::shared().terminate(); });
    }
    void setInSystemInitiatedExitSequence(bool on) override {
        if (controller_) controller_->setInSystemInitiatedExitSequence(on);
    }
    // The application asked for its end (its exit, or the last window's
    // close after "exiting").
    bool requested() const { return requested_; }

private:
    CTAppController* controller_ = nullptr;
    bool requested_ = false;
};

// Both hosts dispatch invokes, with answers of their own: each side's
// dispatchInvoke under a name of its own.
class ControllerSide : public AppControllerHost {
public:
    bool dispatchInvoke(const InvokeRequest& request) final { return controllerInvoke(request); }
    virtual bool controllerInvoke(const InvokeRequest& request) = 0;
};
class StartupSide : public StartupHost {
public:
    void dispatchInvoke(const InvokeRequest& request) final { startupInvoke(request); }
    virtual void startupInvoke(const InvokeRequest& request) = 0;
};

// The hosts of the delegate and of the start-up over the process's runtime,
// its player and the stage view, and the application's delegate: the
// launch, the frames of the display link, the scripted input and the
// frames' pictures.
class ShellHost : public ControllerSide,
                  public StartupSide,
                  public hostuikit::ApplicationDelegate,
                  public qvmplus::CTStageTextHost,
                  public qvmplus::CTStageWebViewHost {
public:
    ShellHost(const qvmplus::AotBlockInfo& block, const ShellRunOptions& options, std::string bundle,
              std::string contentPath, std::optional<hostuikit::ScriptedInput> events, FILE* out, FILE* err)
        : block_(block), options_(options), bundle_(std::move(bundle)), contentPath_(std::move(contentPath)),
          input_(std::move(events)), out_(out), err_(err) {
        runningHost = this;
    }
    ~ShellHost() override {
        player::PlayerPumpRequests::instance().uninstall(player_ ? &player_->async() : nullptr);
        if (runningHost == this) runningHost = nullptr;
    }

    int status() const { return status_; }

    // ---- The application's delegate

    bool didFinishLaunching(hostuikit::Application& application, const hostuikit::LaunchOptions&) override {
        const hostcg::Rect screen = hostuikit::Screen::main().bounds();
        window_ = std::make_shared<hostuikit::Window>(screen);
        // The window's root controller holds the stage view in its container
        // and answers the stage view's orientation and full-screen questions.
        view_ = std::make_shared<CTStageView>(screen, nullptr, &application.surface());
        view_->setOfferedPlanes(options_.stageVideoPlanes);
        installStageVideoViews();
        hosts_ = std::make_unique<CTStandaloneHosts>(*view_);
        root_ = std::make_shared<CTStandaloneViewController>(*hosts_);
        hosts_->setController(root_.get());
        root_->setInitialOrientation(application.interfaceOrientation());
        root_->prepareView(screen, hosts_.get(), view_);
        view_->setNextResponder(root_.get());
        window_->setRootViewController(root_);
        // Headless, the frames below are the display link's ticks.
        view_->_stopAnimation();
        window_->makeKeyAndVisible();
        // Every StageText of the content gets the device's text control.
        qvmplus::CTStageText::install(this);
        // No edit reaches a text field while the application resigns active.
        TextEditController::setResignationQuery([] {
            return runningHost && runningHost->controller_ && runningHost->controller_->inResignation();
        });
        // Before the player exists: its telemetry start-up reads them when
        // no configuration file is beside the application.
        applyCompanionSettings(CTAppDescriptor::activeDescriptor().debugMode());
        std::vector<std::string> process{"nimbra"};
        process.insert(process.end(), options_.arguments.begin(), options_.arguments.end());
        controller_ = std::make_unique<CTAppController>(*this, CTAppDescriptor::activeDescriptor(), process);
        controller_->setApplicationWindow(window_);
        // The launch image shows from now until the stage is shown.
        if (CTDefaultImageViewController* launch = controller_->defaultImageViewController()) {
            launch->loadView();
            launch->viewDidLoad();
        }
        root_->setStageShownHandler([this] {
            if (controller_) controller_->stageLoaded();
            launchImage_.reset();
        });
        exitRelay_.setController(controller_.get());
        CTRuntime::setExitDelegate(&exitRelay_);
        controller_->applicationDidFinishLaunching();
        hostfoundation::RunLoop::main().perform(kLoadStep, [this] { waitForContent(); });
        return true;
    }
    void willResignActive(hostuikit::Application&) override {
        if (controller_) controller_->applicationWillResignActive();
    }
    void didBecomeActive(hostuikit::Application&) override {
        if (controller_) controller_->applicationDidBecomeActive();
    }
    void didEnterBackground(hostuikit::Application&) override {
        if (controller_) controller_->applicationDidEnterBackground();
    }
    void willEnterForeground(hostuikit::Application&) override {
        if (controller_) controller_->applicationWillEnterForeground();
    }
    void willTerminate(hostuikit::Application&) override {
        if (controller_) controller_->applicationWillTerminate();
    }
    void didReceiveMemoryWarning(hostuikit::Application&) override {
        if (controller_) controller_->applicationDidReceiveMemoryWarning();
    }
    bool handleOpenURL(hostuikit::Application&, const std::string& url) override {
        if (!controller_) return false;
        controller_->openUrl(url, std::nullopt, std::nullopt);
        return true;
    }

    // What is left once the application returned: the stage view lets go of
    // the player, then the runtime goes (when termination did not run).
    void finish() {
        qvmplus::CTStageText::install(nullptr);
        TextEditController::setResignationQuery(nullptr);
        releaseStage();
        ctshell::runExitCleanup();
        if (sound_) sound_->forgetPlayer();
        controller_.reset();
        if (view_) view_->setNextResponder(nullptr);
        window_.reset();
        root_.reset();
        hosts_.reset();
        view_.reset();
        CTRuntime::setExitDelegate(nullptr);
        CTRuntime::setToplevelHost(nullptr);
    }

    // ---- The stage text's host: the one stage view of the shell

    hostuikit::View* stageViewFor(qvmplus::StageObject* stage) override {
        return stage ? view_.get() : nullptr;
    }
    bool hasPlayer(hostuikit::View* stageView) override {
        return stageView == view_.get() && view_ && view_->player();
    }
    bool isFullScreenNonInteractive(hostuikit::View* stageView) override {
        player::View* core = stageView == view_.get() && view_ ? view_->stageCoreView() : nullptr;
        return core && core->isFullScreen() && !core->isFullScreenInteractive();
    }
    bool fullScreenArea(hostuikit::View* stageView, hostcg::Rect& pixels) override {
        player::View* core = stageView == view_.get() && view_ ? view_->stageCoreView() : nullptr;
        if (!core || !core->isFullScreen()) return false;
        const hostcg::Rect r = view_->fullScreenRect();
        const double scale = CTUtilities::scale();
        pixels = {{r.origin.x * scale, r.origin.y * scale}, {r.size.width * scale, r.size.height * scale}};
        return true;
    }
    bool isReorienting(hostuikit::View* stageView) override {
        return stageView == view_.get() && view_ && view_->isReorienting();
    }
    void scrollRectIntoView(hostuikit::View* stageView, const hostcg::Rect& rect,
                            const hostcg::Rect& visible) override {
        if (stageView != view_.get() || !root_) return;
        if (CTStandaloneView* container = root_->standaloneView())
            container->stageViewController().scrollRectIntoView(rect, visible);
    }
    bool softKeyboardPanning() override {
        return CTAppDescriptor::activeDescriptor().softKeyboardBehavior() != "none";
    }
    double screenScale() override { return CTUtilities::scale(); }

    // ---- The web view's host: the same stage view

    hostuikit::View* hostViewFor(player::CorePlayer* player) override {
        return player && view_ && view_->player() == player ? view_.get() : nullptr;
    }
    void setStageWebViewScrolled(hostuikit::View* stageView, bool on) override {
        if (stageView != view_.get() || !root_) return;
        if (CTStandaloneView* container = root_->standaloneView())
            container->stageViewController().setStageWebViewScrolled(on);
    }

    // ---- AppControllerHost

    bool enterPlayer(const std::function<void()>& work) override {
        CTPlayer* player = startedPlayer();
        if (!player) return false;
        return player::enterPlayer(*player, [&] { inRuntimeCode(work); });
    }
    int32_t apiLevel() override { return player_ ? player_->application().apiLevel() : 0; }
    double frameRate() override {
        player::ScriptPlayer* root = player_ ? player_->rootPlayer() : nullptr;
        return root && root->frameRate() > 0 ? root->frameRate() : 30;
    }
    bool processMessages(int32_t budgetMillis) override {
        if (!player_) return false;
        return player::enterPlayer(*player_, [&] { player_->async().pumpMessages(budgetMillis); });
    }
    void loadApplicationAndContent(const std::vector<std::string>& arguments) override {
        std::ostringstream errors;
        started_ =
            ctshell::loadApplicationAndContent(arguments, CTAppDescriptor::activeDescriptor(), *this, errors);
        reportErrors(errors.str());
    }
    void setActive(bool active) override {
        if (player_) player_->isActive = active;
    }
    bool controllerInvoke(const InvokeRequest& request) override { return sendInvoke(request); }
    void closeForTermination() override {
        if (qvmplus::ApplicationObject* application = nativeApplication()) application->set_autoExit(false);
        if (CTWindow* window = view_ ? view_->stageWindow() : nullptr) {
            controller_->setInSystemInitiatedExitSequence(true);
            window->close();
        }
        // An end the application asked for has had its "exiting" already.
        if (qvmplus::ApplicationObject* application = nativeApplication();
            application && !exitRelay_.requested())
            qvmplus::dispatchTypedEvent(application, qvmplus::EventArgs{.type = eventType("exiting")});
    }
    void releaseMemory() override {
        if (HXgc::GC* gc = player_ ? player_->legacy().collector() : nullptr) gc->collect(false, false);
    }
    void markStageDirty() override {
        if (view_) view_->layer().setNeedsDisplay();
    }
    void runExitCleanup() override {
        releaseStage();
        ctshell::runExitCleanup();
        runtime_ = nullptr;
        player_ = nullptr;
        if (sound_) sound_->forgetPlayer();
    }
    void exitProcess(int32_t code) override {
        if (!statusFixed_) status_ = code;
        statusFixed_ = true;
        hostfoundation::RunLoop::main().stop();
    }

    bool compatibilityFlag() override { return false; }
    // Headless, the run's own frames are the display link.
    void restartAnimation(bool onTimer) override { (void)onTimer; }
    void setPlayerActive(bool active) override {
        if (player_) player_->setActivationState(active);
    }
    void setPlayerIsActive(bool active) override {
        if (player_) player_->isActive = active;
    }
    void accountFrameTime() override {}
    bool debuggerAlertShowing() override { return player_ && player_->debuggerAlertShowing; }
    void sendOffscreen() override {
        if (player_)
            player_->lifecycle().handlePlatformEvent(
                player::PlayerLifecycle::PlatformEvent::kWillResignActive, nullptr);
    }
    void sendOnscreen() override {
        if (player_)
            player_->lifecycle().handlePlatformEvent(player::PlayerLifecycle::PlatformEvent::kDidBecomeActive,
                                                     nullptr);
    }
    void pausePlayer() override {
        if (player_) player_->lifecycle().pause();
    }
    void resumePlayer() override {
        if (player_) player_->lifecycle().resume();
    }
    void dispatchSuspend() override {
        if (qvmplus::ApplicationObject* application = nativeApplication())
            qvmplus::dispatchTypedEvent(application, qvmplus::EventArgs{.type = eventType("suspend")});
    }
    int32_t soundsPlaying() override { return player_ ? player_->lifecycle().soundCount() : 0; }
    bool executeInBackground() override { return player_ && player_->getExecuteInBackground(); }
    void scrollEditedTextIntoView() override {}
    // Location updates go on while the globals' geolocation source has
    // listeners, and from system 7.0 only while it is not muted.
    bool isLocationUpdateEnabled() override {
        player::VirtualGlobals* platform = player_ ? player_->globals()->virtualGlobals : nullptr;
        player::SensorEventSource* source = platform ? platform->geolocationSource() : nullptr;
        if (!source || source->listenerCount() == 0) return false;
        return !systemVersionAtLeast(hostuikit::Device::current().systemVersion(), "7.0") ||
               !source->isMuted();
    }
    void noteAppDidBecomeActive() override {}
    void storeLaunchImageView(std::shared_ptr<hostuikit::View> view,
                              std::shared_ptr<const hostcg::Image> image) override {
        if (!root_) return;
        root_->storeImageView(std::move(view));
        launchImage_ = std::move(image);
    }

    // ---- StartupHost

    std::string resourceFolder() override { return hostfoundation::Bundle::main().resourcePath(); }
    bool readApplicationDescriptor(const std::string& path, std::string* error) override {
        if (!readThroughFileStream(path, &descriptorText_, error)) return false;
        if (descriptorText_.rfind("\xEF\xBB\xBF", 0) == 0) descriptorText_.erase(0, 3);
        if (!parseDescriptor(error)) {
            *error = path + ": " + *error;
            return false;
        }
        return true;
    }
    // The file's bytes as script reads them: a FileStream opened on a File
    // of the path with no mode (reading), as many bytes as the file's size
    // read into a byte array, then closed.
    bool readThroughFileStream(const std::string& path, std::string* out, std::string* error) {
        player::PlayerQvmCore* vm = runtime_->core();
        qvmplus::Toplevel* toplevel = runtime_->runtimeToplevel();
        // The runtime's own code, which may use the file API.
        qvmplus::CodeContextFrame code(vm, runtime_->codeContext());
        qvmplus::TryFrame frame(vm);
        try {
            qvmplus::ClassClosure* fileClass = vm->playerClass(toplevel, "vantel.filesystem:File");
            qvmplus::ClassClosure* streamClass = vm->playerClass(toplevel, "vantel.filesystem:FileStream");
            if (!fileClass || !streamClass) {
                *error = path + ": cannot be read";
                return false;
            }
            qvmplus::Atom fileArgs[2] = {fileClass->atom(), text(path)->atom()};
            auto* file = dynamic_cast<qvmplus::FileObject*>(
                qvmplus::QvmCore::atomToScriptObject(fileClass->construct(1, fileArgs)));
            auto* stream = dynamic_cast<qvmplus::FileStreamObject*>(streamClass->constructNoArgs());
            auto* bytes = dynamic_cast<qvmplus::ByteArrayObject*>(
                toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
            if (!file || !stream || !bytes) {
                *error = path + ": cannot be read";
                return false;
            }
            stream->open(file, nullptr);
            const double size = file->get_size();
            stream->readBytes(bytes, 0, size >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(size));
            stream->close();
            out->assign(reinterpret_cast<const char*>(bytes->byteArray().data()),
                        bytes->byteArray().length());
            return true;
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            *error = path + ": cannot be read (" + errorText(thrown) + ")";
            return false;
        }
    }
    void setApplicationIdentity(const std::string& applicationId) override {
        runtime_->setApplicationIdentity(runtime_->runtimeToplevel(), text(applicationId),
                                         runtime_->core()->emptyString());
    }
    void storeApplicationDescriptor() override {
        auto* application = dynamic_cast<qvmplus::ApplicationObject*>(runtime_->createNativeApplication());
        std::string error;
        if (application) application->setApplicationDescriptor(parseDescriptor(&error));
    }
    void setApplicationVersion(const std::string& version) override {
        runtime_->setApplicationVersion(version);
    }
    void setResolveUrlsAgainstRoot(bool on) override { resolveAgainstRoot_ = on; }
    void installWindowClosedHook() override { windowClosedHook_ = true; }
    // File values are null on this build: the folder is only kept.
    void setApplicationFolder(const std::string& folder) override { applicationFolder_ = folder; }
    void setRootContentUrl(const std::string& url) override { rootUrl_ = url; }
    void setMaxContentVersion(int32_t version) override { maxContentVersion_ = version; }
    int32_t maxContentVersion() override {
        return maxContentVersion_ > 0 ? maxContentVersion_ : runtime_->maxContentVersion();
    }
    bool allowNewerContent() override { return runtime_->allowNewerContent(); }
    std::optional<int32_t> contentVersionOf(const std::string& url) override {
        return runtime_->contentVersionOfAppUrl(url);
    }
    // The level the descriptor's namespace and the root content's version
    // give also lowers the player's API version number.
    void limitApiLevel(int32_t level) override {
        if (player_->application().apiLevel() > level) player_->application().setApiLevel(level);
        if (player_->contexts3D().apiVersionNumber() > level)
            player_->contexts3D().setApiVersionNumber(level);
    }
    // The packaged extensions of the information list's ids, from the
    // bundle's resources, before the root content (in the player: the
    // start-up runs entered).
    void loadExtensions(const std::vector<std::string>& ids) override {
        if (player_) (void)loadPackagedExtensions(player_, resourceFolder(), ids);
    }
    bool createInitialWindow(const InitialWindowOptions& options, const std::string& title) override {
        qvmplus::Toplevel* toplevel = runtime_->runtimeToplevel();
        qvmplus::Atom none[1] = {qvmplus::nullObjectAtom};
        qvmplus::ScriptObject* launch =
            qvmplus::QvmCore::atomToScriptObject(toplevel->objectClass()->construct(0, none));
        const std::pair<const char*, bool> flags[] = {{"transparent", options.transparent},
                                                      {"minimizable", options.minimizable},
                                                      {"maximizable", options.maximizable},
                                                      {"resizable", options.resizable}};
        for (const auto& [name, on] : flags)
            toplevel->setPublicProperty(launch->atom(), text(name),
                                        on ? qvmplus::trueAtom : qvmplus::falseAtom);
        qvmplus::ScriptObject* window = runtime_->createInitialWindow(launch, text(title));
        // The first window hands the process's player to the stage view.
        view_->adoptPlayer(player_, &ShellHost::windowDidClose);
        CTWindow* platformWindow = view_->stageWindow();
        if (!platformWindow) return false;
        platformWindow->windowObject = window;
        if (auto* scriptWindow = dynamic_cast<qvmplus::WindowObject*>(window)) {
            scriptWindow->setPlatformWindow(platformWindow);
            // The platform window takes the script window's options and the
            // application's window.
            if (player::WindowInitOptions* record = scriptWindow->initOptions())
                platformWindow->initFromOptions(*record);
        }
        initialWindow_ = window;
        hasWindow_ = true;
        return true;
    }
    void loadRootContent(const std::string& url) override {
        std::string path = url;
        if (url.rfind("app:/", 0) == 0) path = resourceFolder() + "/" + url.substr(5);
        // The application's content plays in its sandbox at its app: URL
        // unless the run names another.
        player::RootContentSandbox sandbox{"application", url};
        if (!options_.sandbox.empty() || !options_.url.empty()) sandbox = {options_.sandbox, options_.url};
        player_->setRootContentSandbox(sandbox);
        const std::string fileUrl = "file://" + std::filesystem::absolute(path).string();
        // The root starts as its first frame arrives, its toplevel seeded and
        // the view sized.
        if (runtime_ && runtime_->core()) runtime_->core()->randomSeed = options_.seed;
        player_->rootReady = [this](player::ScriptPlayer* root) { sizeView(root); };
        // Loaded once the start-up's entry is over.
        hostfoundation::RunLoop::main().perform(0, [this, fileUrl] {
            if (player_) player_->loadMovieWithUrl(fileUrl.c_str());
        });
    }
    bool hasInitialWindow() override { return hasWindow_; }
    // The view's first draw fits the stage and sends "resize" to its
    // listeners.
    void dispatchStageResize() override {}
    void activateInitialWindow() override {
        if (CTWindow* window = view_ ? view_->stageWindow() : nullptr) window->activate();
    }
    void dispatchPrimaryStatus() override {
        if (qvmplus::ApplicationObject* application = nativeApplication())
            qvmplus::dispatchTypedEvent(application, qvmplus::StatusEventArgs{.type = eventType("status"),
                                                                              .code = text("primary"),
                                                                              .level = text("status")});
    }
    void startupInvoke(const InvokeRequest& request) override { (void)sendInvoke(request, true); }
    void forgetInitialWindow() override {
        hasWindow_ = false;
        initialWindow_ = nullptr;
    }
    bool anotherWindowOpen() override { return false; }
    // The window's close asked its collector for a full collection already.
    void requestFullCollection() override {}
    bool autoExit() override {
        qvmplus::ApplicationObject* application = nativeApplication();
        return !application || application->get_autoExit();
    }
    bool dispatchExiting() override {
        qvmplus::ApplicationObject* application = nativeApplication();
        return application &&
               qvmplus::dispatchTypedEvent(
                   application, qvmplus::EventArgs{.type = eventType("exiting"), .cancelable = true});
    }
    void cancelSystemExit() override {
        if (runtime_) runtime_->cancelSystemExit();
    }
    void requestExit(int32_t code) override {
        if (runtime_) runtime_->requestExit(code);
    }

private:
    // ---- The run

    CTPlayer* startedPlayer() {
        if (player_) return player_;
        if (runtime_) return nullptr;
        CTRuntime::setPlayerLibrary(&player::playerLibrary());
        CTRuntime::setToplevelHost(&toplevelHost_);
        runtime_ = CTRuntime::instance();
        CTPlayerHolder::setSettingsFile(options_.config);
        runtime_->start(std::filesystem::path(bundle_).u16string(),
                        std::filesystem::path(contentPath_).u16string(), options_.debugger, false, nullptr);
        if (!runtime_->core() || !runtime_->holder() || !runtime_->holder()->ctPlayer()) {
            std::fprintf(err_, "nimbra: the runtime could not start\n");
            return nullptr;
        }
        player_ = runtime_->holder()->ctPlayer();
        // Every StageWebView of the content gets the device's web view; its
        // file: URLs read the application's and the storage folder only.
        qvmplus::PlatformWebViewIOS::install(
            this, {runtime_->applicationDirectoryPath(), runtime_->storageDirectory()});
        if (options_.soundMix) {
            // The host outlives the player: the sounds its last collection
            // finalizes still ask it.
            sound_ = std::make_unique<player::PlayerSoundHost>(player_, options_.soundMix);
            player_->setSoundHost(sound_.get());
        }
        player_->setConsoleStreams(out_, err_);
        player_->setDelegate(controller_.get());
        // A block that arrives between frames has its messages serviced
        // then, not at the next frame.
        player::PlayerPumpRequests::instance().install(&player_->async(),
                                                       [player = player_] { player->requestAsyncService(); });
        // The player watches the device's network from the start.
        (void)player_->networkDetector();
        player::enterPlayer(*player_, [&] {
            runtime_->core()->aotBlocks.push_back(&block_);
            for (const qvmplus::AotBlockInfo* library : options_.libraryBlocks)
                if (library) runtime_->core()->aotBlocks.push_back(library);
        });
        return player_;
    }

    // Work of the start-up and the lifecycle, inside the player: a script
    // error it raises is reported, and what follows goes on. (The runtime's
    // calls that run script as its own code enter its code context
    // themselves.)
    void inRuntimeCode(const std::function<void()>& work) {
        player::PlayerQvmCore* vm = runtime_ ? runtime_->core() : nullptr;
        if (!vm) return work();
        qvmplus::TryFrame frame(vm);
        try {
            work();
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            reportErrors(errorText(thrown) + "\n");
        }
    }

    std::string errorText(const qvmplus::ScriptThrow& thrown) {
        player::PlayerQvmCore* vm = runtime_->core();
        std::string message = "an error of the runtime's code";
        qvmplus::TryFrame frame(vm);
        frame.setKind(qvmplus::TryFrame::kCatchAllToo);
        try {
            if (qvmplus::ScriptException* error = thrown.exception)
                message = qvmplus::UTF8StringCopy(vm->atomToString(error->atom())).c_str();
        } catch (const qvmplus::ScriptThrow&) {
            frame.resumeAfterThrow();
        }
        return message;
    }

    void reportErrors(const std::string& text) {
        if (text.empty()) return;
        std::fputs(text.c_str(), err_);
        std::fflush(err_);
        ++startupErrors_;
    }

    void waitForContent() {
        if (stopping_) return;
        player::ScriptPlayer* root = player_ ? player_->rootPlayer() : nullptr;
        if (root && root->isLoadComplete()) return contentLoaded(root);
        const bool failedStart = controller_->haveEnteredQvm() && !started_;
        if (failedStart || ++loadSteps_ > kLoadSteps || (controller_->haveEnteredQvm() && !player_)) {
            if (!failedStart)
                std::fprintf(err_, "nimbra: %s: not a content file this player can run\n", rootUrl_.c_str());
            return end(CTShellMain::kBadInputStatus);
        }
        hostfoundation::RunLoop::main().perform(kLoadStep, [this] { waitForContent(); });
    }

    // The root movie is ready and about to start: the container and the
    // stage view in it cover the view's size.
    void sizeView(player::ScriptPlayer* root) {
        const player::SRECT& frame = root->frameRect();
        const double scale = CTUtilities::scale();
        const int32_t width = options_.viewWidth > 0 ? options_.viewWidth : (frame.xmax - frame.xmin) / 20;
        const int32_t height = options_.viewHeight > 0 ? options_.viewHeight : (frame.ymax - frame.ymin) / 20;
        const hostuikit::Rect viewFrame{{0, 0}, {width / scale, height / scale}};
        if (CTStandaloneView* container = root_->standaloneView()) container->setFrame(viewFrame);
        view_->setFrame(viewFrame);
        viewSized_ = true;
    }

    void contentLoaded(player::ScriptPlayer* root) {
        if (player_) player_->rootReady = nullptr;
        // Content that never started (its first frame failed) is shown all the same.
        if (!viewSized_) sizeView(root);
        // The first window shown, the first status and invoke.
        enterPlayer([&] { dispatchInitialInvoke(CTAppDescriptor::activeDescriptor(), *this); });
        const double fps = options_.fps > 0 ? options_.fps : root->frameRate();
        interval_ = 1.0 / std::max(fps, 0.01);
        if (!options_.pngFolder.empty()) {
            std::error_code failure;
            std::filesystem::create_directories(options_.pngFolder, failure);
            if (!std::filesystem::is_directory(options_.pngFolder)) {
                std::fprintf(err_, "nimbra: %s: the folder cannot be made\n", options_.pngFolder.c_str());
                return end(CTShellMain::kBadInputStatus);
            }
        }
        if (options_.frames == 0) return end(0);
        // The start played the first frame and asked for a repaint: the
        // display's first refresh shows it before the next tick runs.
        if (player_ && player_->framesEnabled()) {
            showWindowOnStage();
            view_->_drawStage(true);
            if (!writeFrame()) return end(CTShellMain::kBadInputStatus);
            frames_ = 1;
            if (options_.logNativeViews) logNativeViews();
            // Shown: the stage view hears that it loaded, and the launch
            // image gives way to it before the next frame.
            player::enterPlayer(*player_, [&] { player_->sendDidLoadOnce(); });
            if (options_.failOnError && player_ && player_->errorReports() > 0)
                return end(CTShellMain::kErrorStatus);
            if (options_.frames >= 0 && frames_ >= options_.frames) {
                if (hostuikit::Application::shared().hasWindow()) return;
                return end(statusFixed_ ? status_ : 0);
            }
        }
        hostfoundation::RunLoop::main().perform(interval_, [this] { playFrame(); });
    }

    // One tick of the display link: the frame's input lines, the player's
    // frame and the stage painted, the picture written.
    void playFrame() {
        if (stopping_) return;
        // The sound up to the frame's time, then its input lines.
        renderSound();
        if (input_)
            for (const hostuikit::ScriptedEvent& event : input_->release(uint64_t(frames_))) {
                if (!player_) break;
                applyInput(event);
            }
        if (!player_) return end(status_);
        showWindowOnStage();
        view_->_displayTimerDraw();
        ++frames_;
        if (!writeFrame()) return end(CTShellMain::kBadInputStatus);
        if (options_.logNativeViews) logNativeViews();
        if (!errorNoted_ && player_ && player_->errorReports() > 0 && !options_.firstErrorNote.empty()) {
            std::fprintf(err_, "%s\n", options_.firstErrorNote.c_str());
            std::fflush(err_);
            errorNoted_ = true;
        }
        if (options_.failOnError && player_ && player_->errorReports() > 0)
            return end(CTShellMain::kErrorStatus);
        if (!player_ || player_->closing()) return end(statusFixed_ ? status_ : 0);
        if (options_.endAfterFrame && options_.endAfterFrame()) return end(statusFixed_ ? status_ : 0);
        if (options_.frames >= 0 && frames_ >= options_.frames) {
            // A window keeps the last frame until it is closed.
            if (hostuikit::Application::shared().hasWindow()) return;
            return end(statusFixed_ ? status_ : 0);
        }
        hostfoundation::RunLoop::main().perform(interval_, [this] { playFrame(); });
    }

    // Before a frame's tick, the sounds the frames so far started play up to
    // its content time; the channels that ended meanwhile complete in its
    // tick, after its frame scripts (as the headless player orders them).
    void renderSound() {
        if (!sound_ || !player_ || !options_.renderSound) return;
        player::enterPlayer(*player_, [&] { sound_->serviceChannels(); });
        options_.renderSound(frames_ * interval_ * 1000.0);
    }

    // Mouse and key lines reach the stage's core view as an attached mouse
    // and keyboard give them; touch lines are the application's touches,
    // which take the stage view's touch path; activation lines and the
    // device's lines are the application's lifecycle.
    void applyInput(const hostuikit::ScriptedEvent& event) {
        using Kind = hostuikit::ScriptedEvent::Kind;
        hostuikit::Application& application = hostuikit::Application::shared();
        const double now = hostfoundation::HostClock::now();
        const double scale = CTUtilities::scale();
        switch (event.kind) {
        case Kind::TouchBegin:
            application.touches().down(event.finger, {event.x / scale, event.y / scale}, now,
                                       hostuikit::Window::keyWindow());
            return;
        case Kind::TouchMove:
            application.touches().move(event.finger, {event.x / scale, event.y / scale}, now);
            return;
        case Kind::TouchEnd:
            application.touches().up(event.finger, {event.x / scale, event.y / scale}, now);
            return;
        case Kind::Activate:
            application.simulateBecomeActive();
            return;
        case Kind::Deactivate:
            application.simulateResignActive();
            return;
        case Kind::Acceleration:
            // A reading of the device's accelerometer, stamped now.
            hostuikit::Accelerometer::shared().deliver({now, event.x, event.y, event.z});
            return;
        // The location service's fixes, failures and the user's decision,
        // heard by the managers that are updating.
        case Kind::Location: {
            hostcl::Location fix;
            fix.timestamp = now;
            fix.coordinate = {event.x, event.y};
            fix.horizontalAccuracy = fix.verticalAccuracy = 10;
            hostcl::LocationManager::deliverLocation(fix);
            return;
        }
        case Kind::LocationDenied:
            hostcl::LocationManager::failWithError(hostcl::kErrorDenied);
            return;
        case Kind::Authorization:
            hostcl::LocationManager::changeAuthorizationStatus(event.code);
            return;
        case Kind::Network:
            // The device's reachability changed: the player's detector hears
            // it on the next pass of the main run loop, at the line's time.
            if (player_->networkDetector()) hostsc::Reachability::triggerChangeForTesting();
            return;
        case Kind::WebView:
            // The first web view over the stage follows its page's link.
            if (view_)
                for (const std::shared_ptr<hostuikit::View>& child : view_->subviews())
                    if (auto* web = child->tag() == CTStageView::kWebViewTag
                                        ? dynamic_cast<hostuikit::WebView*>(child.get())
                                        : nullptr) {
                        if (!web->followLink(size_t(event.code)))
                            std::fprintf(err_, "nimbra: events line %d: the web view has no link %d\n",
                                         event.line, event.code);
                        break;
                    }
            return;
        case Kind::Alert:
            if (hostuikit::AlertView* alert = hostuikit::AlertView::frontmost()) {
                if (!alert->pressButton(event.code - 1))
                    std::fprintf(err_, "nimbra: events line %d: the alert has no button %d\n", event.line,
                                 event.code);
            } else {
                std::fprintf(err_, "nimbra: events line %d: no alert is shown\n", event.line);
            }
            return;
        case Kind::KeyDown:
        case Kind::KeyUp: {
            // A text control that edits takes the keys before the stage.
            const std::string character = event.charCode > 0 && event.charCode < 0x10000
                                              ? hostuikit::toUTF8(std::u16string(1, char16_t(event.charCode)))
                                              : std::string();
            if (hostuikit::TextInput::typeKey({event.code, character, event.kind == Kind::KeyDown})) return;
            break;
        }
        default:
            break;
        }
        player::View* view = view_->stageCoreView();
        if (!lines_.apply(*player_, view, event, [this] { return player_ != nullptr; }))
            application.apply(event, now);
    }

    void logNativeViews() {
        if (!view_) return;
        for (const std::shared_ptr<hostuikit::View>& child : view_->subviews()) {
            auto* web = child->tag() == CTStageView::kWebViewTag
                            ? dynamic_cast<hostuikit::WebView*>(child.get())
                            : nullptr;
            if (!web) continue;
            const hostuikit::Rect frame = web->frame();
            LoggedPlacement& logged = placementsLogged_[web];
            if (logged.placements == web->placements() && logged.frame == frame) continue;
            logged = {web->placements(), frame};
            std::fprintf(err_, "nimbra: frame %d: web view at (%g, %g, %g, %g), placed %d times\n",
                         int(frames_), frame.origin.x, frame.origin.y, frame.size.width, frame.size.height,
                         logged.placements);
        }
        // The native text editor shown over a field, wherever it goes.
        for (const std::shared_ptr<hostuikit::View>& child : view_->subviews()) {
            auto* editor = dynamic_cast<hostuikit::TextInput*>(child.get());
            if (!editor) continue;
            const std::optional<hostuikit::Rect> frame =
                editor->isHidden() ? std::nullopt : std::optional<hostuikit::Rect>(editor->frame());
            std::optional<hostuikit::Rect>& logged = editorsLogged_[editor];
            if (logged == frame) continue;
            logged = frame;
            if (frame)
                std::fprintf(err_, "nimbra: frame %d: text editor at (%g, %g, %g, %g)\n", int(frames_),
                             frame->origin.x, frame->origin.y, frame->size.width, frame->size.height);
            else
                std::fprintf(err_, "nimbra: frame %d: text editor hidden\n", int(frames_));
        }
        // The stage view moved for the soft keyboard.
        const double up = view_->transform().ty == 0 ? 0 : -view_->transform().ty;
        if (up != stageShiftLogged_) {
            stageShiftLogged_ = up;
            ++stageMoves_;
            std::fprintf(err_, "nimbra: frame %d: the stage view moved up %g points\n", int(frames_), up);
        }
    }

    // The stage, once content has made it, answers its nativeWindow with
    // the initial window.
    void showWindowOnStage() {
        if (windowOnStage_ || !initialWindow_) return;
        if (qvmplus::StageObject* stage = qvmplus::StageObject::ofPlayerOf(initialWindow_)) {
            stage->setNativeWindow(initialWindow_);
            windowOnStage_ = true;
        }
    }

    // The picture of the frame, written as the headless view writes its
    // frames (the same encoder over the context's painted surface, which
    // holds what was presented), so the two give the same files.
    bool writeFrame() {
        hostuikit::Application& application = hostuikit::Application::shared();
        if (options_.pngFolder.empty() || application.hasWindow() ||
            application.memorySurface().presentCount() == 0)
            return true;
        auto* context = dynamic_cast<player::CpuDisplayContext*>(view_->displayContext());
        player::BitmapSurface* picture = context ? context->pixelSurface() : nullptr;
        player::ViewSize size = context ? context->size() : player::ViewSize{};
        // A GL context's picture is the one it presented last.
        std::unique_ptr<player::HeadlessRenderHost> host;
        std::unique_ptr<player::BitmapSurface> copy;
        player::ViewDisplayContext::PresentedPicture presented;
        if (!context && view_->displayContext() && view_->player() &&
            view_->displayContext()->presentedPicture(presented)) {
            host = std::make_unique<player::HeadlessRenderHost>(view_->player());
            copy.reset(host->newCpuSurface(presented.width, presented.height, player::kSurfaceArgb32));
            auto* pixels = dynamic_cast<player::CpuBitmapSurface*>(copy.get());
            if (!pixels) return true;
            for (int32_t row = 0; row < presented.height; ++row)
                std::memcpy(pixels->storageRow(row),
                            reinterpret_cast<const uint8_t*>(presented.pixels) +
                                size_t(row) * presented.stride,
                            size_t(presented.width) * 4);
            picture = copy.get();
            size = {presented.width, presented.height};
        }
        if (!picture) return true;
        // Until the stage is shown the window shows the launch image, over
        // the whole screen.
        std::unique_ptr<player::BitmapSurface> launch;
        if (launchImage_ && root_ && root_->imageView() && size.width > 0 && size.height > 0) {
            if (!host) host = std::make_unique<player::HeadlessRenderHost>(view_->player());
            launch.reset(host->newCpuSurface(size.width, size.height, player::kSurfaceArgb32));
            auto* target = dynamic_cast<player::CpuBitmapSurface*>(launch.get());
            const hostcg::BitmapContext& image = launchImage_->bitmap();
            if (target && target->hasPixels() && image.width() > 0 && image.height() > 0) {
                for (int32_t row = 0; row < size.height; ++row) {
                    auto* d = reinterpret_cast<uint32_t*>(target->storageRow(row));
                    const int y = int(int64_t(row) * image.height() / size.height);
                    for (int32_t x = 0; x < size.width; ++x)
                        d[x] = image.pixel(int(int64_t(x) * image.width() / size.width), y);
                }
                return writePicture(launch.get(), size);
            }
        }
        // The stage video's platform view shows under the stage while the
        // stage's layer is not opaque.
        auto* video = dynamic_cast<CTVideoView*>(view_->videoView());
        if (video && !view_->isLayerOpaque() && !video->isHidden() && size.width > 0 && size.height > 0) {
            auto* pixels = dynamic_cast<player::CpuBitmapSurface*>(picture);
            const size_t stride = size_t(size.width) * 4;
            std::vector<uint8_t> under(stride * size_t(size.height), 0);
            for (size_t i = 3; i < under.size(); i += 4) under[i] = 255;
            if (pixels && pixels->hasPixels() &&
                video->drawInto(under.data(), size.width, size.height, stride, view_->frame().origin,
                                CTUtilities::scale())) {
                if (!host) host = std::make_unique<player::HeadlessRenderHost>(view_->player());
                std::unique_ptr<player::BitmapSurface> composed(
                    host->newCpuSurface(size.width, size.height, player::kSurfaceArgb32));
                auto* target = dynamic_cast<player::CpuBitmapSurface*>(composed.get());
                if (target && target->hasPixels()) {
                    for (int32_t row = 0; row < size.height; ++row) {
                        const uint8_t* s = pixels->storageRow(row);
                        const uint8_t* u = under.data() + size_t(row) * stride;
                        uint8_t* d = target->storageRow(row);
                        for (int32_t x = 0; x < size.width * 4; x += 4) {
                            const uint32_t keep = 255u - s[x + 3];
                            for (int k = 0; k < 3; ++k)
                                d[x + k] = uint8_t(s[x + k] + (u[x + k] * keep + 127) / 255);
                            d[x + 3] = 255;
                        }
                    }
                    copy = std::move(composed);
                    picture = copy.get();
                }
            }
        }
        // The native text controls over the stage show in the picture.
        if (view_->hasNativeViews() && size.width > 0 && size.height > 0) {
            auto* pixels = dynamic_cast<player::CpuBitmapSurface*>(picture);
            if (pixels && pixels->hasPixels()) {
                hostcg::BitmapContext frame(size.width, size.height);
                for (int32_t row = 0; row < size.height; ++row)
                    std::memcpy(frame.data() + size_t(row) * size_t(size.width), pixels->storageRow(row),
                                size_t(size.width) * 4);
                view_->drawNativeViews(frame);
                if (!host) host = std::make_unique<player::HeadlessRenderHost>(view_->player());
                std::unique_ptr<player::BitmapSurface> composed(
                    host->newCpuSurface(size.width, size.height, player::kSurfaceArgb32));
                auto* target = dynamic_cast<player::CpuBitmapSurface*>(composed.get());
                if (target && target->hasPixels()) {
                    for (int32_t row = 0; row < size.height; ++row)
                        std::memcpy(target->storageRow(row), frame.data() + size_t(row) * size_t(size.width),
                                    size_t(size.width) * 4);
                    copy = std::move(composed);
                    picture = copy.get();
                }
            }
        }
        return writePicture(picture, size);
    }

    bool writePicture(player::BitmapSurface* picture, player::ViewSize size) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", ++framesWritten_);
        const std::string path = (std::filesystem::path(options_.pngFolder) / name).string();
        player::FileEncodeWriter writer(path);
        if (player::PngEncoder::encode(picture, player::SRECT{0, size.width, 0, size.height}, &writer, true) >
            0)
            return true;
        std::fprintf(err_, "nimbra: cannot write %s\n", path.c_str());
        return false;
    }

    // The run ends with status: the application terminates, as an exit
    // request ends it.
    void end(int status) {
        if (stopping_) return;
        stopping_ = true;
        // The sound of the last frame played, to its end.
        renderSound();
        if (options_.logNativeViews)
            std::fprintf(err_, "nimbra: the stage view moved for the soft keyboard %d times\n", stageMoves_);
        status_ = status;
        statusFixed_ = true;
        hostuikit::Application::shared().terminate();
    }

    // Both ends of the run come here before the runtime and its player go:
    // no block's thread asks the player for a pump from then on.
    void releaseStage() {
        player::PlayerPumpRequests::instance().uninstall(player_ ? &player_->async() : nullptr);
        if (view_) view_->releasePlayer();
    }

    static void windowDidClose(player::Window* window) {
        (void)window;
        ShellHost* host = runningHost;
        if (!host || !host->player_ || !host->windowClosedHook_) return;
        host->inRuntimeCode([&] { (void)handleNativeWindowClosed(*host); });
    }

    // ---- Script values

    qvmplus::String* text(const std::string& value) {
        return runtime_->core()->stringFromUTF8(value.c_str(), int32_t(value.size()));
    }

    // Event types are interned, as the listeners' types are.
    qvmplus::String* eventType(const char* type) { return runtime_->core()->internStaticLatin1(type); }

    qvmplus::ApplicationObject* nativeApplication() {
        player::PlayerQvmCore* vm = runtime_ ? runtime_->core() : nullptr;
        return vm ? dynamic_cast<qvmplus::ApplicationObject*>(vm->nativeApplication()) : nullptr;
    }

    // The descriptor's text as XML; null with the error's text when it does
    // not parse.
    qvmplus::XMLObject* parseDescriptor(std::string* error) {
        player::PlayerQvmCore* vm = runtime_->core();
        qvmplus::Toplevel* toplevel = runtime_->runtimeToplevel();
        qvmplus::TryFrame frame(vm);
        try {
            qvmplus::ClassClosure* xml = toplevel->builtinClasses()->classAt(qvmplus::kClassXML);
            qvmplus::Atom argv[2] = {qvmplus::nullObjectAtom, text(descriptorText_)->atom()};
            return dynamic_cast<qvmplus::XMLObject*>(
                qvmplus::QvmCore::atomToScriptObject(xml->construct(1, argv)));
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            *error = errorText(thrown);
            return nullptr;
        }
    }

    // "invoke" on the native application; whether a listener prevented it.
    // The first one carries the folder the process started in.
    bool sendInvoke(const InvokeRequest& request, bool withCurrentDirectory = false) {
        qvmplus::ApplicationObject* application = nativeApplication();
        if (!application) return false;
        qvmplus::Toplevel* toplevel = runtime_->runtimeToplevel();
        qvmplus::ArrayObject* argv = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        if (request.payload) {
            qvmplus::Atom none[1] = {qvmplus::nullObjectAtom};
            qvmplus::ScriptObject* payload =
                qvmplus::QvmCore::atomToScriptObject(toplevel->objectClass()->construct(0, none));
            for (const auto& [key, value] : *request.payload)
                toplevel->setPublicProperty(payload->atom(), text(key),
                                            text(payloadValueText(value))->atom());
            const qvmplus::Atom value = payload->atom();
            argv->push(&value, 1);
        }
        for (const std::optional<std::string>& argument : request.arguments) {
            const qvmplus::Atom value = argument ? text(*argument)->atom() : qvmplus::nullObjectAtom;
            argv->push(&value, 1);
        }
        qvmplus::InvokeEventArgs args{.type = eventType("invoke")};
        args.argv = argv;
        if (withCurrentDirectory)
            args.dir = runtime_->newFile(runtime_->currentDirectoryPath(runtime_->core()));
        // Without a reason the event keeps its constructor's default.
        if (request.reason) args.reason = qvmplus::EventStringArg(text(*request.reason));
        // Through the application's own dispatchEvent, which keeps the
        // invocations for listeners that come later (the content's, made
        // after the first invoke).
        qvmplus::EventObject* event = qvmplus::constructTypedEvent(runtime_->core(), toplevel, args);
        qvmplus::ScriptObject* dispatch = qvmplus::QvmCore::atomToScriptObject(
            toplevel->getPublicProperty(application->atom(), eventType("dispatchEvent")));
        if (!event || !dispatch) return false;
        qvmplus::Atom call[2] = {application->atom(), event->atom()};
        dispatch->call(1, call);
        return event->isDefaultPrevented();
    }

    const qvmplus::AotBlockInfo& block_;
    const ShellRunOptions& options_;
    std::string bundle_;
    std::string contentPath_;
    std::optional<hostuikit::ScriptedInput> input_;
    CTScriptedInput lines_;
    FILE* out_;
    FILE* err_;
    ExitRelay exitRelay_;
    CTToplevelHost toplevelHost_;
    std::shared_ptr<hostuikit::Window> window_;
    std::shared_ptr<CTStageView> view_;
    std::unique_ptr<CTStandaloneHosts> hosts_;
    std::shared_ptr<CTStandaloneViewController> root_;
    std::unique_ptr<CTAppController> controller_;
    CTRuntime* runtime_ = nullptr;
    CTPlayer* player_ = nullptr;
    // The player whose blocks ask for pumps, until the player goes.
    std::unique_ptr<player::PlayerSoundHost> sound_;
    std::string descriptorText_;
    std::string rootUrl_;
    std::string applicationFolder_;
    int32_t maxContentVersion_ = 0;
    bool resolveAgainstRoot_ = false;
    bool windowClosedHook_ = false;
    bool hasWindow_ = false;
    // The launch image while the window shows it.
    std::shared_ptr<const hostcg::Image> launchImage_;
    bool windowOnStage_ = false;
    // The initial NativeWindow: the core's native application and its
    // platform window keep it.
    qvmplus::ScriptObject* initialWindow_ = nullptr;
    bool started_ = false;
    bool stopping_ = false;
    bool viewSized_ = false;
    bool statusFixed_ = false;
    bool errorNoted_ = false;
    int status_ = 0;
    int loadSteps_ = 0;
    int startupErrors_ = 0;
    int32_t frames_ = 0;
    // What the native views' log said last of each web view, and of the
    // stage view.
    struct LoggedPlacement {
        int placements = 0;
        hostuikit::Rect frame;
    };
    std::map<const hostuikit::WebView*, LoggedPlacement> placementsLogged_;
    std::map<const hostuikit::TextInput*, std::optional<hostuikit::Rect>> editorsLogged_;
    double stageShiftLogged_ = 0;
    int stageMoves_ = 0;
    int32_t framesWritten_ = 0;
    double interval_ = 1.0 / 30;
};

} // namespace

std::string CTShellMain::writeBundle(const std::string& contentPath, const std::string& folder,
                                     std::string& error, const std::string& renderMode,
                                     const std::string& softKeyboardBehavior) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(contentPath).stem().string();
    const fs::path bundle = fs::path(folder) / (name + ".app");
    const std::string file = name + ".qvf";
    std::error_code failure;
    fs::create_directories(bundle / "META-INF" / "NIMBRA", failure);
    if (failure ||
        !fs::copy_file(contentPath, bundle / file, fs::copy_options::overwrite_existing, failure)) {
        error = bundle.string() + ": the bundle cannot be written";
        return std::string();
    }
    const std::string id = bundleIdOf(name);
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>" +
        xmlText(name) +
        "</string>\n"
        "\t<key>CFBundleIdentifier</key>\n\t<string>" +
        xmlText(id) +
        "</string>\n"
        "\t<key>CFBundleName</key>\n\t<string>" +
        xmlText(name) +
        "</string>\n"
        "\t<key>CFBundleVersion</key>\n\t<string>1.0.0</string>\n"
        "\t<key>CTInitialWindowContent</key>\n\t<string>" +
        xmlText(file) +
        "</string>\n"
        "\t<key>CTInitialWindowTitle</key>\n\t<string>" +
        xmlText(name) +
        "</string>\n"
        "\t<key>CTNamespaceURI</key>\n\t<string>" +
        kGeneratedNamespace +
        "</string>\n"
        "\t<key>renderMode</key>\n\t<string>" +
        xmlText(renderMode) + "</string>\n" +
        (softKeyboardBehavior.empty() ? std::string()
                                      : "\t<key>CTSoftKeyboardBehavior</key>\n\t<string>" +
                                            xmlText(softKeyboardBehavior) + "</string>\n") +
        "</dict>\n</plist>\n";
    const std::string descriptor =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"" +
        std::string(kGeneratedNamespace) + "\">\n  <id>" + xmlText(id) + "</id>\n  <filename>" +
        xmlText(name) + "</filename>\n  <name>" + xmlText(name) +
        "</name>\n  <versionNumber>1.0.0</versionNumber>\n  <initialWindow>\n    <content>" + xmlText(file) +
        "</content>\n    <title>" + xmlText(name) + "</title>\n    <renderMode>" + xmlText(renderMode) +
        "</renderMode>\n  </initialWindow>\n</application>\n";
    if (!writeText(bundle / "Info.plist", plist) ||
        !writeText(bundle / "META-INF" / "NIMBRA" / "application.xml", descriptor)) {
        error = bundle.string() + ": the bundle cannot be written";
        return std::string();
    }
    return bundle.string();
}

int CTShellMain::run(const qvmplus::AotBlockInfo& block, const std::string& contentPath,
                     const ShellRunOptions& options, FILE* out, FILE* err) {
    namespace fs = std::filesystem;
    std::optional<hostuikit::ScriptedInput> events;
    if (!options.events.empty()) {
        std::string error;
        events = hostuikit::ScriptedInput::parseFile(options.events, &error);
        if (!events) {
            std::fprintf(err, "nimbra: %s: %s\n", options.events.c_str(), error.c_str());
            return kBadInputStatus;
        }
    }
    // Alerts the events answer wait for their lines (for this run only).
    struct AlertPolicyKept {
        hostuikit::AlertPolicy saved = hostuikit::AlertView::policy();
        ~AlertPolicyKept() { hostuikit::AlertView::setPolicy(saved); }
    } alertPolicyKept;
    if (events)
        for (const hostuikit::ScriptedEvent& event : events->events())
            if (event.kind == hostuikit::ScriptedEvent::Kind::Alert) {
                hostuikit::AlertView::setPolicy({-1, 1e12});
                break;
            }
    // The bundle: the one named, else one made around the content file in a
    // folder of the run's own.
    std::string bundle = options.bundle;
    fs::path made;
    std::string error;
    if (bundle.empty()) {
        std::error_code failure;
        if (!fs::is_regular_file(contentPath, failure)) {
            std::fprintf(err, "nimbra: %s: no such file\n", contentPath.c_str());
            return kBadInputStatus;
        }
        made = fs::temp_directory_path() / ("nimbra-bundle-" + std::to_string(::getpid()));
        bundle = writeBundle(contentPath, made.string(), error,
                             options.renderMode.empty() ? std::string("cpu") : options.renderMode,
                             options.softKeyboardBehavior);
        if (bundle.empty()) {
            std::fprintf(err, "nimbra: %s\n", error.c_str());
            fs::remove_all(made, failure);
            return kBadInputStatus;
        }
    } else if (!fs::is_regular_file(applicationDescriptorPath(bundle))) {
        std::fprintf(err, "nimbra: %s: no application descriptor in the bundle\n", bundle.c_str());
        return kBadInputStatus;
    }
    bundle = fs::absolute(bundle).lexically_normal().string();
    // Headless, the frames run on the virtual clock unless the real one is
    // asked for.
    if (!options.window && !options.realClock) hostfoundation::HostClock::useVirtual();
    hostfoundation::Bundle::setMainBundlePath(bundle);
    const std::string content = bundle + "/" + CTAppDescriptor::activeDescriptor().initialWindowContent();
    int status = 0;
    {
        ShellHost host(block, options, bundle, content, std::move(events), out, err);
        // The stand-in application takes the device's profile itself.
        std::vector<std::string> words{"nimbra"};
        if (!options.profile.empty()) words.insert(words.end(), {"--profile", options.profile});
        if (options.window) {
            words.push_back("--window");
            // The window, the device's screen, is the view's size.
            if (options.viewWidth > 0 && options.viewHeight > 0)
                words.insert(words.end(), {"--size", std::to_string(options.viewWidth) + "x" +
                                                         std::to_string(options.viewHeight)});
        }
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int ran = hostuikit::Application::shared().run(int(words.size()), argv.data(), host);
        status = ran != 0 ? ran : host.status();
        host.finish();
    }
    hostfoundation::RunLoop::main().cancelAll();
    // What the application handed to the system's URL opener, what the
    // system refused of it, and how the idle timer was set.
    for (const std::string& entry : hostuikit::Application::shared().callLog())
        if (entry.rfind("openURL", 0) == 0 || entry.rfind("idleTimerDisabled", 0) == 0)
            std::fprintf(err, "uikit: %s\n", entry.c_str());
    hostuikit::Application::shared().reset();
    std::fflush(out);
    if (!made.empty()) {
        std::error_code failure;
        fs::remove_all(made, failure);
    }
    return status;
}

} // namespace ctshell
