// The tags that tie a content file to the script VM and the player's tools:
// compiled-block references and symbol classes handed to the VM core when
// a frame ends, scenes and frame labels, script limits, the telemetry and
// debugger enables and the debug identifier.
//
// This player runs compiled code only: a block of a bytecode tag is the
// 24-byte reference of a block compiled into the executable (a zero version
// word, then the block's digest), which the VM core resolves. A block that
// holds real bytecode (a non-zero version word) is not run.
#include <algorithm>
#include <cstring>
#include <string>

#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/display/CharacterRecord.h"

namespace player {

namespace {
constexpr uint16_t kBytecodeBlockCode = 72;
constexpr uint16_t kSymbolClassCode = 76;
constexpr uint16_t kLazyBytecodeCode = 82;
constexpr uint32_t kLazyInitialize = 0x1;
constexpr int32_t kTelemetryDigestBytes = 32;
constexpr int32_t kDebugIdBytes = 16;
constexpr int32_t kMaxScriptTimeoutMs = 60000;

// The sampler's pseudo-frame and the telemetry span of one decode.
class BytecodeDecodeScope {
public:
    explicit BytecodeDecodeScope(ContentHost* host) : host_(host) {
        host_->enterPseudoFrame("[qbc-decode]");
        host_->beginSpan(".player.qbcdecode", 0);
    }
    ~BytecodeDecodeScope() {
        host_->endSpan(".player.qbcdecode");
        host_->leavePseudoFrame();
    }
    BytecodeDecodeScope(const BytecodeDecodeScope&) = delete;
    BytecodeDecodeScope& operator=(const BytecodeDecodeScope&) = delete;

private:
    ContentHost* host_;
};

// Compares two digests in time independent of where they differ.
bool digestsEqual(const uint8_t* a, const uint8_t* b, int32_t n) {
    volatile uint8_t diff = 0;
    for (int32_t i = 0; i < n; ++i) diff = uint8_t(diff | (a[i] ^ b[i]));
    return diff == 0;
}

// A tag's encoded count, refused when negative or above the bytes left (a
// count needs at least a byte per entry).
bool readSceneCount(TagReader& reader, int32_t& count) {
    count = int32_t(reader.readEncodedU32());
    return !reader.overflow() && !reader.pastTagEnd() && count >= 0 && count <= reader.bytesLeftInTag();
}
} // namespace

void ScriptThread::decodeBytecode(int32_t upTo) {
    if (firstBytecodeTag == -1 || !owner_ || !host_) return;
    const int32_t limit = upTo >= 0 ? std::min(upTo, dataLimit) : dataLimit;
    ScriptPlayer* file = owner_;
    if (!usesQl3()) {
        firstBytecodeTag = -1;
        return;
    }
    host_->ensureVmCore(file);
    BytecodeDecodeScope scope(host_);

    // The blocks, in tag order.
    TagReader scan;
    scan.attachShared(reader_, firstBytecodeTag, -1);
    for (;;) {
        const int code = scan.readTagHeader(limit);
        if (code <= 1) break;
        const int32_t end = scan.tagEnd();
        if ((code == kBytecodeBlockCode || code == kLazyBytecodeCode) &&
            !decodedBytecodeTags.contains(scan.tagStart())) {
            decodedBytecodeTags.put(scan.tagStart(), 1);
            bool runNow = true;
            if (code == kLazyBytecodeCode) {
                if (scan.bytesLeftInTag() < 4) {
                    scan.setOverflow();
                } else {
                    runNow = (scan.readU32() & kLazyInitialize) == 0;
                    scan.skipString();
                }
            }
            const int32_t length = scan.bytesLeftInTag();
            const uint8_t* block = length > 0 ? scan.current() : nullptr;
            uint32_t version = 0;
            if (length >= 4) std::memcpy(&version, block, 4);
            // A block too short to carry a version word is no reference either.
            const bool reference = length < 1 || (length >= 4 && version == 0);
            if (reference) host_->loadContentBlock(file, block, length, runNow);
        }
        scan.setPosition(end);
    }

    // The symbol classes. A failed binding keeps the class initialisations
    // pending; a script error raised here goes to the caller of the frame.
    bool allBound = true;
    scan.setPosition(firstBytecodeTag);
    firstBytecodeTag = -1;
    for (;;) {
        const int code = scan.readTagHeader(limit);
        if (code <= 1) break;
        const int32_t end = scan.tagEnd();
        if (code == kSymbolClassCode && !decodedBytecodeTags.contains(scan.tagStart())) {
            decodedBytecodeTags.put(scan.tagStart(), 1);
            if (scan.bytesLeftInTag() < 2) {
                contentError();
                return;
            }
            const uint16_t count = scan.readU16();
            for (uint16_t i = 0; i < count; ++i) {
                if (scan.bytesLeftInTag() < 3) {
                    contentError();
                    return;
                }
                const uint16_t id = scan.readU16();
                const char* name = scan.readStringInPlaceChecked();
                if (!name || scan.overflow() || scan.pastTagEnd()) {
                    contentError();
                    return;
                }
                CharacterRecord* character = id == 0 ? nullptr : file->findCharacter(id);
                if (!host_->bindSymbolClass(file, name, character)) allBound = false;
            }
        }
        scan.setPosition(end);
    }
    if (allBound) host_->runPendingClassInits(file);
}

void ScriptThread::defineSceneInfo() {
    if (!owner_ || host_->isQl3Refused(owner_)) return;
    host_->ensureVmCore(owner_);
    auto record = std::make_unique<SceneInfo>();
    if (!readSceneInfo(*record, reader_, frameCount)) return;
    if (record->scenes.empty())
        sceneInfo.reset();
    else
        sceneInfo = std::move(record);
}

bool ScriptThread::readSceneInfo(SceneInfo& record, TagReader& reader, int32_t frames) {
    int32_t count = 0;
    if (!readSceneCount(reader, count)) {
        contentError();
        return false;
    }
    record.scenes.resize(size_t(count));
    for (SceneInfo::Scene& scene : record.scenes) {
        scene.startFrame = int32_t(reader.readEncodedU32());
        const char* name = reader.readStringInPlaceChecked();
        if (!name || reader.overflow() || reader.pastTagEnd()) {
            contentError();
            return false;
        }
        scene.name = name;
    }
    for (size_t i = 0; i < record.scenes.size(); ++i) {
        const int32_t next = i + 1 < record.scenes.size() ? record.scenes[i + 1].startFrame : frames;
        record.scenes[i].frameCount = next - record.scenes[i].startFrame;
    }
    if (!readSceneCount(reader, count)) {
        contentError();
        return false;
    }
    record.labels.resize(size_t(count));
    for (SceneInfo::Label& label : record.labels) {
        label.frame = int32_t(reader.readEncodedU32());
        const char* name = reader.readStringInPlaceChecked();
        if (!name || reader.overflow() || reader.pastTagEnd()) {
            contentError();
            return false;
        }
        label.name = name;
    }
    return true;
}

void ScriptThread::enableTelemetry() {
    ScriptPlayer* root = host_->rootPlayer();
    const bool rootFile = rootOfOwner_ && owner_ && (!root || owner_ == root);
    if (!rootFile) {
        if (host_->telemetryActive())
            host_->recordText(".tlm.detailedMetrics.error", "EnableTelemetry tag on child QVF was ignored");
        return;
    }
    tagU16();
    if (reader_.overflow()) return;
    const int32_t rest = reader_.bytesLeftInTag();
    if (rest != 0 && rest != kTelemetryDigestBytes) return;
    if (!host_->telemetryActive()) return;
    if (rest == kTelemetryDigestBytes) {
        uint8_t given[kTelemetryDigestBytes];
        uint8_t configured[kTelemetryDigestBytes];
        if (reader_.readBytes(given, kTelemetryDigestBytes) != kTelemetryDigestBytes) return;
        if (!host_->telemetryPasswordDigest(configured) ||
            !digestsEqual(given, configured, kTelemetryDigestBytes)) {
            host_->recordText(".tlm.detailedMetrics.error", "Wrong password");
            return;
        }
    }
    host_->enableDetailedMetrics();
}

void ScriptThread::enableDebugger() {
    if (!owner_) return;
    // The first honoured tag decides which kind of script the debugger
    // serves; later ones count only from files of that kind.
    const int kind = usesQl3() ? 1 : 0;
    const int served = host_->debuggerScriptKind();
    if (served != 2 && served != kind) return;
    if (served == 2) host_->setDebuggerScriptKind(kind);
    tagU16();
    host_->recordMetric(".qvf.debug", 1);
    // The password stays in the buffer: it is handed to the (inert) hooks
    // and never copied, logged or kept.
    const char* password = reader_.overflow() ? nullptr : reader_.readStringInPlace();
    if (!password) password = "";
    ScriptPlayer* root = host_->rootPlayer();
    const bool fromRoot = rootOfOwner_ && (!root || root == owner_);
    if ((fromRoot || (root && root->usesQL3())) && host_->debuggingAllowed() && !host_->debuggerConnected())
        host_->enableDebugger(password);
}

void ScriptThread::setDebugId() {
    if (!owner_) return;
    uint8_t id[kDebugIdBytes];
    if (reader_.readBytes(id, kDebugIdBytes) != kDebugIdBytes) {
        reader_.setOverflow();
        return;
    }
    owner_->setDebugId(id);
    host_->debugIdChanged(owner_);
}

void ScriptThread::setScriptLimits() {
    const uint16_t depth = tagU16();
    if (reader_.overflow()) return;
    host_->setMaxRecursionDepth(depth);
    const uint16_t seconds = tagU16();
    const int32_t ms =
        reader_.overflow() ? 0 : std::min<int32_t>(int32_t(seconds) * 1000, kMaxScriptTimeoutMs);
    host_->setScriptTimeout(ms);
}

} // namespace player
