#include "runner/ContentRunner.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "api/media/PlayerCaptureService.h"
#include "api/media/PlayerSoundHost.h"
#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevelMaker.h"
#include "bytes/AsciiCase.h"
#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "host/audiotoolbox/AudioInputQueue.h"
#include "host/avfoundation/CaptureDevice.h"
#include "host/cfnetwork/StreamPair.h"
#include "host/foundation/FileURL.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/PropertyList.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/VirtualClockHold.h"
#include "host/uikit/ImagePicker.h"
#include "host/uikit/Screen.h"
#include "lib/PlayerLibrary.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/texture/TextureImageCodecs.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentTimelines.h"
#include "player/core/FrameTick.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/RootContentSandbox.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/MessagePumpRequest.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/url/CocoaURLStreamProvider.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/gl/view/GlViewContexts.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "runner/ClockSoundMix.h"
#include "runner/ContentEvents.h"
#include "runner/ContentWindow.h"
#include "runner/HostPage.h"
#include "runner/RunnerRuntime.h"
#include "runner/RunnerSoundMix.h"
#include "shell/app/CTShellMain.h"
#include "shell/player/CTClipboard.h"
#include "shell/player/CTContentCommands.h"
#include "shell/player/CTEditStrings.h"
#include "shell/player/CTPlayerAnswers.h"
#include "shell/player/LoadedExtension.h"
#include "shell/player/PlatformFileReferenceManager.h"
#include "shell/player/PlatformProcess.h"
#include "shell/player/ProgramTaskHandler.h"
#include "shell/support/CTPlayerConfiguration.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

// The header versions a file with a QL3 block can have: the first that
// runs QL3, then what the header's version byte holds.
constexpr int kLowestContentVersion = 9;
constexpr int kHighestContentVersion = 255;

// The frame clock the microphone stand-in paces its capture by on the
// virtual clock: each frame lets it capture what is due by the frame's time
// before the frame runs.
std::atomic<int64_t> inputClockNanos{0};
bool inputFollowsFrames = false;
constexpr int kInputSettleLimitMs = 2000;

// The kind of URL a scheme names, for the sandboxes it may stand for.
enum class UrlKind { kFile, kApplication, kOther };

UrlKind urlKindOf(const std::string& url) {
    const std::string scheme = bytes::asciiLowered(std::string_view(url).substr(0, url.find(':')));
    if (scheme == "file" || scheme == "app-storage") return UrlKind::kFile;
    return scheme == "app" ? UrlKind::kApplication : UrlKind::kOther;
}

bool isSandboxName(const std::string& name) {
    for (uint32_t type = kSandboxRemote; type <= kSandboxApplication; type++)
        if (name == sandboxTypeName(type)) return true;
    return false;
}

// Empty when a URL of that kind can be the origin of content of that
// sandbox (the runtime's may come from anywhere), else the reason.
std::string sandboxUrlMismatch(const std::string& sandbox, const std::string& url) {
    const UrlKind kind = urlKindOf(url);
    if (sandbox == "remote" && kind != UrlKind::kOther) return "remote content needs a URL of the network";
    if (sandbox == "application" && kind != UrlKind::kApplication)
        return "application content needs an app: URL";
    if ((sandbox == "localWithFile" || sandbox == "localWithNetwork" || sandbox == "localTrusted") &&
        kind != UrlKind::kFile)
        return sandbox + " content needs a file: URL";
    return std::string();
}

// What the player says after the first uncaught error's report: what
// becomes of the run.
std::string firstErrorNote(const ContentRunOptions& options) {
    if (options.failOnError)
        return options.programName + ": --fail-on-error: the run ends with status 1 after this frame";
    return options.programName + ": the content plays on after an uncaught error (--fail-on-error ends the "
                                 "run there with status 1)";
}

// The headless player that counts the error reports it shows, gives the
// root content the URL and sandbox of the run's options, gives placed
// sprites their timelines, plays its sounds through the run's mixer and
// describes itself as the shell's device does, the view standing for its
// screen.
class RunnerPlayer : public HeadlessPlayer,
                     private FileDialogHost,
                     private CapabilitiesHost,
                     private Context3DHost {
public:
    RunnerPlayer(CTGlobals* globals, HXgc::GC* gc, int32_t& errorReports, const ContentRunOptions& options)
        : HeadlessPlayer(globals, gc), errorReports_(errorReports), options_(options) {
        fileReferences().setFileDialogs(this);
        capabilities().setPlatform(this);
        contexts3D().setPlatform(this);
        // "rtmfp:" connections run over the peer-to-peer library.
        RtmfpConnection::install();
        PlayerCaptureService::install(this);
        // Texture containers shown as bitmaps, as the device's player has.
        installTextureImageCodecs();
    }
    // An OpenGL ES 2 context on the view's Zeziz3A plane where the view
    // draws through GL (--render-mode gpu or direct), as the device's
    // player makes it.
    Context3DCore* createContext3D(View* view, int32_t renderMode, int32_t profile, int32_t* retry,
                                   int32_t index) override {
        // Until the view has its display context (its first frame), ask again.
        const bool wait = !view || !view->displayContext();
        if (retry) *retry = wait ? 1 : 0;
        if (wait) return nullptr;
        Context3DCore* made = createGLContext3D(view, renderMode, profile, index);
        if (made && options_.failing3DPresents > 0 && !presentsFailed_) {
            if (auto* display = dynamic_cast<GLDisplayContext*>(view->displayContext()))
                display->failingZeziz3APresents = options_.failing3DPresents;
            presentsFailed_ = true;
        }
        return made;
    }
    // The shell's manager, as the device's player has: a download raises
    // its error alert.
    std::unique_ptr<PlayerService> makeFileReferenceManager() override {
        return std::make_unique<ctshell::PlatformFileReferenceManager>(this);
    }
    // --choose-file: the user picks that file in every open dialog.
    bool fetchOpenFileDialogResult(std::vector<std::string>* paths) override {
        if (options_.chosenFile.empty()) return FileDialogHost::fetchOpenFileDialogResult(paths);
        paths->assign(1, options_.chosenFile);
        return true;
    }
    bool clockIsVirtual() const override { return !options_.realClock; }
    ~RunnerPlayer() override {
        // The hosts this player gives are gone before the headless player's
        // teardown runs.
        fileReferences().setFileDialogs(nullptr);
        capabilities().setPlatform(nullptr);
        contexts3D().setPlatform(nullptr);
        if (sound_) sound_->stopSounds();
        timelines_.releaseAll();
    }
    ContentTimelines& contentTimelines() { return timelines_; }
    void setSoundHost(PlayerSoundHost* sound) { sound_ = sound; }
    // The content stopped or was reset: what it plays stops.
    void stopSounds() override {
        if (sound_) sound_->stopChannels();
    }
    // The sounds stop while the content they belong to is still there.
    void shutdown() override {
        if (sound_) sound_->stopSounds();
        HeadlessPlayer::shutdown();
    }
    void showErrorReport(const char* report) override {
        HeadlessPlayer::showErrorReport(report);
        // After the first report, what becomes of the run.
        if (errorReports_++ > 0) return;
        std::fprintf(errorStream(), "%s\n", firstErrorNote(options_).c_str());
        std::fflush(errorStream());
    }
    // The page that hosts the player (--host-page) is the one content would
    // replace as well as the one it scripts.
    int32_t hostPageForNavigation(std::string& url) override { return hostPageForScripting(url); }
    // A window the content opens is shown on standard error, as the
    // platform's opener would be asked.
    void navigate(const std::string& url, const std::string& target) override {
        HeadlessPlayer::navigate(url, target);
        std::fprintf(errorStream(), "navigate: %s %s\n", url.c_str(), target.c_str());
        std::fflush(errorStream());
    }
    TimelineFactory* timelineFactory() const override { return timelines_.factory(); }
    // The device of the profile: a tablet has more fingers than a phone.
    int32_t maxTouchPoints() const override { return ctshell::CTPlayerAnswers::maxTouchPoints(); }
    void addCapabilities(ScriptObject* capabilities, int32_t contentVersion) override {
        ctshell::Capabilities values = ctshell::gatherCapabilities(contentVersion);
        if (options_.viewWidth > 0 && options_.viewHeight > 0) {
            values.screenResolutionX = options_.viewWidth;
            values.screenResolutionY = options_.viewHeight;
        }
        ctshell::fillLegacyCapabilities(*this, capabilities, values, contentVersion);
    }
    void appendPlatformCapabilities(std::string& out, int32_t contentVersion) override {
        ctshell::buildCapabilitiesString(out, contentVersion);
    }
    void appendRuntimeQuery(std::string& query) override { ctshell::appendRuntimeQuery(query); }
    void deleteTimeline(DisplayTimeline* timeline) override {
        HeadlessPlayer::deleteTimeline(timeline);
        timelines_.forget(timeline);
    }
    bool movieSecurityStep(ScriptPlayer* file, bool* stop) override {
        if (RootContentSandbox{options_.sandbox, options_.url}.apply(*this, file)) return false;
        return HeadlessPlayer::movieSecurityStep(file, stop);
    }
    // The root movie is ready: the session's view is there before it starts,
    // as the device's window is.
    void startPlayer(ScriptPlayer* file) override {
        if (beforeStart) std::exchange(beforeStart, nullptr)(file);
        HeadlessPlayer::startPlayer(file);
    }
    std::function<void(ScriptPlayer*)> beforeStart;

private:
    // Both outlive the player, which its platform may delete when it closes.
    int32_t& errorReports_;
    const ContentRunOptions& options_;
    bool presentsFailed_ = false;
    PlayerSoundHost* sound_ = nullptr;
    mutable ContentTimelines timelines_{this};
};

// Runs body in a heap frame with the collector entered, as a platform does
// around work of its own.
template <class Body>
void inRunnerCollector(HXgc::GC* gc, Body&& body) {
    HXgc::HeapEnterFrame frame;
    frame.run([&] {
        HXgc::GCAutoEnter scope(gc);
        body();
    });
}

} // namespace

// ---- A session

struct ContentSession::State {
    State(const qvmplus::AotBlockInfo& b, const ContentRunOptions& o) : block(b), options(o) {}
    const qvmplus::AotBlockInfo& block;
    ContentRunOptions options;
    HXgc::GC* gc = nullptr;
    CTGlobals globals;
    // The toplevels answer for the device the shell stands for.
    HeadlessToplevelHost host;
    PlayerToplevelMaker maker{&host};
    int32_t errorReports = 0;
    // Both outlive the player: its sound host plays through the mixer (the
    // globals' own), and the sounds its last collection finalizes still ask
    // the host.
    std::unique_ptr<RunnerSoundMix> mix;
    std::unique_ptr<PlayerSoundHost> sound;
    RunnerPlayer* player = nullptr;
    std::unique_ptr<HeadlessPlatform> platform;
    // Application content only: the runtime that made the core.
    std::unique_ptr<RunnerRuntime> runtime;
    PlayerQvmCore* core = nullptr;
    ScriptPlayer* file = nullptr;
    // The GL window the contexts of a GPU engine draw into (made before
    // the view, which goes first).
    std::unique_ptr<HeadlessGlContexts> glContexts;
    std::unique_ptr<HeadlessView> view;
    double interval = 1000.0 / 30;
    double clock = 0;
    // Every URL the player loads goes through the platform provider.
    std::unique_ptr<CocoaURLStreamFactory> urlStreams;
    // With the real clock: when the first frame was played.
    int64_t realStart = -1;
    // The time the sound has been rendered to, in ms of the clock.
    double soundMs = 0;
    // The page that hosts the player (--host-page).
    std::unique_ptr<HostPage> page;
    // A pump a block's arrival asked for, scheduled on the main run loop.
    struct PumpToken {
        explicit PumpToken(ASyncPlayer* p) : player(p) {}
        ASyncPlayer* const player;
        // Main thread only: the pump, cleared when the session goes.
        std::function<void()> pump;
        // One pass scheduled at a time.
        std::atomic<bool> asked{false};
    };
    std::shared_ptr<PumpToken> pumps;
};

ContentSession::ContentSession(const qvmplus::AotBlockInfo& block, const ContentRunOptions& options,
                               FILE* out, FILE* err)
    : state_(std::make_unique<State>(block, options)) {
    State& s = *state_;
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    if (!heap) {
        HXgc::GCHeapConfig config;
        config.initialPages = 1024;
        HXgc::GCHeap::init(config);
        heap = HXgc::GCHeap::instance();
    }
    heap->addDestroyHold();
    HXgc::GCConfig config;
    if (options.collectAlways) config.mode = HXgc::kGCModeGreedy;
    inRunnerCollector(nullptr, [&] { s.gc = new HXgc::GC(heap, config); });
    // The same file holds the user's settings (the error reports and the
    // policy-file log among them).
    if (!options.config.empty()) (void)readRunSettingsFile({&s.globals.settings}, options.config.c_str());
    s.globals.virtualDevice = options.virtualDevice ? 1 : 0;
    s.globals.samplingAllowed = options.sampler ? 1 : 0;
    s.globals.telemetryConfigPath = options.telemetryConfig;
    // The speakers play the sound of a run on the real clock; the virtual
    // clock's keeps to the frames.
    s.mix =
        std::make_unique<RunnerSoundMix>(&s.globals, options.realClock || options.soundDevice, err, "qlplay");
    s.player = new RunnerPlayer(&s.globals, s.gc, s.errorReports, s.options);
    if (options.variables) s.player->loading().setParameterText(*options.variables);
    s.player->async().setDeliveryBySender(!options.realClock);
    s.sound = std::make_unique<PlayerSoundHost>(s.player, s.mix->mix());
    s.player->setSoundHost(s.sound.get());
    s.platform = std::make_unique<HeadlessPlatform>(s.player);
    // A block that arrives between frames asks for a pump of the player's
    // messages: it runs on the main run loop before the next frame, or
    // while a frame on the real clock waits for its time.
    s.pumps = std::make_shared<State::PumpToken>(&s.player->async());
    s.pumps->pump = [&s] {
        if (s.platform && s.platform->player())
            s.platform->messagePumpAsked(uint32_t(std::trunc(s.interval * 0.33)));
    };
    PlayerPumpRequests::instance().install(s.pumps->player, [token = s.pumps] {
        if (token->asked.exchange(true)) return;
        hostfoundation::RunLoop::performOnMain([token] {
            token->asked.store(false);
            if (token->pump) token->pump();
        });
    });
    // The authority secure loads trust in place of the system's store (a
    // test's), from the environment.
    if (const char* anchors = std::getenv("NIMBRA_TRUST_ANCHORS"); anchors && *anchors)
        hostcfnet::setTrustAnchorsFile(anchors);
    const bool realClock = options.realClock;
    s.urlStreams = std::make_unique<CocoaURLStreamFactory>(&s.player->loading().loads().localProvider(),
                                                           [realClock] { return realClock; });
    s.player->loading().loads().setProvider(s.urlStreams.get());
    s.player->setTraceStream(out);
    s.player->setErrorStream(err);
    // The edit labels come from the runtime bundle's content UI strings.
    ctshell::CTEditStrings::installFor(s.player);
    if (!s.options.hostPage.empty()) {
        s.page = std::make_unique<HostPage>(s.options.hostPage, s.options.programName, out, err);
        if (!s.page->failed()) s.player->setHostContainer(s.page.get());
    }
    // Application content runs under the runtime the shell would start,
    // which makes the core when the file opens; any other content gets a
    // core of its own now.
    if (s.options.sandbox == "application" ||
        (s.options.sandbox.empty() && urlKindOf(s.options.url) == UrlKind::kApplication))
        return;
    enterPlayer(*s.player, [&] {
        s.core = new PlayerQvmCore(s.player, s.gc, s.options.debugger, &playerLibrary(), &s.maker);
        s.player->adoptVmCore(s.core);
        s.core->aotBlocks.push_back(&s.block);
        for (const qvmplus::AotBlockInfo* other : s.options.otherBlocks) s.core->aotBlocks.push_back(other);
    });
}

bool ContentSession::launchRuntime(const std::string& path) {
    State& s = *state_;
    if (s.core) return true;
    s.runtime = std::make_unique<RunnerRuntime>(s.gc, s.player, &s.maker);
    if (!s.runtime->launch(path, s.options.debugger) || !s.platform->player() || !s.runtime->core())
        return false;
    s.core = s.runtime->core();
    enterPlayer(*s.player, [&] {
        s.core->aotBlocks.push_back(&s.block);
        for (const qvmplus::AotBlockInfo* other : s.options.otherBlocks) s.core->aotBlocks.push_back(other);
    });
    return true;
}

ContentSession::~ContentSession() {
    State& s = *state_;
    PlayerPumpRequests::instance().uninstall(s.pumps->player);
    s.pumps->pump = nullptr;
    player::ContentUIStrings::uninstallFor(s.player);
    // The view lets go of the stage before the stage goes.
    s.view.reset();
    if (s.platform->player() && s.player->contentTimelines().root())
        enterPlayer(*s.player, [&] { s.player->contentTimelines().detachRoot(); });
    // The nodes the stage's teardown destroyed are finalized while the
    // player they belong to still exists: shut down, collect, then delete.
    if (s.platform->player()) {
        if (s.runtime) s.runtime->closeWithPlayer();
        s.player->shutdown();
        inRunnerCollector(s.gc, [&] { s.gc->collect(false, true); });
    }
    s.platform.reset();
    s.page.reset();
    // The sound host goes with the session, after the player it served.
    if (s.sound) s.sound->forgetPlayer();
    s.runtime.reset();
    inRunnerCollector(nullptr, [&] { delete s.gc; });
    HXgc::GCHeap::instance()->removeDestroyHold();
}

bool ContentSession::open(const std::string& path, FILE* err) {
    State& s = *state_;
    const std::string url = "file://" + std::filesystem::absolute(path).string();
    // Local content made from sources is taken to lie beside them.
    const std::string& sandbox = s.options.sandbox;
    if (!s.options.sourceFolder.empty() && s.options.url.empty() &&
        (sandbox.empty() || sandbox == "localWithFile" || sandbox == "localWithNetwork" ||
         sandbox == "localTrusted")) {
        const std::filesystem::path beside =
            std::filesystem::absolute(s.options.sourceFolder).lexically_normal() /
            std::filesystem::path(path).filename();
        s.options.url = "file://" + hostfoundation::escapeFileSystemPath(beside.string());
    }
    if (!launchRuntime(path)) {
        std::fprintf(err, "%s: %s: the player has no script machine\n", s.options.programName.c_str(),
                     path.c_str());
        return false;
    }
    if (s.page && s.page->failed()) {
        std::fprintf(err, "%s: %s\n", s.options.programName.c_str(), s.page->error().c_str());
        return false;
    }
    if (s.options.apiLevel > 0) {
        s.player->application().setApiLevel(s.options.apiLevel);
        if (s.player->contexts3D().apiVersionNumber() > s.options.apiLevel)
            s.player->contexts3D().setApiVersionNumber(s.options.apiLevel);
    }
    if (s.options.beforeContent) enterPlayer(*s.player, [&] { s.options.beforeContent(*this); });
    // Extensions linked into the executable, recorded as the shell's start-up
    // records packaged ones: ID_Init and ID_Fin, the content file's folder
    // as theirs.
    ctshell::registerExtensionFinder();
    for (const std::string& id : s.options.extensions) {
        const std::string folder = std::filesystem::absolute(path).parent_path().string();
        ctshell::registerExtension(&s.globals, id.c_str(), folder.c_str(), false, ("lib" + id + ".a").c_str(),
                                   (id + "_Init").c_str(), (id + "_Fin").c_str());
    }
    if (s.options.noFullScreen) s.player->stageInterface().setFullScreenForbidden(true);
    // The frames' folder is there before the content starts: a folder that
    // cannot be made ends the run before any of its code runs.
    if (!s.options.pngFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(s.options.pngFolder, error);
        if (error) {
            std::fprintf(err, "%s: cannot make the folder %s: %s\n", s.options.programName.c_str(),
                         s.options.pngFolder.c_str(), error.message().c_str());
            return false;
        }
    }
    // So is the sound's file; the mixer's first buffer plays from the
    // clock's start, before the content's first frame.
    if (!s.options.wavFile.empty() && !s.mix->openWav(s.options.wavFile)) {
        std::fprintf(err, "%s: %s: cannot be written\n", s.options.programName.c_str(),
                     s.options.wavFile.c_str());
        return false;
    }
    enterPlayer(*s.player, [&] { s.mix->renderUntil(s.clock); });
    // The root movie starts as its first frame arrives, its toplevel seeded.
    s.core->randomSeed = s.options.seed;
    auto makeView = [&](ScriptPlayer* root) {
        // The stage is drawn after every tick that asks for it, as a
        // display link would, in a view of the stage's size unless another
        // is asked for; the frames are written only into a folder.
        const SRECT& frame = root->frameRect();
        const ViewSize size{s.options.viewWidth > 0 ? s.options.viewWidth : (frame.xmax - frame.xmin) / 20,
                            s.options.viewHeight > 0 ? s.options.viewHeight : (frame.ymax - frame.ymin) / 20};
        s.view = std::make_unique<HeadlessView>(s.player, size, s.options.pngFolder);
        // The engine of the render mode; engine 1 (software) where no
        // OpenGL ES 2 context can be had.
        const int32_t engine = ctshell::CTPlayerConfiguration::renderingEngineForMode(s.options.renderMode);
        if (s.view->client()) s.view->client()->offeredPlanes = s.options.stageVideoPlanes;
        if (engine != HeadlessViewClient::kEngineSoftware && s.view->client()) {
            s.glContexts = std::make_unique<HeadlessGlContexts>();
            if (s.glContexts->available()) {
                HeadlessGlContexts* contexts = s.glContexts.get();
                s.view->client()->engine = engine;
                // The view's render mode is the descriptor's "gpu" or
                // "direct": what lets a Zeziz3A ask the platform for a GL
                // context.
                if (s.view->view() && (s.options.renderMode == "gpu" || s.options.renderMode == "direct")) {
                    const uint32_t mode = s.options.renderMode == "gpu" ? 2 : 3;
                    s.view->view()->setRenderMode(mode);
                    // So is the player's, which its render records read.
                    s.player->views().setRenderMode(mode);
                }
                s.view->client()->contextMaker = [contexts](int32_t e, View* v, const ViewSize& sz,
                                                            const ViewSize& pixels) {
                    return contexts->make(e, v, sz, pixels);
                };
            } else {
                std::fprintf(err, "%s: --render-mode %s: no OpenGL ES 2 context (%s); drawing in software\n",
                             s.options.programName.c_str(), s.options.renderMode.c_str(),
                             s.glContexts->error().c_str());
                s.glContexts.reset();
            }
        }
        // The device's one screen is the view.
        s.host.setScreenSize(size.width, size.height);
    };
    s.player->beforeStart = makeView;
    inRunnerCollector(s.gc, [&] {
        s.player->contentTimelines().attachRoot(s.player->rootPlayer());
        s.player->loading().loadMovie(url);
    });
    for (int i = 0; i < 100 && s.platform->player(); i++) {
        s.platform->timerFired(100);
        s.file = s.player->rootPlayer();
        if (s.file && s.file->isLoadComplete()) break;
    }
    if (s.platform->player()) s.player->beforeStart = nullptr;
    if (!s.platform->player() || !s.file || !s.file->isLoadComplete() || !s.file->usesQL3()) {
        std::fprintf(err, "%s: %s: not a content file this player can run\n", s.options.programName.c_str(),
                     path.c_str());
        s.file = nullptr;
        return false;
    }
    // Content that never started (its first frame failed) is shown all the same.
    if (!s.view) enterPlayer(*s.player, [&] { makeView(s.file); });
    // The start asked the view for a repaint: the display link's first
    // refresh shows the first frame before the next tick runs.
    if (s.player->framesEnabled()) s.view->drawFrame();
    // The page calls what the first frame offered it before the next one.
    if (s.page && s.player->framesEnabled()) enterPlayer(*s.player, [&] { s.page->serviceFrame(*s.player); });
    if (!s.options.pngFolder.empty() && !s.view->view()) {
        std::fprintf(err, "%s: %s: the frames cannot be drawn: the player has no stage\n",
                     s.options.programName.c_str(), path.c_str());
        return false;
    }
    if (!frameError().empty()) {
        std::fprintf(err, "%s: %s\n", s.options.programName.c_str(), frameError().c_str());
        return false;
    }
    s.interval = std::max(1.0, 1000.0 / std::max(s.file->frameRate(), 0.01));
    return true;
}

bool ContentSession::playFrame(const std::function<void()>& input) {
    State& s = *state_;
    if (!s.file || !s.platform->player()) return false;
    // Loads under way on the network take no time of the virtual clock:
    // the frame waits for their answers (or their time-outs) first.
    if (!s.options.realClock) hostfoundation::VirtualClockHold::waitWhileHeld();
    s.clock += s.interval;
    if (s.options.realClock) {
        // The frame waits for its time on the real clock, so that peers
        // get the time they take.
        const int64_t now = hostfoundation::HostClock::realNowNanos();
        if (s.realStart < 0) s.realStart = now;
        const int64_t due = s.realStart + int64_t(s.clock * 1e6);
        // Meanwhile the main run loop takes what arrives: the pumps that
        // blocks of a load ask for among it. (A loop on a virtual clock
        // would not wait: the frame sleeps then.)
        for (int64_t wait = due - now; wait > 0; wait = due - hostfoundation::HostClock::realNowNanos()) {
            if (hostfoundation::HostClock::isVirtual()) {
                timespec pause{time_t(wait / 1000000000), long(wait % 1000000000)};
                nanosleep(&pause, nullptr);
                break;
            }
            hostfoundation::RunLoop::main().runFor(double(wait) / 1e9);
        }
    }
    const uint64_t target = uint64_t(std::llround(s.clock));
    if (inputFollowsFrames) {
        inputClockNanos.store(int64_t(target) * 1000000);
        hostaudio::settleInput(kInputSettleLimitMs);
    }
    if (target > s.player->clockMs()) s.player->advanceClock(target - s.player->clockMs());
    // The sounds the last frames started play from their time up to this
    // frame's; the channels that ended meanwhile complete in its tick,
    // after its frame scripts. On the real clock the sound goes on by the
    // time that passed, as a device plays it: rendered to a late frame's own
    // time, a sound begun in that frame (a stream's, once its buffer is
    // full) started back by the lateness, which the frames after, on time,
    // took from its buffer.
    s.soundMs = s.clock;
    if (s.options.realClock && s.realStart >= 0)
        s.soundMs = std::max(s.clock, double(hostfoundation::HostClock::realNowNanos() - s.realStart) / 1e6);
    enterPlayer(*s.player, [&] {
        // There the time since the last frame plays first, as the device
        // played it meanwhile: a sound another thread started since (a
        // stream's, once its buffer is full) joins now, as it joins the
        // device's mix at this service, not back at the last frame.
        if (s.options.realClock) {
            s.mix->renderUntil(s.soundMs);
            s.sound->serviceChannels();
        } else {
            s.sound->serviceChannels();
            s.mix->renderUntil(s.soundMs);
        }
    });
    // What the frameworks left for the main run loop (a picker shown and
    // answered, among others) runs before the frame, as the device's loop
    // runs it between frames.
    hostfoundation::RunLoop::main().runOnce(0);
    // The frame's input comes at its time, before its tick.
    if (input) {
        input();
        if (!s.platform->player()) return false;
    }
    if (!s.platform->frameTimerFired() || !s.platform->player() || s.player->closing()) return false;
    // The page calls the functions content offered it between frames.
    if (s.page) enterPlayer(*s.player, [&] { s.page->serviceFrame(*s.player); });
    return s.platform->player() && !s.player->closing();
}

bool ContentSession::finishSound() {
    State& s = *state_;
    // The last part of a buffer, with the data a generated sound is asked
    // for first, as before every render: up to the end of the last frame
    // played (the clock stands at its start).
    if (s.platform->player()) enterPlayer(*s.player, [&] { s.sound->serviceChannels(); });
    return s.mix->finish(std::max(s.clock + s.interval, s.soundMs));
}

int32_t ContentSession::errorReports() const {
    return state_->errorReports;
}

uint64_t ContentSession::soundsStarted() const {
    return state_->mix->mix()->channelsStarted();
}

uint32_t ContentSession::softwareCopies3D() const {
    const Zeziz3AService* zeziz3A = state_->player ? state_->player->contexts3D().stageZeziz3A() : nullptr;
    return zeziz3A ? zeziz3A->softwareCopies() : 0;
}

std::string ContentSession::frameError() const {
    // Without a folder a picture that cannot be made only goes unseen.
    const State& s = *state_;
    return s.view && !s.options.pngFolder.empty() ? s.view->writeError() : std::string();
}

HeadlessView* ContentSession::view() const {
    return state_->view.get();
}

HeadlessPlayer* ContentSession::player() const {
    return state_->platform->player();
}

PlayerQvmCore* ContentSession::core() const {
    return state_->platform->player() ? state_->core : nullptr;
}

ScriptPlayer* ContentSession::file() const {
    return state_->file;
}

ScriptThread* ContentSession::rootTimeline() const {
    return state_->platform->player() ? state_->player->contentTimelines().root() : nullptr;
}

// ---- The command line

namespace {

bool wholeNumberOf(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

// The password a file holds: its text without the one line break that may
// end it; nothing when the file cannot be read.
std::optional<std::string> telemetryPasswordIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

} // namespace

bool ContentArguments::parse(const std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& option = args[i];
        if (option == "--fail-on-error") {
            run.failOnError = true;
            continue;
        }
        if (option == "--collect-always") {
            run.collectAlways = true;
            continue;
        }
        if (option == "--no-full-screen") {
            run.noFullScreen = true;
            continue;
        }
        if (option == "--log-native-views") {
            run.logNativeViews = true;
            continue;
        }
        if (option == "--count-sounds") {
            run.countSounds = true;
            continue;
        }
        if (option == "--shell") {
            run.shell = true;
            continue;
        }
        if (option == "--virtual-device") {
            run.virtualDevice = true;
            continue;
        }
        if (option == "--sampler") {
            run.sampler = true;
            continue;
        }
        if (option == "--real-clock") {
            run.realClock = true;
            continue;
        }
        if (option == "--headless") {
            run.headless = true;
            continue;
        }
        if (option == "--enable-telemetry") {
            content.enableTelemetry = true;
            continue;
        }
        if (option.rfind("--enable-telemetry=", 0) == 0) {
            error = "--enable-telemetry takes no password: a command line shows it to every user of the "
                    "machine; give it in a file with --telemetry-password-file FILE";
            return false;
        }
        if (option == "--") {
            // The rest is the application's.
            run.arguments.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        if (option.rfind("--", 0) != 0) {
            if (!file.empty()) {
                error = "more than one content file: " + option;
                return false;
            }
            file = option;
            continue;
        }
        if (i + 1 == args.size()) {
            error = "a value is missing after " + option;
            return false;
        }
        const std::string& value = args[++i];
        long long number = 0;
        if (option == "--frames") {
            if (!wholeNumberOf(value, 0, INT32_MAX, number)) {
                error = "--frames needs a count, not " + value;
                return false;
            }
            run.frames = int32_t(number);
        } else if (option == "--seed") {
            if (!wholeNumberOf(value, 0, UINT32_MAX, number)) {
                error = "--seed needs a number, not " + value;
                return false;
            }
            run.seed = uint32_t(number);
        } else if (option == "--events") {
            run.events = value;
        } else if (option == "--sources") {
            if (value.empty()) {
                error = "--sources needs a folder";
                return false;
            }
            run.sourceFolder = value;
        } else if (option == "--render-mode") {
            if (value != "cpu" && value != "gpu" && value != "direct") {
                error = "--render-mode needs cpu, gpu or direct, not " + value;
                return false;
            }
            run.renderMode = value;
        } else if (option == "--soft-keyboard-behavior") {
            if (value != "pan" && value != "none") {
                error = "--soft-keyboard-behavior needs pan or none, not " + value;
                return false;
            }
            run.softKeyboardBehavior = value;
        } else if (option == "--stage-video") {
            if (!wholeNumberOf(value, 0, 4, number)) {
                error = "--stage-video needs a plane count from 0 to 4, not " + value;
                return false;
            }
            run.stageVideoPlanes = int32_t(number);
        } else if (option == "--fail-3d-presents") {
            if (!wholeNumberOf(value, 1, 1000000, number)) {
                error = "--fail-3d-presents needs a count from 1, not " + value;
                return false;
            }
            run.failing3DPresents = int32_t(number);
        } else if (option == "--wav") {
            if (value.empty()) {
                error = "--wav needs a file";
                return false;
            }
            run.wavFile = value;
        } else if (option == "--profile") {
            run.profile = value;
        } else if (option == "--choose-file") {
            run.chosenFile = value;
        } else if (option == "--host-page") {
            if (value.empty()) {
                error = "--host-page needs a program";
                return false;
            }
            run.hostPage = value;
        } else if (option == "--config") {
            run.config = value;
        } else if (option == "--camera") {
            if (value.empty()) {
                error = "--camera needs a PNG file";
                return false;
            }
            run.cameraFiles.push_back(value);
        } else if (option == "--microphone") {
            if (value.empty()) {
                error = "--microphone needs a WAV file";
                return false;
            }
            run.microphoneFile = value;
        } else if (option == "--record-clip") {
            if (value.empty()) {
                error = "--record-clip needs a file";
                return false;
            }
            run.recordedClip = value;
        } else if (option == "--telemetry-config") {
            run.telemetryConfig = value;
        } else if (option == "--telemetry-password-file") {
            std::optional<std::string> password = telemetryPasswordIn(value);
            if (!password) {
                error = value + ": the telemetry password cannot be read";
                return false;
            }
            content.enableTelemetry = true;
            content.telemetryPassword = std::move(password);
        } else if (option == "--bundle") {
            if (value.empty()) {
                error = "--bundle needs a folder";
                return false;
            }
            run.bundle = value;
        } else if (option == "--write") {
            write = value;
        } else if (option == "--png") {
            if (value.empty()) {
                error = "--png needs a folder";
                return false;
            }
            run.pngFolder = value;
        } else if (option == "--size") {
            int width = 0, height = 0;
            char rest = 0;
            if (std::sscanf(value.c_str(), "%dx%d%c", &width, &height, &rest) != 2) {
                error = "--size needs WIDTHxHEIGHT, not " + value;
                return false;
            }
            // The stage's size when the file is written, the view's when
            // it is played.
            content.width = run.viewWidth = width;
            content.height = run.viewHeight = height;
        } else if (option == "--fps") {
            char* end = nullptr;
            content.fps = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != 0) {
                error = "--fps needs a number, not " + value;
                return false;
            }
        } else if (option == "--sandbox") {
            if (!isSandboxName(value)) {
                error = "--sandbox needs remote, localWithFile, localWithNetwork, localTrusted, runtime or "
                        "application, not " +
                        value;
                return false;
            }
            run.sandbox = value;
        } else if (option == "--extension") {
            if (value.empty() || value.find('/') != std::string::npos) {
                error = "--extension needs an extension id, not " + value;
                return false;
            }
            run.extensions.push_back(value);
        } else if (option == "--allow-program") {
            if (value.empty() || value[0] != '/') {
                error = "--allow-program needs an absolute path, not " + value;
                return false;
            }
            run.allowedPrograms.push_back(value);
        } else if (option == "--vars") {
            run.variables = value;
        } else if (option == "--url") {
            const size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
                error = "--url needs an absolute URL, not " + value;
                return false;
            }
            run.url = value;
        } else if (option == "--asset" || option == "--data") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
                error = option + " needs CLASS=FILE, not " + value;
                return false;
            }
            content.assets.push_back({value.substr(0, equals), value.substr(equals + 1), option == "--data"});
        } else if (option == "--timeline") {
            content.timeline = value;
        } else if (option == "--api-level") {
            if (!wholeNumberOf(value, 1, 1000, number)) {
                error = "--api-level needs a level from 1 to 1000, not " + value;
                return false;
            }
            run.apiLevel = int32_t(number);
        } else if (option == "--content-version") {
            if (!wholeNumberOf(value, kLowestContentVersion, kHighestContentVersion, number)) {
                error = "--content-version needs a version from " + std::to_string(kLowestContentVersion) +
                        " to " + std::to_string(kHighestContentVersion) + ", not " + value;
                return false;
            }
            content.version = int32_t(number);
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    if (!run.sandbox.empty() && !run.url.empty()) {
        error = sandboxUrlMismatch(run.sandbox, run.url);
        if (!error.empty()) {
            error = "--sandbox " + run.sandbox + " --url " + run.url + ": " + error;
            return false;
        }
    }
    return true;
}

int ContentRunner::run(const qvmplus::AotBlockInfo& block, const std::string& path,
                       const ContentRunOptions& options, FILE* out, FILE* err) {
    // The programs native processes may start: the executable's own and
    // those the command line allows, through the shell's handler.
    ctshell::registerPlatformProcessMaker();
    ctshell::registerProgramTaskHandler();
    for (const std::string& program : options.allowedPrograms) ctshell::allowProgram(program);
    // The clipboards keep text as the shell's do, headless and in a window.
    player::CTGlobals::setClipboardFactory(ctshell::CTClipboard::create);
    if (!options.config.empty() && !std::ifstream(options.config, std::ios::binary)) {
        std::fprintf(err, "%s: %s: the settings file cannot be read\n", options.programName.c_str(),
                     options.config.c_str());
        return kBadInputStatus;
    }
    if (options.shell) return runInShell(block, path, options, out, err);
    if (!options.arguments.empty()) {
        std::fprintf(err, "%s: the arguments after -- are the shell's application's (--shell)\n",
                     options.programName.c_str());
        return kBadInputStatus;
    }
    std::error_code failure;
    if (!std::filesystem::is_regular_file(path, failure)) {
        std::fprintf(err, "%s: %s: no such file\n", options.programName.c_str(), path.c_str());
        return kBadInputStatus;
    }
    std::unique_ptr<ContentEvents> events;
    if (!options.events.empty()) {
        std::string error;
        events = ContentEvents::load(options.events, error);
        if (!events) {
            std::fprintf(err, "%s: %s\n", options.programName.c_str(), error.c_str());
            return kBadInputStatus;
        }
    }
    // The cameras of the run, gone again when it ends.
    struct CameraScope {
        bool configured = false;
        bool microphone = false;
        bool picker = false;
        ~CameraScope() {
            if (picker) {
                hostuikit::ImagePickerController::setCameraAnswer({});
                hostuikit::ImagePickerController::setCameraAvailable(false);
            }
            if (microphone) {
                inputFollowsFrames = false;
                hostaudio::configureInput({});
                hostaudio::setRecordPermission(false);
            }
            if (!configured) return;
            hostav::CaptureDevice::configureDevices({});
            hostav::setCameraPermission(false);
        }
    } cameraScope;
    if (!options.microphoneFile.empty()) {
        hostaudio::InputConfig input;
        input.wavPath = options.microphoneFile;
        // The source keeps pace with the frames, as a microphone does: on
        // the machine's clock by that clock, on the virtual one by the
        // frames' times, each frame waiting for what is due by its time.
        inputFollowsFrames = !options.realClock;
        if (inputFollowsFrames) {
            inputClockNanos.store(0);
            input.clockNanos = [] { return inputClockNanos.load(); };
        }
        if (!hostaudio::configureInput(input)) {
            std::fprintf(err, "%s: %s: not a 16-bit PCM WAV file\n", options.programName.c_str(),
                         options.microphoneFile.c_str());
            return kBadInputStatus;
        }
        cameraScope.microphone = true;
        hostaudio::setRecordPermission(true);
    }
    if (!options.recordedClip.empty()) {
        if (!std::filesystem::is_regular_file(options.recordedClip, failure) ||
            !std::ifstream(options.recordedClip, std::ios::binary)) {
            std::fprintf(err, "%s: %s: the clip to record cannot be read\n", options.programName.c_str(),
                         options.recordedClip.c_str());
            return kBadInputStatus;
        }
        cameraScope.picker = true;
        hostuikit::ImagePickerController::setCameraAvailable(true);
        hostuikit::ImagePickerController::setCameraAnswer(
            {std::filesystem::absolute(options.recordedClip).string()});
    }
    if (!options.cameraFiles.empty()) {
        std::vector<hostav::DeviceConfig> cameras;
        for (const std::string& file : options.cameraFiles) {
            hostav::DeviceConfig d;
            d.uniqueId = file;
            d.localizedName = std::filesystem::path(file).stem().string();
            d.position = hostav::DevicePosition::Back;
            d.presets = {hostav::SessionPreset::Low, hostav::SessionPreset::Medium,
                         hostav::SessionPreset::P640x480, hostav::SessionPreset::P1280x720};
            d.focusModes = {hostav::FocusMode::AutoFocus};
            d.framePaths.push_back(file);
            cameras.push_back(std::move(d));
        }
        try {
            hostav::CaptureDevice::configureDevices(std::move(cameras));
        } catch (const std::runtime_error& e) {
            std::fprintf(err, "%s: --camera: %s\n", options.programName.c_str(), e.what());
            return kBadInputStatus;
        }
        cameraScope.configured = true;
        hostav::setCameraPermission(true);
    }
    // The device the run stands for, given back when it ends.
    std::optional<hostuikit::DeviceProfile> device;
    if (!options.profile.empty()) {
        std::string error;
        const auto plist = hostfoundation::PropertyList::readFile(options.profile, &error);
        device = plist ? hostuikit::DeviceProfile::fromPropertyList(*plist, &error) : std::nullopt;
        if (!device) {
            std::fprintf(err, "%s: %s: %s\n", options.programName.c_str(), options.profile.c_str(),
                         error.c_str());
            return kBadInputStatus;
        }
    }
    struct DeviceScope {
        std::optional<hostuikit::DeviceProfile> saved;
        explicit DeviceScope(std::optional<hostuikit::DeviceProfile>& device) {
            if (!device) return;
            saved = hostuikit::Screen::main().profile();
            hostuikit::Screen::main().setProfile(std::move(*device));
        }
        ~DeviceScope() {
            if (saved) hostuikit::Screen::main().setProfile(std::move(*saved));
        }
    } deviceScope(device);
    ContentSession session(block, options, out, err);
    if (!session.open(path, err)) return kBadInputStatus;
    if (events) events->attach(session);
    auto failed = [&] { return options.failOnError && session.errorReports() > 0; };
    // Frame 0 was played as the content started; its input lines come
    // before frame 1's tick.
    for (int32_t n = 1; (options.frames < 0 || n < options.frames) && !failed(); n++) {
        const bool playing = session.playFrame([&] {
            if (events) events->release(session, uint64_t(n));
        });
        if (const std::string error = session.frameError(); !error.empty()) {
            std::fprintf(err, "%s: %s\n", options.programName.c_str(), error.c_str());
            events.reset();
            return kBadInputStatus;
        }
        if (!playing) break;
        if (options.endAfterFrame && options.endAfterFrame()) break;
    }
    // The view the events attached goes while the player is there.
    events.reset();
    if (!session.finishSound()) {
        std::fprintf(err, "%s: %s: cannot be written\n", options.programName.c_str(),
                     options.wavFile.c_str());
        return kBadInputStatus;
    }
    if (options.countSounds)
        std::fprintf(err, "sounds started: %llu\n", static_cast<unsigned long long>(session.soundsStarted()));
    if (options.failing3DPresents > 0)
        std::fprintf(err, "3D frames copied in software: %u\n", session.softwareCopies3D());
    return failed() ? kErrorStatus : 0;
}

} // namespace player

namespace player {

int ContentRunner::runInShell(const qvmplus::AotBlockInfo& block, const std::string& path,
                              const ContentRunOptions& options, FILE* out, FILE* err) {
    // A bundle's descriptor names its own render mode.
    if (!options.softKeyboardBehavior.empty() && !options.bundle.empty()) {
        std::fprintf(err, "%s: --soft-keyboard-behavior is the descriptor's in --bundle %s\n",
                     options.programName.c_str(), options.bundle.c_str());
        return kBadInputStatus;
    }
    if (!options.renderMode.empty() && !options.bundle.empty()) {
        std::fprintf(err, "%s: --render-mode is the descriptor's in --bundle %s\n",
                     options.programName.c_str(), options.bundle.c_str());
        return kBadInputStatus;
    }
    // What the shell does not take yet is refused rather than ignored.
    const std::pair<bool, const char*> unsupported[] = {
        {options.collectAlways, "--collect-always"},
        {!options.cameraFiles.empty(), "--camera"},
        {!options.microphoneFile.empty(), "--microphone"},
        {!options.recordedClip.empty(), "--record-clip"},
        {!options.telemetryConfig.empty(), "--telemetry-config"},
        {options.noFullScreen, "--no-full-screen"},
        {options.sampler, "--sampler"},
        {!options.chosenFile.empty(), "--choose-file"},
        {!options.hostPage.empty(), "--host-page"},
        {options.variables.has_value(), "--vars"}};
    for (const auto& [given, name] : unsupported)
        if (given) {
            std::fprintf(err, "%s: %s is not an option of --shell yet\n", options.programName.c_str(), name);
            return kBadInputStatus;
        }
    // The profile is the stand-in application's to read; one that cannot be
    // used is said here, as without --shell.
    if (!options.profile.empty()) {
        std::string error;
        const auto plist = hostfoundation::PropertyList::readFile(options.profile, &error);
        if (!plist || !hostuikit::DeviceProfile::fromPropertyList(*plist, &error)) {
            std::fprintf(err, "%s: %s: %s\n", options.programName.c_str(), options.profile.c_str(),
                         error.c_str());
            return kBadInputStatus;
        }
    }
    ctshell::ShellRunOptions shell;
    shell.frames = options.frames;
    shell.pngFolder = options.pngFolder;
    shell.events = options.events;
    shell.seed = options.seed;
    shell.viewWidth = options.viewWidth;
    shell.viewHeight = options.viewHeight;
    shell.bundle = options.bundle;
    shell.sandbox = options.sandbox;
    shell.url = options.url;
    shell.profile = options.profile;
    shell.window = options.window;
    shell.realClock = options.realClock;
    shell.endAfterFrame = options.endAfterFrame;
    shell.arguments = options.arguments;
    shell.failOnError = options.failOnError;
    shell.debugger = options.debugger;
    shell.firstErrorNote = firstErrorNote(options);
    shell.logNativeViews = options.logNativeViews;
    shell.renderMode = options.renderMode;
    shell.softKeyboardBehavior = options.softKeyboardBehavior;
    shell.stageVideoPlanes = options.stageVideoPlanes;
    shell.config = options.config;
    // The player's sounds play as without --shell: in the stand-in
    // application's window and on the real clock on the speakers, else
    // through the clock's mixer; into the WAV file when one is named. The shell's audio session
    // follows the content's playback mode. The mixer is made by the
    // factory of globals of its own: the shell's runtime makes its globals
    // only when it starts. They live on the heap, not in this frame: the
    // sound thread takes their lock, and the collector reads this thread's
    // stack word by word as it looks for pointers.
    auto soundGlobals = std::make_unique<CTGlobals>();
    RunnerSoundMix mix(soundGlobals.get(),
                       (options.window && ContentWindow::displayPresent()) || options.realClock, err,
                       "qlplay");
    if (ClockSoundMix* clock = mix.clockMix()) clock->useAudioSession();
    if (!options.wavFile.empty() && !mix.openWav(options.wavFile)) {
        std::fprintf(err, "%s: %s: cannot be written\n", options.programName.c_str(),
                     options.wavFile.c_str());
        return kBadInputStatus;
    }
    // The mixer's first buffer plays from the clock's start.
    double played = 0;
    mix.renderUntil(played);
    shell.soundMix = mix.mix();
    shell.renderSound = [&](double ms) {
        played = ms;
        mix.renderUntil(ms);
    };
    const int status = ctshell::CTShellMain::run(block, path, shell, out, err);
    if (!mix.finish(played)) {
        std::fprintf(err, "%s: %s: cannot be written\n", options.programName.c_str(),
                     options.wavFile.c_str());
        return kBadInputStatus;
    }
    if (options.countSounds)
        std::fprintf(err, "sounds started: %llu\n",
                     static_cast<unsigned long long>(mix.mix()->channelsStarted()));
    return status;
}

} // namespace player
