#include "player/content/ContentMediaStream.h"
#include "player/content/GatherLoader.h"
#include "player/content/MediaStreamLoader.h"
#include "player/content/PolicyFileLoader.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/content/SideLoader.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptObject.h"

namespace player {

// ---- PolicyFileLoader

void PolicyFileLoader::pushData(const uint8_t* data, int32_t n, int /*start*/) {
    if (!data || n < 1) return;
    bytesPushed_ += n;
    if (status_ == 0 && int64_t(dataLimit_) + n > kMostTextBytes) status_ = kStatusRefused;
    appendOwnBuffer(data, n, true);
}

void PolicyFileLoader::loadComplete(bool success, int /*version*/) {
    // Bytes that could not be kept (too many, or no room) leave no whole
    // document: the load failed.
    if (status_ != 0 || httpError_) success = false;
    const char* text = "";
    if (reader_.data() && dataLimit_ < expectedLength_) {
        uint8_t* bytes = const_cast<uint8_t*>(reader_.data());
        bytes[dataLimit_] = 0;
        text = reinterpret_cast<const char*>(bytes);
    }
    host_->policyFileLoaded(finalUrl_.url(), url_.url(), success, text, responseHeaders_);
    delete this;
}

// ---- MediaStreamLoader

namespace {

// A carrier collected after its stream let it go holds nothing.
void carrierReleased(ScriptObject* object, uintptr_t /*data*/) {
    if (object) object->setNativeData(0);
}

} // namespace

ScriptObject* ContentMediaStream::newCarrier(LegacyPlayer& player, ContentMediaStream* stream) {
    ScriptObject* carrier = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!carrier) return nullptr;
    carrier->setNativeFinalizer(carrierReleased);
    carrier->setNativeData(reinterpret_cast<uintptr_t>(stream));
    return carrier;
}

ContentMediaStream* ContentMediaStream::ofCarrier(const ScriptObject* object) {
    const NativeBlock* block = object ? object->nativeBlock() : nullptr;
    if (!block || block->releaseRoutine != carrierReleased) return nullptr;
    return reinterpret_cast<ContentMediaStream*>(block->nativeData);
}

void ContentMediaStream::releaseCarrier(ScriptObject* object) {
    if (ofCarrier(object)) object->setNativeData(0);
}

ContentMediaStream* MediaStreamLoader::stream() const {
    return loadTarget_.kind() == ScriptAtom::kObject ? host_->mediaStreamOf(loadTarget_) : nullptr;
}

int64_t MediaStreamLoader::expectedTotal() const {
    if (streamLength_ > 0) return streamLength_;
    return bytesTotal_ > 0 ? bytesTotal_ : -1;
}

void MediaStreamLoader::pushData(const uint8_t* data, int32_t n, int /*start*/) {
    if (!data || n < 1) return;
    bytesPushed_ += n;
    bool stop = false;
    parseData(data, n, &stop, 1);
}

void MediaStreamLoader::parseData(const uint8_t* data, int32_t n, bool* /*stop*/, int /*flag*/) {
    ContentMediaStream* s = stream();
    if (!s) return;
    // The stream learns where its bytes come from once.
    if (!mediaStreamMarked_) {
        if (s->url() != url_.url()) s->setUrl(url_.url());
        SecurityContext* context = host_->contextForUrlOrCreate(url_, host_->apiLevel());
        s->setSecurityContext(context);
        securityContext_ = context;
        mediaStreamMarked_ = 1;
    }
    s->appendData(data, size_t(n), expectedTotal());
}

void MediaStreamLoader::loadComplete(bool /*success*/, int /*version*/) {
    if (ContentMediaStream* s = stream()) s->appendData(nullptr, 0, expectedTotal());
    delete this;
}

// ---- GatherLoader

void GatherLoader::pushData(const uint8_t* data, int32_t n, int /*start*/) {
    if (!data || n < 1) return;
    bytesPushed_ += n;
    if (!appendSniffed(data, n)) status_ = kStatusRefused;
}

// ---- SideLoader

SideLoader::SideLoader(ContentHost* host, ScriptPlayerHandle* movie) : ScriptPlayer(host), movie_(movie) {
    if (movie_) movie_->retain();
}

SideLoader::~SideLoader() {
    if (movie_) movie_->release();
}

void SideLoader::pushData(const uint8_t* data, int32_t n, int /*start*/) {
    if (!data || n < 1) return;
    bytesPushed_ += n;
    bool stop = false;
    parseData(data, n, &stop, 1);
}

void SideLoader::parseData(const uint8_t* data, int32_t n, bool* /*stop*/, int /*flag*/) {
    appendOwnBuffer(data, n, false);
}

void SideLoader::loadComplete(bool /*success*/, int /*version*/) {
    if (movie_) {
        ScriptPlayer* movie = movie_->player();
        if (movie && movie->expectedLength() > 0 && movie->dataLimit() >= movie->expectedLength()) {
            movie->afterData();
            host_->tick();
        }
        movie_->release();
        movie_ = nullptr;
    }
    releaseFileBuffer();
    expectedLength_ = 0;
    dataLimit_ = 0;
    host_->forgetCurrentLoad(this);
    finished_ = 1;
    if (targetId_ >= 0) host_->cancelRequest(targetId_);
    delete this;
}

} // namespace player
