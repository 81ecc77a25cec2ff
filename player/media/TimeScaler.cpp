#include "player/media/TimeScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

int16_t clip(double v) {
    if (v > 32767.0) v = 32767.0;
    if (v < -32767.0) v = -32767.0;
    return int16_t(v); // truncated toward zero
}

} // namespace

int TimeScaler::blockLengthFor(int rate) {
    switch (rate) {
    case 8000:
    case 10000:
        return 270;
    case 11000:
    case 11025:
        return 360;
    case 12000:
        return 370;
    case 16000:
        return 510;
    case 22000:
    case 22050:
        return 730;
    case 44000:
        return 1200;
    case 44100:
        return 1480;
    default:
        return int(rate / 30.625);
    }
}

TimeScaler::TimeScaler(double factor, int rate)
    : rate_(rate), n_(std::max(1, blockLengthFor(rate))), m_(0), factor_(1.0), work_(kMaxInputBlock),
      out_(kOutputBuffer) {
    setFactor(factor);
}

void TimeScaler::setFactor(double factor) {
    factor_ = factor >= 1.0 ? factor : 1.0;
    // The work buffers hold one input block: faster than that is cut to it.
    m_ = std::min(int(n_ * factor_), kMaxInputBlock);
    if (n_ > m_) n_ = m_;
    // The pending input is kept: it plays at the new factor. A slower one
    // may leave more than a block of it.
    if (int(pending_.size()) < std::max(m_, pendingCount_) + 512)
        pending_.resize(size_t(std::max(m_, pendingCount_)) + 512);
}

int TimeScaler::pendingInput(int16_t* dest, int room) const {
    if (dest && room > 0) std::memcpy(dest, pending_.data(), size_t(std::min(room, pendingCount_)) * 2);
    return pendingCount_;
}

void TimeScaler::drain(int16_t* out) {
    for (int i = 0; i < carry_; ++i) out[i] = clip(out_[size_t(n_ + i)]);
    std::memcpy(out + carry_, pending_.data(), size_t(pendingCount_) * 2);
    carry_ = 0;
    pendingCount_ = 0;
}

int TimeScaler::processBlock(const int16_t* block, int offset, int16_t* out) {
    int c = carry_;
    if (m_ == n_) {
        if (c == 0) {
            std::memcpy(out, block, size_t(n_) * 2);
            return 0;
        }
        std::memmove(out_.data(), out_.data() + n_, size_t(c) * sizeof(double));
        for (int i = 0; i < n_; ++i) out_[size_t(c + i)] = block[i];
        for (int i = 0; i < n_; ++i) out[i] = clip(out_[size_t(i)]);
        return 0;
    }
    for (int i = 0; i < m_; ++i) work_[size_t(i)] = block[i];
    const double* carried = out_.data() + n_;
    int used = 0;
    if (2 * n_ < m_ + c) {
        if (offset >= 0 && offset < m_ - n_) {
            used = offset;
        } else {
            // The offset where the block best continues the carried tail;
            // the first maximum wins.
            double best = 0;
            for (int a = 0; a < m_ - n_; ++a) {
                double sum = 0;
                for (int i = 0; i < c; ++i) sum += carried[i] * work_[size_t(a + i)];
                if (a == 0 || sum > best) {
                    best = sum;
                    used = a;
                }
            }
        }
        for (int i = 0; i < c; ++i) {
            double w = (std::cos(M_PI * i / c) + 1.0) / 2.0;
            out_[size_t(i)] = w * carried[i] + (1.0 - w) * work_[size_t(used + i)];
        }
        for (int i = used + c; i < m_; ++i) out_[size_t(i - used)] = work_[size_t(i)];
        carry_ = m_ - used - n_;
    } else {
        // Too little material to overlap: the block follows the tail.
        std::memmove(out_.data(), carried, size_t(c) * sizeof(double));
        for (int i = 0; i < m_; ++i) out_[size_t(c + i)] = work_[size_t(i)];
        carry_ = c + m_ - n_;
    }
    for (int i = 0; i < n_; ++i) out[i] = clip(out_[size_t(i)]);
    return used;
}

int TimeScaler::process(const int16_t* input, int count, int16_t* output, int* capacity, bool flush,
                        int* matchOffset) {
    if (count < 0) count = 0;
    int total = count + pendingCount_;
    int blocks = total / m_;
    int due = n_ * blocks;
    int partial = 0;
    if (flush) partial = int((total - m_ * blocks) / factor_);
    if (*capacity < due + partial) {
        *capacity = due + partial;
        return 0;
    }
    int written = 0, consumed = 0, used = -1;
    // Whole blocks of pending input (left by a factor change) first.
    int from = 0;
    for (; pendingCount_ - from >= m_; from += m_) {
        const int offset = used < 0 && matchOffset ? *matchOffset : -1;
        const int at = processBlock(pending_.data() + from, offset, output + written);
        if (used < 0) used = at;
        written += n_;
    }
    if (from > 0) {
        pendingCount_ -= from;
        std::memmove(pending_.data(), pending_.data() + from, size_t(pendingCount_) * 2);
    }
    if (pendingCount_ > 0) {
        int take = std::min(m_ - pendingCount_, count);
        std::memcpy(pending_.data() + pendingCount_, input, size_t(take) * 2);
        pendingCount_ += take;
        consumed = take;
        if (pendingCount_ == m_) {
            const int at =
                processBlock(pending_.data(), used < 0 && matchOffset ? *matchOffset : -1, output + written);
            if (used < 0) used = at;
            written += n_;
            pendingCount_ = 0;
        }
    }
    while (count - consumed >= m_) {
        processBlock(input + consumed, -1, output + written);
        written += n_;
        consumed += m_;
    }
    if (count > consumed) {
        std::memcpy(pending_.data() + pendingCount_, input + consumed, size_t(count - consumed) * 2);
        pendingCount_ += count - consumed;
    }
    if (flush && pendingCount_ > 0) {
        std::fill(pending_.begin() + pendingCount_, pending_.begin() + m_, int16_t(0));
        std::vector<int16_t> block(static_cast<size_t>(n_));
        processBlock(pending_.data(), -1, block.data());
        std::memcpy(output + written, block.data(), size_t(partial) * 2);
        written += partial;
        pendingCount_ = 0;
    }
    *capacity = written;
    if (matchOffset) *matchOffset = used;
    return 1;
}

} // namespace player
