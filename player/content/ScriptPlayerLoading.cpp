// How a ScriptPlayer takes the bytes of its load: sniffing, the movie route
// (header, file buffer, decompression, first tag, frames arrived) and the
// data route (variables, text, anything loaded into a legacy target).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "bytes/AsciiCase.h"
#include "bytes/ByteOrder.h"
#include "player/content/ContentDecompressor.h"
#include "player/content/ContentStreamSound.h"
#include "player/content/FileBuffer.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/CriticalSection.h"
#include "player/geometry/ContentSignatures.h"
#include "player/media/Mp3FrameHeader.h"

namespace player {

namespace {

// A telemetry span for the scope.
class ContentSpan {
public:
    ContentSpan(ContentHost* host, const char* name, int64_t value) : host_(host), name_(name) {
        host_->beginSpan(name, value);
    }
    ~ContentSpan() { host_->endSpan(name_); }
    ContentSpan(const ContentSpan&) = delete;
    ContentSpan& operator=(const ContentSpan&) = delete;

private:
    ContentHost* host_;
    const char* name_;
};

bool beginsWithXmlDecl(const uint8_t* data, size_t n) {
    return n >= 3 && data[0] == '<' && data[1] == '?';
}

bool isJpeg(const uint8_t* data, size_t n) {
    return n >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool beginsWithRiff(const uint8_t* data, size_t n) {
    return n >= 4 &&
           bytes::asciiEqualIgnoringCase(std::string_view(reinterpret_cast<const char*>(data), 4), "RIFF");
}

// Two MPEG audio frames in a row, or one that ends the data exactly.
bool looksLikeMp3(const uint8_t* data, size_t n) {
    Mp3FrameHeader h;
    for (size_t p = 0; n - p > 3; ++p) {
        if (data[p] != 0xFF || !parseMp3FrameHeader(data + p, h)) continue;
        size_t frame = size_t(h.frameLength / 8);
        if (frame == 0) continue;
        if (p + frame == n) return true;
        if (n - p >= frame + 4 && parseMp3FrameHeader(data + p + frame, h)) return true;
    }
    return false;
}

std::string urlDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (uint8_t byte = 0;
                   c == '%' && i + 2 < s.size() && parseHexByte(s[i + 1], s[i + 2], &byte) == 2) {
            out += char(byte);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

int memoryCategory(int32_t kind) {
    switch (kind) {
    case ScriptPlayer::kJpeg:
    case ScriptPlayer::kPng:
    case ScriptPlayer::kGif:
    case ScriptPlayer::kJpegXr:
    case ScriptPlayer::kQtf:
        return 17;
    case ScriptPlayer::kMp3:
    case ScriptPlayer::kStreamedMp3:
        return 18;
    default:
        return 15;
    }
}

} // namespace

ContentVariables parseVariablesText(const std::string& text) {
    ContentVariables vars;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            vars.emplace_back(urlDecode(name), urlDecode(value));
        }
        start = end + 1;
    }
    return vars;
}

bool urlQuery(const std::string& url, std::string* query) {
    size_t q = url.find('?');
    size_t hash = url.find('#');
    if (q == std::string::npos || (hash != std::string::npos && hash < q)) return false;
    size_t end = hash == std::string::npos ? url.size() : hash;
    *query = url.substr(q + 1, end - q - 1);
    return true;
}

bool ScriptPlayer::checkSignature(const uint8_t* bytes, size_t length) {
    if (!bytes || length < 3) return false;
    const uint8_t first = bytes::asciiUpper(bytes[0]);
    return (first == 'U' || first == 'C' || first == 'Z') && bytes::asciiUpper(bytes[1]) == 'Q' &&
           bytes::asciiUpper(bytes[2]) == 'V';
}

bool ScriptPlayer::isAttachment() const {
    // Header lines "Name: value"; the name compared without regard to case.
    const std::string lower = bytes::asciiLowered(responseHeaders_);
    size_t at = 0;
    while ((at = lower.find("content-disposition", at)) != std::string::npos) {
        bool lineStart = at == 0 || lower[at - 1] == '\n' || lower[at - 1] == '\r';
        size_t colon = at + std::strlen("content-disposition");
        while (colon < lower.size() && (lower[colon] == ' ' || lower[colon] == '\t')) ++colon;
        if (lineStart && colon < lower.size() && lower[colon] == ':') {
            size_t eol = lower.find_first_of("\r\n", colon);
            if (lower.substr(colon + 1, eol == std::string::npos ? std::string::npos : eol - colon - 1)
                    .find("attachment") != std::string::npos)
                return true;
        }
        at = colon;
    }
    return false;
}

void ScriptPlayer::setBytesTotal(int32_t total) {
    bytesTotal_ = total;
    if (loader_) loader_->setBytesTotal(total);
}

void ScriptPlayer::reportProgress(int32_t n) {
    if (loader_)
        loader_->addProgress(n);
    else
        host_->dispatchNodeProgress(this);
}

bool ScriptPlayer::frameSizePixels(int* width, int* height) const {
    if (status_ != 0 || !headerParsed_) return false;
    *width = (frameRect_.xmax - frameRect_.xmin) / 20;
    *height = (frameRect_.ymax - frameRect_.ymin) / 20;
    return true;
}

bool ScriptPlayer::refuseCodeImport() {
    if (!loader_ || loader_->allowsCodeImport()) return false;
    ScriptLoader* loader = loader_;
    loader->close();
    host_->forgetTimeline(this);
    loader_ = nullptr;
    int error = host_->apiLevel() < 8 ? 3015 : 3226;
    if (loader->isSynchronous())
        loader->raiseError(error);
    else
        loader->dispatchError(error);
    return true;
}

void ScriptPlayer::pushData(const uint8_t* data, int32_t n, int start) {
    if (start == 1) host_->loadPreloadMovies();
    if (n < 1 || !data) return;
    if (refused_ || detached_) return;
    if (bytesPushed_ == 0) host_->checkRuntimeVersion();
    bytesPushed_ += n;
    if (sniff_.empty()) {
        if (checkSignature(data, size_t(n)) || beginsWithXmlDecl(data, size_t(n)) ||
            loadTarget_.kind() == ScriptAtom::kObject)
            dataKind_ = kMovieOrText;
    }
    if (checkSignature(data, size_t(n)) && isAttachment()) {
        const std::string& url = redirected_ ? finalUrl_.url() : url_.url();
        if (loader_)
            loader_->reportError(2190, url);
        else
            host_->logMessage(100, 3, url);
        status_ = kStatusAttachment;
        refused_ = 1;
        return;
    }
    if (dataKind_ == kMovieOrText) {
        if (refuseCodeImport()) return;
        ContentSpan span(host_, ".network.qvf.received", n);
        if (holdMode_ == 4) {
            try {
                held_.insert(held_.end(), data, data + n);
            } catch (const std::bad_alloc&) {
                // Dropped: the held bytes stay as they were.
            }
            return;
        }
        if (requestFlags_ & kRequestSoundLoad) return;
        bool stop = false;
        parseData(data, n, &stop, 1);
        if (!stop) {
            afterData();
            reportProgress(n);
        }
        return;
    }
    sniffPush(data, n);
}

bool ScriptPlayer::appendSniffed(const uint8_t* data, int32_t n) {
    // The announced total is the server's word: it sizes the first block
    // only up to the file-buffer cap.
    size_t cap = host_->maxFileBufferLength();
    if (sniff_.size() + size_t(n) > cap) return false;
    try {
        if (sniff_.capacity() == 0) {
            bool streamed = (requestFlags_ & kRequestStreamedSound) != 0;
            size_t first =
                streamed || bytesTotal_ <= 0 ? size_t(n) : std::max<size_t>(size_t(n), size_t(bytesTotal_));
            sniff_.reserve(std::min(first, cap));
        } else if (sniff_.size() + size_t(n) > sniff_.capacity()) {
            sniff_.reserve(std::min(cap, sniff_.capacity() + std::max<size_t>(size_t(n), sniff_.size() / 5)));
        }
        sniff_.insert(sniff_.end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ScriptPlayer::sniffPush(const uint8_t* data, int32_t n) {
    ContentSpan span(host_, ".network.image.received", n);
    if (status_ == kStatusRefused) return;
    if (!appendSniffed(data, n)) {
        status_ = kStatusRefused;
        return;
    }
    if (dataKind_ == kUndecided) {
        int v = contentVersion();
        const uint8_t* s = sniff_.data();
        size_t len = sniff_.size();
        if (checkSignature(s, len) || beginsWithXmlDecl(s, len)) {
            dataKind_ = kMovieOrText;
            if ((requestFlags_ & kRequestSoundLoad) || refuseCodeImport()) return;
            std::vector<uint8_t> bytes = std::move(sniff_);
            sniff_ = std::vector<uint8_t>();
            bool stop = false;
            parseData(bytes.data(), int32_t(bytes.size()), &stop, 1);
            afterData();
            reportProgress(n);
            return;
        }
        if (isJpeg(s, len))
            dataKind_ = kJpeg;
        else if (v >= 8 && isPngSignature(s, len))
            dataKind_ = kPng;
        else if (v >= 8 && isGifSignature(s, len))
            dataKind_ = kGif;
        else if (v >= 8 && isJpegXrSignature(s, len))
            dataKind_ = kJpegXr;
        else if (v >= 8 && isQtfSignature(s, len))
            dataKind_ = kQtf;
        else if ((requestFlags_ & kRequestSoundLoad) && len >= 4 && !beginsWithRiff(s, len) &&
                 looksLikeMp3(s, len))
            dataKind_ = (requestFlags_ & kRequestStreamedSound) ? kStreamedMp3 : kMp3;
        if (dataKind_ != kUndecided) host_->mediaSecurityStep(this);
    }
    if (dataKind_ == kStreamedMp3) {
        host_->wrapStreamedSound(this, sniff_.data(), sniff_.size());
        sniff_.clear();
        afterData();
    }
    reportProgress(n);
}

void ScriptPlayer::finishSniffedData() {
    if (dataKind_ == kUndecided) host_->contextForUrlOrCreate(url_, host_->apiLevel());
    switch (dataKind_) {
    case kJpeg:
    case kMp3:
    case kPng:
    case kGif:
    case kJpegXr:
    case kQtf:
        host_->wrapLoadedMedia(this, dataKind_, sniff_.data(), sniff_.size());
        break;
    case kStreamedMp3:
        break;
    default:
        if (requestFlags_ & kRequestSoundLoad) {
            sniff_.clear();
            sniff_.shrink_to_fit();
        } else if (!sniff_.empty()) {
            std::vector<uint8_t> bytes = std::move(sniff_);
            sniff_ = std::vector<uint8_t>();
            bool stop = false;
            parseData(bytes.data(), int32_t(bytes.size()), &stop, 1);
        }
    }
}

void ScriptPlayer::parseData(const uint8_t* data, int32_t n, bool* stop, int /*flag*/) {
    if (loadTarget_.kind() == ScriptAtom::kUndefined && !streamRing_)
        movieRoute(data, n, stop);
    else
        dataRoute(data, n);
}

void ScriptPlayer::movieRoute(const uint8_t* data, int32_t n, bool* stop) {
    if (status_ != 0) return;
    ContentSpan span(host_, ".qvf.parse", n);
    if (expectedLength_ == -1) {
        int32_t take = std::min(n, 8 - headerCount_);
        std::memcpy(header_ + headerCount_, data, size_t(take));
        headerCount_ += take;
        data += take;
        n -= take;
        if (headerCount_ < 8) return;
        decompressor_.reset();
        uint8_t first = header_[0];
        if (header_[2] != 'V' || header_[1] != 'Q' || (first != 'U' && first != 'C' && first != 'Z')) {
            status_ = kStatusBadHeader;
            return;
        }
        int version = header_[3];
        if (version == 0) {
            status_ = kStatusBadHeader;
            return;
        }
        int assumed = contentVersion();
        contentVersion_ = version;
        bool root = isRootPlayer();
        if (root && version == contentversion::kCollectorEighthMode) host_->setCollectorVersion8Mode();
        caseSensitive_ = version >= contentversion::kScopeRules;
        if (!urlConverted_ && !url_.url().empty()) {
            if (assumed >= contentversion::kUnicodeText && version < contentversion::kUnicodeText)
                host_->convertUrlTexts(url_, false);
            else if (assumed < contentversion::kUnicodeText && version >= contentversion::kUnicodeText)
                host_->convertUrlTexts(url_, true);
            urlConverted_ = true;
        }
        uint32_t declared = bytes::loadLe32(header_ + 4);
        if (declared <= 7) {
            status_ = kStatusBadHeader;
            return;
        }
        // A declared length past the cap (or past what a buffer length can
        // say) is refused before anything is reserved for it.
        if (declared >= 0x7FFFFFFFu || declared > host_->maxFileBufferLength()) {
            status_ = kStatusRefused;
            return;
        }
        expectedLength_ = int32_t(declared);
        if (first == 'Z')
            decompressor_ = std::make_unique<ContentDecompressor>(ContentDecompressor::kLzma,
                                                                  size_t(expectedLength_ - 8));
        if (first == 'C') decompressor_ = std::make_unique<ContentDecompressor>(ContentDecompressor::kZlib);
        size_t bytes = size_t(expectedLength_) + 1;
        uint8_t* buffer = FileBuffer::reserve(bytes);
        if (!buffer) {
            status_ = kStatusRefused;
            return;
        }
        FileBuffer::attach(reader_, buffer, bytes, expectedLength_);
        fileBufferBytes_ = bytes;
        host_->recordMetric(".qvf.size", expectedLength_);
        host_->accountFileBuffer(this, memoryCategory(dataKind_), bytes);
        memoryAccounted_ = true;
        std::memcpy(buffer, header_, 8);
        dataLimit_ = 8;
        reader_.setPosition(8);
    }
    uint8_t* buffer = const_cast<uint8_t*>(reader_.data());
    if (decompressor_) {
        size_t produced = 0;
        size_t room = size_t(expectedLength_ - dataLimit_);
        bool ok;
        if (decompressor_->kind() == ContentDecompressor::kZlib)
            ok = decompressor_->inflateStep(data, size_t(n), buffer + dataLimit_, room, &produced);
        else
            ok = contentVersion_ >= contentversion::kLzmaContent &&
                 decompressor_->lzmaStep(data, size_t(n), buffer + dataLimit_, room, &produced);
        if (!ok) {
            status_ = kStatusDecompression;
            return;
        }
        buffer[0] = 'U';
        dataLimit_ += int32_t(produced);
    } else {
        int32_t copy = std::min(n, expectedLength_ - dataLimit_);
        if (copy > 0) std::memcpy(buffer + dataLimit_, data, size_t(copy));
        if (copy > 0) dataLimit_ += copy;
    }
    if (!parseStarted_) {
        int r = firstTagStep(stop);
        if (r != 0) return;
    }
    // Version 8 content gets them at every push from the one that started
    // the parse on (a file that came in one push included).
    if (contentVersion_ == contentversion::kQueryVariablesEveryPush) setQueryVariables();
    if (isRootPlayer() && !(requestFlags_ & kRequestNoHostVariables)) {
        std::string text;
        if (host_->takeParameterText(text)) {
            host_->recordText(".qvf.vantelvars", text);
            host_->setVariables(*this, parseVariablesText(text), contentVersion());
        }
    }
    readHeaderFields();
}

int ScriptPlayer::firstTagStep(bool* stop) {
    // Once every byte has arrived nothing more can complete the first tag:
    // the file goes on without file attributes instead of waiting forever.
    bool complete = dataLimit_ >= expectedLength_;
    if (dataLimit_ < 35 && !complete) return -1;
    TagReader r;
    r.attachShared(reader_, 8, -1);
    SRECT rect;
    r.readRect(rect);
    if (r.position() > dataLimit_ - 10 && !complete) return -1;
    r.skipBytes(4);
    int32_t length = 0;
    int code = r.readTagHeader(dataLimit_, &length);
    ScriptPlayer* owner = owner_ ? owner_ : this;
    if (code == 69) {
        fileAttributes_ = 0;
        if (length >= 4) {
            uint32_t attributes = r.readU32();
            fileAttributes_ = r.overflow() ? 0 : attributes;
        }
        if (madeForQl3()) {
            if (!host_->isQl3Refused(this)) owner->usesQL3_ = 1;
            if (contentVersion_ < contentversion::kQl3Content && dataKind_ == kMovieOrText)
                host_->flagContentError();
        }
        if ((fileAttributes_ & 0x1000000) && loader_ && loader_->forbidsFlaggedContent()) {
            loader_->ioError(3764);
            *stop = true;
            loader_->close();
            return 1;
        }
    } else if ((code == TagReader::kMalformed ||
                (code == TagReader::kNeedMoreData && (r.tagCode() >> 6) == 69)) &&
               !complete) {
        return -1;
    } else {
        fileAttributes_ = 0;
    }
    if (!owner->usesQL3_) {
        int setting = host_->legacyContentSetting();
        bool forbid = host_->forbidLegacyContent();
        bool refuse = (setting == 0 || (loader_ && loader_->trustedDomain())) ? forbid : setting == 1;
        if (refuse && loader_) {
            ScriptLoader* loader = loader_;
            loader->close();
            host_->forgetTimeline(owner);
            owner->loader_ = nullptr;
            loader_ = nullptr;
            *stop = true;
            if (loader->isSynchronous())
                loader->raiseError(2111);
            else
                loader->dispatchError(2111);
            return 1;
        }
    }
    if (host_->movieSecurityStep(this, stop)) {
        // Refused content never runs: what came stays unparsed.
        *stop = true;
        return 1;
    }
    parseStarted_ = 1;
    if (contentVersion_ != contentversion::kQueryVariablesEveryPush) setQueryVariables();
    fileAttributes_ |= 0x20;
    if (isRootPlayer()) host_->logPolicyMessage(66, url_.url());
    return 0;
}

void ScriptPlayer::setQueryVariables() {
    std::string query;
    if (!urlQuery(url_.url(), &query)) return;
    ContentVariables vars = parseVariablesText(query);
    if (vars.empty()) return;
    host_->setVariables(*this, vars, contentVersion());
    for (const auto& v : vars)
        if (v.first == "resourceModuleURLs") {
            host_->deleteParameter(*this, v.first);
            break;
        }
}

bool ScriptPlayer::growFileBuffer(int64_t needed, int32_t extra) {
    int64_t z = needed + extra;
    if (z + 1 >= 0x7FFFFFFF || size_t(z + 1) > host_->maxFileBufferLength()) return false;
    size_t bytes = size_t(z) + 1;
    // The mixer's thread reads stream sound from the old buffer until the
    // new one is attached.
    CriticalSection* lock = host_->mixerLock();
    auto grow = [&]() {
        uint8_t* buffer = FileBuffer::reserve(bytes);
        if (!buffer) return false;
        const uint8_t* old = reader_.data();
        if (dataLimit_ > 0) std::memcpy(buffer, old, size_t(dataLimit_));
        // The stream description follows its bytes into the new buffer.
        if (sound_ && old && sound_->streamData())
            sound_->setStreamData(buffer + (sound_->streamData() - old));
        int32_t position = reader_.position();
        FileBuffer::attach(reader_, buffer, bytes, int32_t(bytes));
        reader_.setPosition(position);
        fileBufferBytes_ = bytes;
        expectedLength_ = int32_t(bytes);
        return true;
    };
    if (!lock) return grow();
    CriticalSectionGuard guard(lock);
    return grow();
}

void ScriptPlayer::dataRoute(const uint8_t* data, int32_t n) {
    if (status_ == kStatusRefused) return;
    ContentSpan span(host_, ".qvf.data", n);
    // The data is of its URL, whoever asked for it.
    if (!url_.url().empty())
        if (SecurityContext* context = host_->contextForUrlDefault(url_)) securityContext_ = context;
    const bool streamed = dataKind_ == kStreamedMp3;
    // A streamed sound of known size gets room for its whole wrapped form
    // at once; when that is refused, the buffer grows as bytes come.
    if (streamed && !reader_.data() && bytesTotal_ > 0)
        growFileBuffer(int32_t(std::min<int64_t>(int64_t(bytesTotal_) * 6 / 5, 0x7FFFFFFE)), 0);
    if (int64_t(expectedLength_) < int64_t(dataLimit_) + n) {
        // A timeline playing sound grows in larger steps: each growth
        // copies the stream under the mixer's lock.
        int32_t extra = sound_ ? (n > 0x500000 ? 0x100000 : 0x20000) : 2048;
        if (!growFileBuffer(int64_t(n) + dataLimit_, extra)) {
            status_ = kStatusRefused;
            return;
        }
    }
    std::memcpy(const_cast<uint8_t*>(reader_.data()) + dataLimit_, data, size_t(n));
    dataLimit_ += n;
    if (streamed) {
        if (reader_.position() == 0) reader_.setPosition(8);
        readHeaderFields();
    }
    if (loadTarget_.kind() == ScriptAtom::kObject)
        host_->setVariables(*this, {{"_bytesLoaded", std::to_string(dataLimit_)}}, contentVersion());
}

void ScriptPlayer::readHeaderFields() {
    if (!headerParsed_ && dataLimit_ > 20) {
        reader_.readRect(frameRect_);
        uint16_t rate = reader_.readU16();
        frameRate_ = reader_.overflow() ? 0 : rate / 256.0;
        frameDuration_ = frameRate_ != 0 ? 1000.0 / frameRate_ : 1.0;
        frameCount_ = reader_.readU16();
        startPosition_ = scanPosition_ = reader_.position();
        currentFrame_ = -1;
        headerParsed_ = 1;
        if (!leftLoadedMovies_) host_->movieLoaded(this);
    }
    scanDebugTags();
    if (!headerParsed_) return;
    if (dataLimit_ >= expectedLength_) {
        framesLoaded_ = kAllFramesLoaded;
        return;
    }
    TagReader r;
    r.attachShared(reader_, scanPosition_, -1);
    for (;;) {
        int code = r.readTagHeader(dataLimit_);
        if (code == TagReader::kNeedMoreData) break;
        if (code == TagReader::kMalformed) {
            flagDamage();
            break;
        }
        scanPosition_ = r.tagEnd();
        r.setPosition(scanPosition_);
        if (code == 1) {
            ++framesLoaded_;
            fireFrameEvent(kClipEventFrameLoaded);
        }
    }
}

void ScriptPlayer::scanDebugTags() {
    if (!scanDebug_) return;
    const uint8_t* d = reader_.data();
    size_t size = size_t(reader_.size());
    if (!(dataKind_ == kMovieOrText && (checkSignature(d, size) || beginsWithXmlDecl(d, size)))) {
        scanDebug_ = 0;
        return;
    }
    if (!headerParsed_) return;
    TagReader r;
    r.attachShared(reader_, startPosition_, -1);
    for (;;) {
        int code = r.readTagHeader(dataLimit_);
        if (code == TagReader::kNeedMoreData) return;
        if (code == TagReader::kMalformed) {
            scanDebug_ = 0;
            flagDamage();
            return;
        }
        if (code == 1 || code == 0) {
            scanDebug_ = 0;
            return;
        }
        if (code == 63 || code == 64) {
            scanDebug_ = 0;
            if (!usesQL3_ && host_->debuggerAttached()) loadDebugInfo();
            return;
        }
        r.setPosition(r.tagEnd());
    }
}

std::string ScriptPlayer::debugInfoUrl(const std::string& movieUrl) {
    size_t q = movieUrl.find('?');
    size_t end = q == std::string::npos ? movieUrl.size() : q;
    std::string out = movieUrl;
    if (end >= 4 && movieUrl.compare(end - 4, 4, ".qvf") == 0)
        out.replace(end - 4, 4, ".qvg");
    else
        out.insert(end, ".qvg");
    return out;
}

void ScriptPlayer::loadDebugInfo() {
    // Only a debugger asks for the debugging file of a movie.
    if (usesQL3_ || !host_->debuggerAttached()) return;
    const std::string& u = url_.url();
    if (u == host_->onlineSettingsUrl()) return;
    static const char kResourcePrefix[] = "res://resource_id_";
    if (bytes::asciiEqualIgnoringCase(std::string_view(u).substr(0, sizeof kResourcePrefix - 1),
                                      kResourcePrefix))
        return;
    host_->queueDebugInfoRequest(this, debugInfoUrl(u));
}

int32_t ScriptPlayer::appendOwnBuffer(const uint8_t* data, int32_t n, bool refuseAfterFailure) {
    if (refuseAfterFailure && status_ == kStatusRefused) return -2;
    if (n < 0) return dataLimit_;
    if (int64_t(dataLimit_) + n > int64_t(expectedLength_)) {
        int64_t capacity = int64_t(n) + dataLimit_ + 2049;
        bool allowed = capacity < 0x7FFFFFFF && size_t(capacity) <= host_->maxFileBufferLength();
        uint8_t* buffer = allowed ? FileBuffer::reserve(size_t(capacity)) : nullptr;
        if (!buffer) {
            status_ = kStatusRefused;
            return -2;
        }
        if (dataLimit_ > 0) std::memcpy(buffer, reader_.data(), size_t(dataLimit_));
        FileBuffer::attach(reader_, buffer, size_t(capacity), int32_t(capacity));
        fileBufferBytes_ = size_t(capacity);
        expectedLength_ = int32_t(capacity);
    }
    if (n > 0) std::memcpy(const_cast<uint8_t*>(reader_.data()) + dataLimit_, data, size_t(n));
    dataLimit_ += n;
    return dataLimit_;
}

} // namespace player
