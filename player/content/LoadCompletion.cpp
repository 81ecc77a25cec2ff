// The end of a load and what ties the loaded content to the player: the
// arrival step after parsed bytes, completion with its loader events by
// kind of load, the decoding of loaded text, and the file's VM core
// questions (toplevel, the player pool, whether QL3 is refused).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {
constexpr int kErrorStreamNeverOpened = 2035;
constexpr int kErrorStreamFailed = 2036;
constexpr int kErrorUnknownContent = 2124;
constexpr int kUnknownContentFromVersion = 13;
constexpr uint32_t kEventLoad = 0x1;
constexpr uint32_t kRequestRootPlayer = 0x8;
constexpr int32_t kReservedDepthLow = 0x7EFFFFFD;
constexpr int32_t kReservedDepthHigh = 0x7EFFFFFF;
constexpr int kErrorMixedLocalSandboxes = 2140;

bool isLocalWithFileOrNetwork(uint32_t type) {
    return type == kSandboxLocalWithFile || type == kSandboxLocalWithNetwork;
}

// The UTF-16 text after a byte-order mark as UTF-8. The units are copied
// with two zero bytes appended, three when the length is odd, so that the
// last unit is whole and a terminator follows.
std::string utf16TextToUtf8(const uint8_t* bytes, size_t n, bool bigEndian) {
    std::vector<uint8_t> padded(bytes, bytes + n);
    padded.insert(padded.end(), (n & 1) ? 3 : 2, 0);
    std::vector<char16_t> units(padded.size() / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t a = padded[2 * i], b = padded[2 * i + 1];
        units[i] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    char* text = utf16ToUtf8Heap(units.data(), 0);
    std::string out = text ? text : "";
    if (text) HXgc::systemFree(text);
    return out;
}
} // namespace

std::string ScriptPlayer::decodeLoadedText(bool urlDecode) {
    const uint8_t* bytes = reader_.data();
    const size_t n = bytes && dataLimit_ > 0 ? size_t(dataLimit_) : 0;
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16TextToUtf8(bytes + 2, n - 2, true);
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16TextToUtf8(bytes + 2, n - 2, false);
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(bytes) + 3, n - 3);
    std::string text(reinterpret_cast<const char*>(bytes), n);
    text.resize(std::strlen(text.c_str()));
    return host_->convertLegacyText(this, text, urlDecode);
}

void ScriptPlayer::setBytesTotalVariable(int32_t total) {
    if (loadTarget_.kind() != ScriptAtom::kObject) return;
    host_->setVariables(*this, {{"_bytesTotal", std::to_string(std::max(total, 0))}}, contentVersion());
}

void ScriptPlayer::afterData() {
    ScriptThread* timeline = rootTimeline_;
    if (!timeline) return;
    if (timeline->flags & ScriptThread::kWaiting) {
        timeline->flags &= uint16_t(~ScriptThread::kWaiting);
        if (!(timeline->flags & ScriptThread::kPlaying)) timeline->gotoFrame(timeline->pendingFrame);
    }
    if (reader_.data() && dataLimit_ > 0) {
        scanDebugTags();
        if (scanDebug_) return;
    }
    const bool root = isRootPlayer();
    if ((root && !host_->playerStarted()) || (requestFlags_ & kRequestRootPlayer) || extensionPlayer_) {
        const bool whole = finished_ || framesLoaded_ == kAllFramesLoaded;
        bool ready;
        if (decompressor_) {
            ready = framesLoaded_ >= 0 || whole;
            if (ready) timeline->seekFrame(0, true);
        } else {
            const int rc = timeline->seekFrame(0, true);
            ready = rc != ScriptThread::kWait || whole;
        }
        if (host_->contentError()) return;
        if (!ready || extensionPlayer_) {
            host_->updateViewSize();
            return;
        }
        host_->startPlayer(this);
        return;
    }
    if (!firstFramePosted_ && !(timeline->flags & ScriptThread::kLoadEventSent)) {
        if (framesLoaded_ == -1 && !finished_) return;
        firstFramePosted_ = 1;
        timeline->fireEvent(kEventLoad, 0, false);
    }
}

void ScriptPlayer::fireFrameEvent(uint32_t event) {
    if (rootTimeline_) rootTimeline_->fireEvent(event, 0, false);
}

void ScriptPlayer::flagDamage() {
    if (!loader_) {
        host_->flagContentError();
        return;
    }
    if (damaged_) return;
    damaged_ = 1;
    if (rootTimeline_) rootTimeline_->stopPlaying();
    host_->queueLoaderInit(this);
}

void ScriptPlayer::reportDamage() {
    if (damageReported_ || !loader_) return;
    damageReported_ = 1;
    loader_->ioError(kErrorStreamFailed);
}

void ScriptPlayer::loadComplete(bool success, int version) {
    const bool live = !host_->closing() && !host_->contentError();
    if (holdMode_ && success && live) {
        completionPending_ = 1;
        return;
    }
    decompressor_.reset();
    if (success && dataKind_ == kStreamedMp3 && streamHeaderWritten_) {
        // The end tag closes the stream movie.
        static constexpr uint8_t kEnd[2] = {0, 0};
        bool stop = false;
        parseData(kEnd, 2, &stop, 1);
    }
    if (loadTarget_.kind() == ScriptAtom::kUndefined) {
        // A QL3 root in a loader defines all it holds now; a legacy one
        // plays on frame by frame.
        if (success && loadedIntoLoader_ && usesQL3_ && rootTimeline_)
            rootTimeline_->runTagsToFrame(frameCount_);
        else if (success)
            fireFrameEvent(kClipEventFrameLoaded);
        if (live) host_->legacyLoadDone(this, success);
        if (success) {
            if (!firstFramePosted_ &&
                !(rootTimeline_ && (rootTimeline_->flags & ScriptThread::kLoadEventSent)))
                fireFrameEvent(kEventLoad);
            loadComplete_ = 1;
        }
        if (loader_ && !host_->closing() && !host_->contentError()) {
            // A movie whose data ended before the length its header gives
            // never shows whole: the load failed, not completed.
            const bool truncated =
                success && dataKind_ == kMovieOrText && expectedLength_ > 0 && dataLimit_ < expectedLength_;
            if (truncated) flagDamage();
            if (!success) {
                loader_->ioError(opened_ ? kErrorStreamFailed : kErrorStreamNeverOpened);
            } else if (damaged_) {
                reportDamage();
            } else {
                loader_->complete();
                ScriptPlayer* rootFile = host_->rootPlayer();
                const int rootVersion = rootFile ? rootFile->contentVersion() : contentVersion();
                if (dataKind_ == kUndecided ||
                    (rootVersion >= kUnknownContentFromVersion && expectedLength_ == -1))
                    loader_->ioError(kErrorUnknownContent);
            }
        }
        if (isRootPlayer() && !host_->closing() && !host_->contentError() && !(success && status_ == 0))
            host_->rootLoadFailed(this);
        if (usesQL3_ && !loader_ && !host_->closing() && !host_->contentError())
            host_->nodeLoadComplete(this, success);
        return;
    }
    if (loadTarget_.kind() == ScriptAtom::kObject) {
        std::string text;
        const bool hasText = success && reader_.data();
        if (hasText)
            text = version < contentversion::kUnicodeText
                       ? std::string(reinterpret_cast<const char*>(reader_.data()),
                                     size_t(std::max(dataLimit_, 0)))
                       : decodeLoadedText(false);
        if (hasText && version < contentversion::kUnicodeText) text.resize(std::strlen(text.c_str()));
        releaseFileBuffer();
        if (!host_->closing() && !host_->contentError())
            host_->deliverLoadedText(this, hasText ? &text : nullptr);
    } else if (success) {
        const std::string text =
            version < contentversion::kUnicodeText ? std::string() : decodeLoadedText(true);
        host_->setTargetVariables(this, loadTarget_, text, version);
    }
    setLoadTarget(ScriptAtom::undefined());
    host_->releaseCompletedLoad(this);
}

int ScriptPlayer::sandboxRefusal(SecurityContext* loaded, SecurityContext* target, bool localUrl,
                                 bool separationEnforced) {
    if (!loaded || !target) return 0;
    int refusal = 0;
    if (SandboxPolicy* policy = loaded->domainPolicy()) refusal = policy->loadedLoadCheck(target, loaded);
    if (!refusal)
        if (SandboxPolicy* policy = target->domainPolicy()) refusal = policy->loaderLoadCheck(target, loaded);
    if (refusal) return refusal;
    const uint32_t mine = loaded->sandboxType(), theirs = target->sandboxType();
    if (localUrl && separationEnforced && mine != theirs && isLocalWithFileOrNetwork(mine) &&
        isLocalWithFileOrNetwork(theirs))
        return kErrorMixedLocalSandboxes;
    return 0;
}

bool ScriptPlayer::refuseSandboxedLoad(SecurityContext* loaded, SecurityContext* target,
                                       bool separationEnforced, bool* stop) {
    const int refusal = sandboxRefusal(loaded, target, url_.isFile(), separationEnforced);
    if (!refusal) return false;
    host_->reportSecurityRefusal(refusal, target->urlText(), loaded->urlText());
    if (loader_) {
        loader_->close();
        host_->forgetTimeline(this);
        loader_->securityError(refusal, target->urlText(), loaded->urlText());
        loader_ = nullptr;
    } else {
        host_->legacyTargetRefused(this);
        if (stop) *stop = true;
    }
    return true;
}

qvmplus::Toplevel* ScriptPlayer::toplevel() {
    host_->ensureVmCore(this);
    return host_->toplevelForPlayer(this);
}

qvmplus::PoolObject* ScriptPlayer::playerPool() {
    if (!playerPool_) playerPool_ = host_->playerClassPool();
    return playerPool_;
}

bool ScriptPlayer::isQl3Refused() const {
    const ScriptPlayer* file = owner_ ? owner_ : this;
    ScriptPlayer* root = host_->rootPlayer();
    for (ScriptPlayer* level : host_->levelPlayers())
        if (level != root && (level->depth() < kReservedDepthLow || level->depth() > kReservedDepthHigh))
            return true;
    if (!root || file == root) return false;
    if (file->redirected_) return !host_->hasApplicationDomain(const_cast<ScriptPlayer*>(file));
    if (file->depth_ != 0) return true;
    if ((file->requestFlags_ & kRequestRootPlayer) || file->extensionPlayer_) return false;
    return file->loader_ == nullptr;
}

void ScriptPlayer::setDebugId(const uint8_t id[16]) {
    std::memcpy(debugId_, id, sizeof(debugId_));
}

} // namespace player
