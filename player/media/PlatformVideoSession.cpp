#include "player/media/PlatformVideoSession.h"

namespace player {

PlatformVideoSession::PlatformVideoSession() = default;
PlatformVideoSession::~PlatformVideoSession() = default;

bool PlatformVideoSession::configure(const uint8_t* record, int32_t length) {
    if (session_) {
        if (session_->reconfigure(record, length)) return true;
        session_.reset();
        return false;
    }
    session_ = hostav::DecompressionSession::create(record, length);
    return session_ != nullptr;
}

bool PlatformVideoSession::decode(const uint8_t* unit, int32_t length, int32_t timeMs) {
    return session_ && session_->decode(unit, length, timeMs);
}

void PlatformVideoSession::drain() {
    if (session_) session_->drain();
}

void PlatformVideoSession::flush() {
    if (session_) session_->flush();
}

bool PlatformVideoSession::nextPicture(hostav::DecompressedPicture& out) {
    if (!session_ || !session_->nextPicture(out)) return false;
    matrix_ = out.matrix;
    fullRange_ = out.fullRange;
    return true;
}

} // namespace player
