// The upload body's file chunks, its boundary, and the file-name rules.
#include "player/net/files/UploadBodySource.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/SecureRandom.h"

namespace player {

UploadBodySource::UploadBodySource(CTFileManager* files) : files_(files) {}

UploadBodySource::~UploadBodySource() {
    file_.reset();
    chunk_.clear();
    requestHeaders.clear();
    bodyHead.clear();
    bodyTail.clear();
    boundary.clear();
}

bool UploadBodySource::open(const char* path) {
    file_.reset();
    if (!files_ || !path) return false;
    file_.reset(files_->openForReading(path));
    return file_ != nullptr;
}

bool UploadBodySource::allocateChunk(uint64_t fileSize) {
    const size_t size = size_t(std::min<uint64_t>(fileSize, kChunkLimit));
    if (chunk_.size() != size) chunk_.assign(size, 0);
    return true;
}

uint32_t UploadBodySource::nextChunk(uint32_t maximum) {
    const uint32_t size = chunkSize();
    if (position_ < size) return size - position_;
    if (!file_) return 0;
    uint32_t count = 0;
    const uint32_t want = std::min(size, maximum);
    if (want == 0 || !file_->read(chunk_.data(), want, &count)) count = 0;
    position_ = 0;
    return count;
}

std::string UploadBodySource::boundaryCharacters(int32_t r) {
    std::string out;
    out.reserve(30);
    for (int step = 0; step < 10; ++step) {
        const int v = r & 7;
        out.push_back(char((r & 1) ? 'D' + v : 'a' + v));
        out.push_back(char((r & 2) ? 'F' + v : 'e' + v));
        out.push_back(char('0' + v));
        r >>= 3;
    }
    return out;
}

void UploadBodySource::makeBoundary() {
    if (!boundary.empty()) return;
    // The boundary must not be guessable by the server or a third party:
    // its random word comes from the platform's secure generator.
    uint32_t word = 0;
    std::unique_ptr<SecureRandom> source = newSecureRandom();
    if (!source || source->fill(reinterpret_cast<uint8_t*>(&word), sizeof word) != SecureRandom::kFilled)
        word = std::random_device()();
    boundary = std::string(10, '-') + boundaryCharacters(int32_t(word));
}

std::string fileNameOfPath(std::string_view path) {
    const size_t at = path.find_last_of("/:");
    if (at == std::string_view::npos) return std::string();
    return std::string(path.substr(at + 1));
}

bool isValidFileName(std::u16string_view name) {
    for (char16_t unit : name) {
        if (unit < 32) return false;
        switch (unit) {
        case u'/':
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'%':
        case u'|':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool isValidFileName(std::string_view name) {
    // Every forbidden unit is ASCII, and no byte of a longer UTF-8 sequence
    // is below 0x80, so the bytes can be tested as they stand.
    for (unsigned char c : name) {
        if (c < 32) return false;
        if (c < 0x80 && std::strchr("/\\:*?\"<>%|", char(c))) return false;
    }
    return true;
}

} // namespace player
