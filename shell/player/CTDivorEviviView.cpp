#include "shell/player/CTDivorEviviView.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include "api/display/DivorEviviObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "bytes/AsciiCase.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "host/foundation/FileManager.h"
#include "host/foundation/FileURL.h"
#include "host/quartzcore/Transaction.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/foundation/ContentVersions.h"
#include "player/stream/NetStreamStageReports.h"
#include "player/stream/StreamController.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTVideoView.h"
#include "shell/player/CTVideoViewController.h"
#include "shell/player/PlayerEnterGuard.h"
#include "shell/support/CTUtilities.h"
#include "shell/support/HostView.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace ctshell {

namespace {

// The compatibility switch that moves "NetStream.Buffer.Full" from the
// full buffer to the likely-to-keep-up observation: on from level 5.
constexpr uint32_t kBufferFullOnKeepUpBit = 18;

} // namespace

void IOSVideoViewImpl::clear() {
    videoView.reset();
    controller.reset();
    hostController = nullptr;
}

CTDivorEviviView* CTDivorEviviView::create(player::View& view, qvmplus::DivorEviviObject& divorEvivi) {
    auto impl = std::make_unique<IOSVideoViewImpl>();
    impl->videoView = std::make_shared<CTVideoView>(hostuikit::Rect{{0, 0}, {10, 10}});
    impl->controller = std::make_shared<CTVideoViewController>();
    if (!impl->videoView || !impl->controller) return nullptr;
    impl->controller->setVideoView(impl->videoView);
    auto* plane = new CTDivorEviviView(view, divorEvivi, std::move(impl));
    plane->impl_->controller->setStageView(plane);
    return plane;
}

CTDivorEviviView::CTDivorEviviView(player::View& view, qvmplus::DivorEviviObject& divorEvivi,
                                   std::unique_ptr<IOSVideoViewImpl> impl)
    : impl_(std::move(impl)), view_(&view) {
    divorEvivi_ = HXgc::GC::weakRefFor(&divorEvivi);
    divorEviviRoot_ =
        std::make_unique<HXgc::GCRoot>(divorEvivi.core()->gc(), &divorEvivi_, uint32_t(sizeof divorEvivi_));
}

CTDivorEviviView::~CTDivorEviviView() {
    if (qvmplus::DivorEviviObject* object = divorEvivi()) object->setPlatformPlane(nullptr);
    if (impl_) {
        if (impl_->hostController) impl_->hostController->setVideoView(nullptr);
        if (impl_->controller) {
            impl_->controller->setStageView(nullptr);
            impl_->controller->cleanup();
        }
        if (impl_->videoView) impl_->videoView->removeFromSuperview();
        impl_->clear();
    }
}

qvmplus::DivorEviviObject* CTDivorEviviView::divorEvivi() const {
    return divorEvivi_ ? divorEvivi_->get<qvmplus::DivorEviviObject>() : nullptr;
}

CTPlayer* CTDivorEviviView::player() const {
    return view_ ? dynamic_cast<CTPlayer*>(view_->player()) : nullptr;
}

CTVideoView* CTDivorEviviView::videoView() const {
    return impl_ ? impl_->videoView.get() : nullptr;
}

CTVideoViewController* CTDivorEviviView::controller() const {
    return impl_ ? impl_->controller.get() : nullptr;
}

bool CTDivorEviviView::attachToHost(player::DisplayList* displayList) {
    displayList_ = displayList;
    CTPlayer* host = player();
    HostView* hostView = host ? host->hostView() : nullptr;
    hostuikit::View* stage = hostView ? hostView->uiView() : nullptr;
    hostuikit::View* superview = stage ? stage->superview() : nullptr;
    if (!superview || !impl_->videoView) return false;
    // Below the stage view and everything else there.
    superview->insertSubview(impl_->videoView, 0);
    impl_->hostController = hostView;
    hostView->setVideoView(impl_->videoView.get());
    return true;
}

std::string CTDivorEviviView::resolveApplicationUrl(const std::string& url) {
    qvmplus::DivorEviviObject* object = divorEvivi();
    auto* core = object ? dynamic_cast<player::PlayerQvmCore*>(object->core()) : nullptr;
    qvmplus::Toplevel* toplevel = object ? object->toplevel() : nullptr;
    if (!core || !toplevel) return std::string();
    qvmplus::TryFrame frame(core);
    try {
        qvmplus::ClassClosure* fileClass = core->playerClass(toplevel, "vantel.filesystem:File");
        if (!fileClass) return std::string();
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        qvmplus::ScriptObject* file = qvmplus::QvmCore::atomToScriptObject(fileClass->construct(0, argv));
        player::checkNullArgument(toplevel, file, "fileReference");
        toplevel->setPublicProperty(file->atom(), core->internStaticLatin1("url"),
                                    core->stringFromUTF8(url.data(), int32_t(url.size()))->atom());
        // Reading the native path checks that the file has one and may be
        // reached.
        const qvmplus::Atom path =
            toplevel->getPublicProperty(file->atom(), core->internStaticLatin1("nativePath"));
        qvmplus::String* text = core->atomToString(path);
        return text ? std::string(qvmplus::UTF8StringCopy(text).c_str()) : std::string();
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        return std::string();
    }
}

void CTDivorEviviView::play(const std::string& url) {
    std::string mediaUrl;
    if (bytes::asciiStartsIgnoringCase(url, "app:/") ||
        bytes::asciiStartsIgnoringCase(url, "app-storage:/")) {
        const std::string path = resolveApplicationUrl(url);
        if (!path.empty() && hostfoundation::FileManager::fileExists(path))
            mediaUrl = "file://" + hostfoundation::escapeFileSystemPath(path);
    } else {
        mediaUrl = url;
    }
    if (mediaUrl.empty() || !impl_->controller) {
        postStreamStatus("NetStream.Play.StreamNotFound", "error");
        return;
    }
    impl_->controller->initAndPlayMovie(mediaUrl);
    playing_ = true;
}

void CTDivorEviviView::stop() {
    if (!playing_) return;
    playing_ = false;
    if (impl_->controller) impl_->controller->stop();
    postPlayStop();
    setActive(0);
}

void CTDivorEviviView::pause(bool paused) {
    if (impl_->controller) impl_->controller->pause(paused);
}

bool CTDivorEviviView::seek(int32_t milliseconds) {
    const bool done =
        impl_->controller && impl_->controller->seek(hostav::MediaTime::make(milliseconds, 1000));
    if (done) {
        postStreamStatus("NetStream.Seek.Notify", "status");
        return true;
    }
    postStreamStatus("NetStream.Seek.InvalidTime", "error");
    return false;
}

float CTDivorEviviView::time() {
    return impl_->controller ? impl_->controller->getTime() : 0;
}

int32_t CTDivorEviviView::bytesTotal() {
    return impl_->controller ? int32_t(impl_->controller->getBytesTotal()) : 0;
}

float CTDivorEviviView::duration() {
    if (!impl_ || !impl_->videoView) return 0;
    return impl_->controller ? float(impl_->controller->m_duration().seconds()) : 0;
}

int32_t CTDivorEviviView::setVideoSize(int32_t width, int32_t height) {
    if (width == videoWidth_ && height == videoHeight_) return 1;
    videoWidth_ = width;
    videoHeight_ = height;
    // The renderer works the plane's rectangles out again and lays it out.
    if (playing_ && view_) view_->markDivorEviviDirty(true);
    return 1;
}

void CTDivorEviviView::setActive(int32_t active) {
    qvmplus::DivorEviviObject* object = divorEvivi();
    if (!object) return;
    CTPlayer* host = player();
    HostView* hostView = host ? host->hostView() : nullptr;
    if (hostView) hostView->setLayerOpaque(active != 1);
    if (impl_->videoView) impl_->videoView->setHidden(active != 1);
    object->setVideoShowing(active == 1);
}

void CTDivorEviviView::layout(const player::SRECT& source, const player::SRECT& destination) {
    const player::SRECT& d = destination;
    const player::SRECT& s = source;
    if (d.xmin == d.xmax || d.ymin == d.ymax) {
        setActive(0);
        return;
    }
    const double k = CTUtilities::scale();
    const double gx = s.xmax != s.xmin ? double(d.xmax - d.xmin) / (k * double(s.xmax - s.xmin)) : 0;
    const double gy = s.ymax != s.ymin ? double(d.ymax - d.ymin) / (k * double(s.ymax - s.ymin)) : 0;
    CTVideoView* video = videoView();
    const double ty = video ? video->transform().ty : 0;
    if (!video) return;
    hostquartzcore::Transaction::begin();
    hostquartzcore::Transaction::setDisableActions(true);
    video->setFrame(
        hostuikit::Rect{{(double(d.xmin) - gx * s.xmin) / k, (double(d.ymin) - gy * s.ymin + ty) / k},
                        {gx * videoWidth_, gy * videoHeight_}});
    hostquartzcore::Transaction::commit();
}

template <class Work>
void CTDivorEviviView::report(bool needsStream, Work&& work) {
    qvmplus::DivorEviviObject* object = divorEvivi();
    if (!object) return;
    player::NetStreamStageReports* stream = player::stageReportsOf(object->attachedStream());
    if (needsStream && !stream) return;
    CTPlayer* host = player();
    if (!host) return;
    enterPlayer(*static_cast<player::CorePlayer*>(host), [&] {
        PlayerEnterGuard guard(host, host);
        work(*object, stream, *host);
    });
}

void CTDivorEviviView::postStreamStatus(const char* code, const char* level) {
    report(true, [&](qvmplus::DivorEviviObject&, player::NetStreamStageReports* stream, CTPlayer&) {
        stream->postStatus(code, level);
    });
}

void CTDivorEviviView::postPlayStop() {
    report(true, [&](qvmplus::DivorEviviObject&, player::NetStreamStageReports* stream, CTPlayer& host) {
        stream->postStatus("NetStream.Play.Stop", "status");
        if (host.rootContentVersion() >= player::contentversion::kStreamDataEvents)
            stream->postPlayComplete();
    });
}

void CTDivorEviviView::notifyPlayStart() {
    setActive(1);
    report(false, [&](qvmplus::DivorEviviObject& object, player::NetStreamStageReports* stream,
                      CTPlayer& host) {
        object.dispatchRenderState("accelerated", "Unknown",
                                   host.urlChecks().isTrustedDomainContent() ? kPlayingCodecInfo : nullptr);
        if (stream) stream->postStatus("NetStream.Play.Start", "status");
    });
}

void CTDivorEviviView::notifyVideoSize() {
    report(true, [&](qvmplus::DivorEviviObject&, player::NetStreamStageReports* stream, CTPlayer&) {
        stream->setVideoSize(videoWidth_, videoHeight_);
    });
}

void CTDivorEviviView::notifyRenderState(bool accelerated) {
    if (!accelerated) {
        playing_ = false;
        setActive(0);
    }
    report(false, [&](qvmplus::DivorEviviObject& object, player::NetStreamStageReports*, CTPlayer& host) {
        object.dispatchRenderState(accelerated ? "accelerated" : "unavailable", "Unknown",
                                   host.urlChecks().isTrustedDomainContent() ? kViewCodecInfo : nullptr);
    });
}

bool CTDivorEviviView::compatibilitySwitchOn() const {
    qvmplus::DivorEviviObject* object = divorEvivi();
    qvmplus::QvmCore* core = object ? object->core() : nullptr;
    qvmplus::CompatibilityFlags* flags = core ? core->currentCompatibilityFlags() : nullptr;
    return !flags || flags->isSet(kBufferFullOnKeepUpBit);
}

void installStageVideoViews() {
    player::ProgressiveStreamController::setStageVideoViewFactory(
        [](player::View& view, player::StageVideoPlane& plane,
           player::StagePlaneClient& client) -> player::StageVideoView* {
            auto* object = dynamic_cast<qvmplus::DivorEviviObject*>(&client);
            if (!object || !dynamic_cast<CTPlayer*>(view.player())) return nullptr;
            CTDivorEviviView* made = CTDivorEviviView::create(view, *object);
            if (!made) return nullptr;
            if (!made->attachToHost(view.displayList())) {
                CTDivorEviviView::destroy(made);
                return nullptr;
            }
            (void)plane;
            object->setPlatformPlane(made);
            return made;
        });
}

} // namespace ctshell
