#include "api/media/SoundObject.h"
#include "player/foundation/ContentVersions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "api/media/PcmImport.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundEvents.h"
#include "api/media/SoundTransformObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptLoadRequest.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CriticalSection.h"
#include "player/legacy/Id3Reader.h"
#include "player/media/MixerHost.h"
#include "player/media/Mp3FrameHeader.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

using player::SoundEvent;
namespace sf = player::soundformat;

constexpr int32_t kMp3StreamFormat = 0x2F;
constexpr int32_t kSharedArrayError = 3735;
constexpr int32_t kBadLengthError = 2084;
constexpr int32_t kInvalidSoundError = 2068;
constexpr int32_t kNoStreamError = 2029;
constexpr int32_t kDigestError = 2042;
constexpr int32_t kStreamError = 2032;
constexpr int32_t kBadTypeError = 2005;
constexpr int32_t kTooMuchPcmError = 3767;

// Set once content newer than version 20 imported PCM: from then on older
// content gets the newer limit too.
std::atomic<bool> newPcmLimitSeen{false};

// Holds the sound lock when there is one.
class SoundLockScope {
public:
    explicit SoundLockScope(player::CriticalSection* lock) {
        if (lock) guard_.emplace(lock);
    }
    void unlock() { guard_.reset(); }

private:
    std::optional<player::CriticalSectionGuard> guard_;
};

player::SoundHost* hostOfCore(QvmCore* core) {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core);
    return playerCore ? player::soundHostOf(playerCore->player()) : nullptr;
}

// Null, undefined, and the null pointers of the pointer kinds.
bool isNullOrUndefined(Atom a) {
    return a == undefinedAtom || (a & ~Atom(7)) == 0;
}

String* utf8Text(QvmCore* core, const std::string& s) {
    return core->internFromUTF8(s.data(), int32_t(s.size()));
}

std::string textOf(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

// One ID3v1 field: up to the first NUL, trailing space removed.
std::string id3v1Field(const uint8_t* tag, int from, int to) {
    std::string s;
    for (int i = from; i <= to && tag[i]; ++i) s += char(tag[i]);
    player::Id3Reader::trimTrailingSpace(s);
    return s;
}

} // namespace

SoundObject::SoundObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    desc_.format = 0;
    desc_.sampleCount = kUnknownSampleCount;
    desc_.complete = true;
    desc_.starved = false;
    desc_.limit = player::SoundDesc::kNoLimit;
    desc_.dataOwner = this;
    Toplevel* toplevel = ivtable->toplevel();
    host_ = hostOfCore(toplevel->core());
    if (dynamic_cast<player::PlayerCodeContext*>(toplevel->core()->currentCodeContext())) {
        creatorContext_ = soundContext_ = player::currentSecurityContext(toplevel);
        creatorContent_ = player::currentScriptPlayer(toplevel);
    }
}

bool SoundObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) sampleData_.trace(gc);
    return more;
}

SoundObject::~SoundObject() {
    if (loader_) loader_->cancel();
    loader_.reset();
    extractDecoder_.reset();
    std::free(buffer_);
    buffer_ = nullptr;
}

ScriptObject* SoundObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SoundObject))) SoundObject(cls->ivtable(), cls->prototype());
}

uint64_t SoundObject::memorySize() {
    return EventDispatcherObject::memorySize() + bufferUsed_;
}

player::SecurityContext* SoundObject::callerContext() {
    return player::currentSecurityContext(vtable()->toplevel());
}

// ---- Events

void SoundObject::raiseSoundEvent(const SoundEvent& event) {
    if (!host_) return;
    if (player::SoundEventSink* sink = host_->soundEvents()) sink->dispatchSoundEvent(this, event);
}

void SoundObject::raiseSimpleEvent(const char* type) {
    SoundEvent e;
    e.type = type;
    raiseSoundEvent(e);
}

void SoundObject::raiseProgress() {
    SoundEvent e;
    e.type = "progress";
    e.bytesLoaded = bytesLoaded_;
    e.bytesTotal = bytesTotal_;
    raiseSoundEvent(e);
}

void SoundObject::raiseLoadFailure() {
    SoundEvent e;
    e.type = "ioError";
    e.text = requestedUrl_;
    e.errorId = kStreamError;
    raiseSoundEvent(e);
}

// ---- Loading

void SoundObject::_load(Atom stream, bool checkPolicyFile, double bufferTime) {
    Toplevel* toplevel = vtable()->toplevel();
    if (loader_ || desc_.data || sampleData_) toplevel->raiseIllegalOperationError(kCallSequenceError);
    if (isNullOrUndefined(stream)) {
        player::EmbeddedSound embedded;
        if (!host_ || !host_->embeddedSound(toplevel, traits(), embedded)) return;
        desc_ = embedded.desc;
        desc_.complete = true;
        bytesLoaded_ = bytesTotal_ = uint32_t(std::max(desc_.dataLength, 0));
        streaming_ = false;
        if (embedded.context) soundContext_ = embedded.context;
        return;
    }
    bufferTime_ = bufferDeadline_ = bufferTime;
    QvmCore* core = toplevel->core();
    auto* request = dynamic_cast<player::ScriptLoadRequest*>(QvmCore::atomToScriptObject(stream));
    if (request ? request->hasDigest()
                : !isNullOrUndefined(toplevel->getPublicProperty(stream, core->internStaticLatin1("digest"))))
        toplevel->raiseIOError(kDigestError);
    player::SecurityContext* caller = callerContext();
    if (!caller) return;
    // The request's URL with GET data as its query; its headers are checked
    // (2096, 2145) as for every load.
    std::string url;
    if (request) {
        url = request->effectiveUrl();
        (void)request->buildHeaderBlock(nullptr);
    } else {
        url =
            textOf(core->atomToString(toplevel->getPublicProperty(stream, core->internStaticLatin1("url"))));
    }
    const int32_t verdict = host_ ? host_->classifySoundUrl(url, caller) : 1;
    if (verdict != 1) {
        player::throwUrlAccessError(toplevel, verdict, "Sound.load", caller->urlText(), url);
        // A refusal the table has no row for is still a refusal: never load.
        player::throwUrlAccessError(toplevel, 2, "Sound.load", caller->urlText(), url);
    }
    checkPolicyFile_ = checkPolicyFile;
    streaming_ = true;
    bufferBudget_ = kBufferBudget;
    desc_.complete = false;
    desc_.starved = true;
    requestedUrl_ = url;
    requestingContext_ = caller;
    loadEnded_ = false;
    if (host_) loader_ = host_->startSoundLoad(this, url, request, checkPolicyFile);
    if (host_)
        if (player::SecurityContext* context = host_->contextForSoundUrl(url)) soundContext_ = context;
    if (!loader_) {
        raiseLoadFailure();
        return;
    }
    loader_->attached();
}

bool SoundObject::appendStreamData(const uint8_t* bytes, int32_t n) {
    if (n < 1) return true;
    // Worked out in 64 bits: a doubling in 32 bits wraps to 0 and never ends.
    const uint64_t needed = uint64_t(bufferUsed_) + uint64_t(n);
    if (needed > bufferCeiling_) return false;
    uint64_t capacity = buffer_ ? bufferCapacity_ : kFirstCapacity;
    while (capacity < needed) capacity *= 2;
    capacity = std::min(capacity, std::max(bufferCeiling_, needed));
    uint8_t* grown = nullptr;
    if (!buffer_ || capacity != bufferCapacity_) {
        grown = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
        if (!grown) return false;
    }
    SoundLockScope lock(host_ ? host_->soundLock() : nullptr);
    if (grown) {
        if (buffer_) std::memcpy(grown, buffer_, bufferUsed_);
        std::free(buffer_);
        buffer_ = grown;
        bufferCapacity_ = uint32_t(capacity);
        if (desc_.data) desc_.data = buffer_ + firstFrameOffset_;
    }
    std::memcpy(buffer_ + bufferUsed_, bytes, size_t(n));
    bufferUsed_ += uint32_t(n);
    bufferBudget_ -= n;
    desc_.dataLength = int32_t(bufferUsed_) - firstFrameOffset_;
    auto updateBuffering = [&] {
        if (!desc_.starved) {
            bufferBudget_ = kBufferBudget;
            bufferDeadline_ = get_length() + bufferTime_;
        } else if (bufferBudget_ <= 0) {
            const double loaded = get_length();
            if (loaded >= bufferDeadline_) {
                desc_.starved = false;
                bufferBudget_ = kBufferBudget;
                bufferDeadline_ = loaded + bufferTime_;
            }
        }
    };
    updateBuffering();
    if (desc_.format != 0) return true;
    int32_t start = 0;
    bool announce = false;
    if (bufferUsed_ >= 13) {
        player::Id3Reader reader;
        const int32_t tagEnd = reader.parseHeader(buffer_, int32_t(bufferUsed_));
        if (tagEnd == 0) return true;
        if (tagEnd > 0) {
            firstFrameOffset_ = tagEnd;
            scanPosition_ = tagEnd;
            scannedSamples_ = 0;
            start = tagEnd;
            announce = reader.version() == 3 || reader.version() == 4;
        }
    }
    for (int64_t p = start; p + 4 <= int64_t(bufferUsed_); ++p) {
        player::Mp3FrameHeader header;
        if (!player::parseMp3FrameHeader(buffer_ + p, header)) continue;
        streamRate_ = header.sampleRate;
        desc_.format = kMp3StreamFormat;
        desc_.data = buffer_ + firstFrameOffset_;
        desc_.dataLength = int32_t(bufferUsed_) - firstFrameOffset_;
        desc_.dataMayMove = true;
        // The block that brought the first frame header counts for the
        // buffering too: its sound may be the whole buffer time already.
        updateBuffering();
        break;
    }
    lock.unlock();
    if (announce) raiseSimpleEvent("id3");
    return true;
}

uint32_t SoundObject::countMp3Samples() {
    if (!buffer_) return 0;
    int64_t p = scanPosition_;
    while (p + 4 <= int64_t(bufferUsed_)) {
        player::Mp3FrameHeader header;
        if (player::parseMp3FrameHeader(buffer_ + p, header)) {
            scannedSamples_ += uint32_t(header.samplesPerFrame);
            p += std::max(header.frameLength / 8, 1);
        } else {
            ++p;
        }
    }
    scanPosition_ = int32_t(std::min<int64_t>(p, INT32_MAX));
    if (streamRate_ == 44100) return scannedSamples_;
    if (streamRate_ == 0) return 0;
    return uint32_t((uint64_t(scannedSamples_) * 44100 + uint64_t(streamRate_) - 1) / uint64_t(streamRate_));
}

bool SoundObject::endsWithV1Tag() const {
    return buffer_ && bufferUsed_ >= 128 && std::memcmp(buffer_ + bufferUsed_ - 128, "TAG", 3) == 0;
}

void SoundObject::finishData() {
    desc_.complete = true;
    const uint32_t n = countMp3Samples();
    if (n != 0) desc_.sampleCount = int32_t(std::min<uint32_t>(n, INT32_MAX));
}

void SoundObject::endLoad() {
    if (loader_) loader_->cancel();
    loadEnded_ = true;
}

void SoundObject::loadCompressedDataFromByteArray(ByteArrayObject* bytes, uint32_t bytesLength) {
    Toplevel* toplevel = vtable()->toplevel();
    player::checkNullArgument(toplevel, bytes, "byteArray");
    ByteArray& array = bytes->byteArray();
    if (array.isShareable() && array.buffer()->refCount() > 1)
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kSharedArrayError);
    if (bytesLength == 0 || uint64_t(array.getPosition()) + bytesLength > array.getLength())
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kBadLengthError);
    streaming_ = false;
    bytesLoaded_ = bytesTotal_ = bytesLength;
    raiseProgress();
    uint8_t piece[4096];
    for (uint32_t left = bytesLength; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, sizeof piece);
        const uint32_t at = array.getPosition();
        std::memcpy(piece, array.bytes() + at, n);
        array.setPosition(at + n);
        left -= n;
        if (!appendStreamData(piece, int32_t(n))) {
            raiseLoadFailure();
            return;
        }
    }
    finishData();
    if (endsWithV1Tag()) raiseSimpleEvent("id3");
}

void SoundObject::loadPCMFromByteArray(ByteArrayObject* bytes, uint32_t samples, String* format, bool stereo,
                                       double sampleRate) {
    Toplevel* toplevel = vtable()->toplevel();
    player::checkNullArgument(toplevel, bytes, "byteArray");
    player::checkNullArgument(toplevel, format, "format");
    const std::string formatName = textOf(format);
    const bool floats = formatName == "float";
    if (!floats && formatName != "short")
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kBadTypeError);
    if (!(sampleRate > 1 && sampleRate <= 96000))
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kBadLengthError);
    const int32_t version = host_ ? host_->rootContentVersion() : 0;
    uint64_t limit;
    if (version >= player::contentversion::kPcmLengthLimit) {
        newPcmLimitSeen = true;
        limit = kPcmImportLimit;
    } else {
        limit = newPcmLimitSeen ? kPcmImportLimit : kOldPcmImportLimit;
    }
    const double frames44 = player::pcmOutputFrames(samples, sampleRate);
    if (uint64_t(frames44) * 4 >= limit) {
        if (version >= player::contentversion::kPcmLengthLimit)
            toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kTooMuchPcmError);
        return;
    }
    const uint64_t values = uint64_t(samples) * (stereo ? 2 : 1);
    if (samples == 0 || values * (floats ? 4 : 2) > bytes->get_bytesAvailable())
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kBadLengthError);

    streaming_ = false;
    bytesLoaded_ = bytesTotal_ = uint32_t(values * 2);
    const int phases = player::pcmPhaseCount(sampleRate);
    const std::vector<float> table = player::buildPcmFilterTable(sampleRate, phases);
    const int64_t count = std::lrint(frames44);
    uint8_t* converted = nullptr;
    if (count >= 1) {
        converted = static_cast<uint8_t*>(std::malloc(size_t(count) * 4));
        if (!converted) toplevel->raiseMemoryError(kOutOfMemoryError);
        auto readFrame = [&](float& left, float& right) {
            left = floats ? float(bytes->readFloat() * 32767.0f) : float(bytes->readShort());
            right = !stereo  ? left
                    : floats ? float(bytes->readFloat() * 32767.0f)
                             : float(bytes->readShort());
        };
        player::resamplePcm(readFrame, samples, sampleRate, table, phases,
                            reinterpret_cast<int16_t*>(converted), count);
    }
    // The mixer may be playing the old buffer: swap it under the lock.
    SoundLockScope lock(host_ ? host_->soundLock() : nullptr);
    if (converted) {
        std::free(buffer_);
        buffer_ = converted;
        bufferUsed_ = bufferCapacity_ = uint32_t(count * 4);
        firstFrameOffset_ = 0;
    }
    desc_.format = 0x0F;
    desc_.setData(buffer_);
    desc_.dataLength = int32_t(count * 4);
    desc_.complete = true;
    extractDecoder_.reset();
}

void SoundObject::close() {
    if (!loader_) vtable()->toplevel()->raiseIOError(kNoStreamError);
    loader_->cancel();
    loader_.reset();
}

// ---- The loader's callbacks

void SoundObject::streamOpened() {
    if (!loader_ || loadEnded_) return;
    raiseSimpleEvent("open");
}

void SoundObject::streamData(const uint8_t* bytes, int32_t n) {
    if (!loader_ || loadEnded_) return;
    if (!appendStreamData(bytes, n)) {
        endLoad();
        raiseLoadFailure();
        return;
    }
    if (n > 0) {
        bytesLoaded_ += uint32_t(n);
        raiseProgress();
    }
}

void SoundObject::streamTotal(int64_t total) {
    if (!loader_ || loadEnded_) return;
    bytesTotal_ = total < 0 ? 0 : uint32_t(std::min<int64_t>(total, UINT32_MAX));
    raiseProgress();
}

bool SoundObject::streamFinalUrl(const std::string& finalUrl) {
    if (!loader_ || loadEnded_) return false;
    std::string url = finalUrl;
    const size_t query = requestedUrl_.find('?');
    if (query != std::string::npos) url = url.substr(0, url.find('?')) + requestedUrl_.substr(query);
    const size_t mhtml = url.find("mhtml:");
    if (mhtml != std::string::npos) {
        const size_t bang = url.find('!', mhtml);
        url = url.substr(mhtml, bang == std::string::npos ? std::string::npos : bang - mhtml);
    }
    if (redirectedToLocalFile(url)) {
        streamFailed();
        return false;
    }
    url_ = url;
    urlKnown_ = true;
    if (player::SecurityContext* context = host_ ? host_->contextForSoundUrl(url) : nullptr)
        soundContext_ = context;
    finalUrlKnown_ = true;
    urlRedirected_ = player::UrlResolution(url).host() != player::UrlResolution(requestedUrl_).host();
    return true;
}

bool SoundObject::redirectedToLocalFile(const std::string& finalUrl) const {
    auto isLocal = [](const player::UrlResolution& u) {
        return u.isFile() || u.kind() == player::UrlSchemeKind::kFileNetworkHost;
    };
    const player::UrlResolution requested(requestedUrl_);
    if (isLocal(requested) || !isLocal(player::UrlResolution(finalUrl))) return false;
    player::SecurityContext* requester = requestingContext_;
    if (!requester || !host_ || !host_->localFileProtection()) return false;
    const uint32_t sandbox = requester->sandboxType();
    if (sandbox == 4 || sandbox == 5) return false;
    if (isLocal(requester->url) || requester->isDomainPrivileged()) return false;
    return true;
}

void SoundObject::streamComplete() {
    if (!loader_ || loadEnded_) return;
    loadEnded_ = true;
    finishData();
    if (endsWithV1Tag()) raiseSimpleEvent("id3");
    raiseSimpleEvent("complete");
}

void SoundObject::streamFailed() {
    if (!loader_ || loadEnded_) return;
    endLoad();
    if (!host_ || !host_->closing()) raiseLoadFailure();
}

void SoundObject::streamRefused(int32_t errorId, const std::string& from, const std::string& to) {
    if (!loader_ || loadEnded_) return;
    loadEnded_ = true;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(vtable()->toplevel()->core());
    SoundEvent e;
    e.type = "securityError";
    e.errorId = errorId;
    if (core) {
        String* args[2] = {utf8Text(core, from), utf8Text(core, to)};
        e.text = textOf(core->formatErrorMessage(errorId, args, 2));
    }
    raiseSoundEvent(e);
    // The load is over: a later _load may start another.
    if (loader_) loader_->cancel();
    loader_.reset();
}

// ---- Reading

int32_t SoundObject::rateShift() const {
    return 3 - ((desc_.format & sf::kRateMask) >> 2);
}

double SoundObject::get_length() {
    const int32_t count = desc_.sampleCount;
    if (count == kUnknownSampleCount) {
        if (desc_.format == 0 || desc_.complete) return 0;
        const uint32_t n = countMp3Samples();
        const int32_t version = host_ ? host_->rootContentVersion() : 10;
        if (version >= player::contentversion::kMp3LengthAt44k) return n / 44.1;
        return streamRate_ ? double(n) * 1000 / streamRate_ : 0;
    }
    if (streamRate_ != 0) return double(count) * 1000 / 44100;
    return double(uint64_t(uint32_t(count)) << rateShift()) / 44.1;
}

bool SoundObject::get_isURLInaccessible() {
    player::SecurityContext* caller = callerContext();
    if (!caller || !soundContext_) return true;
    if (soundContext_ == caller || player::SecurityContext::accessResultTo(caller, soundContext_) == 1)
        return false;
    return urlRedirected_;
}

String* SoundObject::get_url() {
    QvmCore* core = vtable()->toplevel()->core();
    if (get_isURLInaccessible()) return utf8Text(core, player::scriptSiteRoot(url_));
    return urlKnown_ ? utf8Text(core, url_) : nullptr;
}

ScriptObject* SoundObject::get_id3() {
    Toplevel* toplevel = vtable()->toplevel();
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core->playerClass(toplevel, "vantel.media:ID3Info");
    Atom argv[1] = {nullObjectAtom};
    ScriptObject* info = QvmCore::atomToScriptObject(cls->construct(0, argv));
    player::SecurityContext* caller = callerContext();
    if (caller && soundContext_ && caller != soundContext_) {
        const int verdict = player::SecurityContext::accessResultTo(caller, soundContext_);
        if (verdict != 1)
            player::throwUrlAccessError(toplevel, verdict, "Sound.id3", caller->urlText(), url_);
    }
    if (!desc_.data) return info;
    if ((((desc_.format | 0x80) & 0xFFF0)) != 0xA0) return info;
    auto set = [&](const char* name, const std::string& value) {
        toplevel->setPublicProperty(info->atom(), core->internFromUTF8(name, int32_t(std::strlen(name))),
                                    utf8Text(core, value)->atom());
    };
    if (desc_.complete && endsWithV1Tag()) {
        const uint8_t* tag = buffer_ + bufferUsed_ - 128;
        set("songName", id3v1Field(tag, 3, 32));
        set("artist", id3v1Field(tag, 33, 62));
        set("album", id3v1Field(tag, 63, 92));
        set("year", id3v1Field(tag, 93, 96));
        if (tag[125] != 0) {
            set("comment", id3v1Field(tag, 97, 126));
        } else {
            set("comment", id3v1Field(tag, 97, 124));
            set("track", std::to_string(tag[126]));
        }
        set("genre", std::to_string(tag[127]));
    }
    if (buffer_) {
        static constexpr struct {
            const char* frame;
            const char* property;
        } kNamed[] = {{"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songName"},
                      {"TYER", "year"},  {"TRCK", "track"}, {"COMM", "comment"}};
        player::Id3Reader reader;
        ArrayObject* comments = nullptr;
        if (reader.parseHeader(buffer_, int32_t(bufferUsed_)) > 0) {
            std::string id, value;
            while (reader.nextTextFrame(id, value)) {
                for (const auto& n : kNamed)
                    if (id == n.frame) set(n.property, value);
                if (id == "COMM") {
                    if (!comments)
                        comments = QvmCore::atomToScriptObject(toplevel->arrayClass()->construct(0, argv))
                                       ->asArrayObject();
                    const Atom item = utf8Text(core, value)->atom();
                    comments->push(&item, 1);
                } else {
                    set(id.c_str(), value);
                }
            }
        }
        if (comments)
            toplevel->setPublicProperty(info->atom(), core->internStaticLatin1("COMM"), comments->atom());
    }
    return info;
}

int64_t SoundObject::uncountedPcmFrames(const player::SoundDesc& desc) {
    const int codec = sf::codec(desc.format);
    if (desc.sampleCount != kUnknownSampleCount || !desc.complete || !desc.data ||
        (codec != sf::kPcmNative && codec != sf::kPcmLittleEndian))
        return -1;
    return desc.dataLength / sf::bytesPerFrame(desc.format);
}

double SoundObject::extract(ByteArrayObject* target, double length, double startPosition) {
    if (!target || desc_.dataLength == 0 || !player::isExtractableSoundFormat(desc_.format) || !(length > 0))
        return 0;
    auto toUnsigned = [](double v) -> uint64_t {
        if (!(v > 0)) return 0;
        if (v >= 18446744073709551615.0) return UINT64_MAX;
        return uint64_t(v);
    };
    const uint64_t start = startPosition < 0 ? uint64_t(extractPosition_) : toUnsigned(startPosition);
    uint64_t count44 = toUnsigned(length);
    if (count44 > 0x7FFFFFFF) count44 = 0x7FFFFFFF;
    const int codec = sf::codec(desc_.format);
    if (!extractDecoder_ || int64_t(start) != extractPosition_) {
        if (!extractDecoder_) {
            player::MixerPlayer* mixerPlayer = host_ ? host_->mixerPlayer() : nullptr;
            extractDecoder_ =
                mixerPlayer ? mixerPlayer->createDecoder(codec) : player::createAudioDecompressor(codec);
            if (!extractDecoder_) return 0;
        }
        extractDecoder_->setup(&desc_, 1, 0);
        const int skip = int(uint32_t(start) & 0x7FFFFFFF);
        extractPosition_ = skip ? extractDecoder_->decode(nullptr, skip, 0) : 0;
    }
    const int step = 1 << rateShift();
    uint64_t frames = count44 / uint64_t(step);
    // Imported PCM has no frames past its data.
    if (const int64_t held = uncountedPcmFrames(desc_); held >= 0)
        frames = std::min<uint64_t>(frames, uint64_t(std::max<int64_t>(held - extractPosition_, 0)));
    const int bytesPerFrame = sf::bytesPerFrame(desc_.format);
    const bool stereo = sf::isStereo(desc_.format);
    const bool wide = sf::is16Bit(desc_.format);
    const int batchLimit = int(sizeof extractBuffer_) / bytesPerFrame;
    uint64_t produced = 0;
    while (produced < frames) {
        const int want = int(std::min<uint64_t>(frames - produced, uint64_t(std::min(batchLimit, 2048))));
        const int got = extractDecoder_->decode(extractBuffer_, want, 0);
        if (got <= 0) break;
        extractPosition_ += got;
        for (int i = 0; i < got; ++i) {
            const uint8_t* f = extractBuffer_ + i * bytesPerFrame;
            auto sample = [&](int channel) -> double {
                if (wide) {
                    int16_t s;
                    std::memcpy(&s, f + channel * 2, 2);
                    return s / 32768.0;
                }
                return (f[channel] * 256 - 32768) / 32768.0;
            };
            const double left = sample(0);
            const double right = stereo ? sample(1) : left;
            for (int r = 0; r < step; ++r) {
                target->writeFloat(left);
                target->writeFloat(right);
            }
        }
        produced += uint64_t(got);
    }
    return double(produced * uint64_t(step));
}

// ---- Playing

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform) {
    Toplevel* toplevel = vtable()->toplevel();
    player::SoundEventSink* sink = host_ ? host_->soundEvents() : nullptr;
    if (loader_ || desc_.data || !sink || !sink->hasSoundListener(this, "sampleData")) {
        if (!loader_ && !desc_.data)
            toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidSoundError);
    } else if (!sampleData_) {
        // From now on the sound is generated by its "sampleData" listeners.
        auto* data = static_cast<ByteArrayObject*>(
            toplevel->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
        data->set_endian(toplevel->core()->internStaticLatin1("bigEndian"));
        sampleData_ = data;
        desc_.starved = true;
        desc_.format = sf::kGenerated | 0xF;
        desc_.data = nullptr;
        desc_.dataLength = 0x7FFFFFFF;
        desc_.complete = true;
        loops = 0;
    }
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core->playerClass(toplevel, "vantel.media:SoundChannel");
    Atom argv[1] = {nullObjectAtom};
    auto* channel = static_cast<SoundChannelObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
    if (!channel->attachMixerChannel(this, streaming_, loops, startTime, soundContext_)) return nullptr;
    if (sndTransform) channel->set_soundTransform(sndTransform);
    return channel;
}

} // namespace qvmplus
