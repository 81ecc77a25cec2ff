#include "player/media/G711Concealer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

int16_t clip16(double t) {
    if (t > 32767.0)
        t = 32767.0;
    else if (t < -32768.0)
        t = -32768.0;
    return static_cast<int16_t>(t);
}

// Cross-fades l into r over cnt samples into o.
void overlapAdd(const int16_t* l, const int16_t* r, int16_t* o, int cnt) {
    if (cnt == 0) return;
    double incr = 1.0 / cnt;
    double lw = 1.0 - incr;
    double rw = incr;
    for (int i = 0; i < cnt; ++i) {
        o[i] = clip16(lw * l[i] + rw * r[i]);
        lw -= incr;
        rw += incr;
    }
}

} // namespace

void G711Concealer::init(int frameSize) {
    frameSize_ = frameSize;
    // A frame longer than the history leaves room for the delayed copy.
    historyLength_ = std::max(kHistoryLength, frameSize + kMaxOverlap);
    erased_ = 0;
    overlap_ = offset_ = pitch_ = pitchLength_ = 0;
    pitchBuffer_.assign(historyLength_, 0);
    history_.assign(historyLength_, 0);
    std::memset(lastQuarter_, 0, sizeof lastQuarter_);
    pitchStart_ = pitchEnd();
    attenuationPerSample_ = frameSize > 0 ? kAttenuation / (2.0 * frameSize) : 0;
}

void G711Concealer::readSynthetic(int16_t* out, int count) {
    while (count > 0 && pitchLength_ > 0) {
        int n = std::min(pitchLength_ - offset_, count);
        std::memcpy(out, pitchStart_ + offset_, n * sizeof(int16_t));
        offset_ += n;
        if (offset_ == pitchLength_) offset_ = 0;
        out += n;
        count -= n;
    }
    if (count > 0) std::memset(out, 0, count * sizeof(int16_t));
}

void G711Concealer::attenuate(int16_t* out) const {
    double g = 1.0 - (erased_ - 1) * kAttenuation;
    for (int i = 0; i < frameSize_; ++i) {
        out[i] = static_cast<int16_t>(out[i] * g);
        g -= attenuationPerSample_;
    }
}

void G711Concealer::saveSpeech(int16_t* frame) {
    const int n = frameSize_;
    int16_t* h = history_.data();
    std::memmove(h, h + n, (historyLength_ - n) * sizeof(int16_t));
    std::memcpy(h + historyLength_ - n, frame, n * sizeof(int16_t));
    std::memcpy(frame, h + historyLength_ - n - kMaxOverlap, n * sizeof(int16_t));
}

int G711Concealer::findPitch() const {
    const int16_t* end = pitchBuffer_.data() + historyLength_;
    const int16_t* l = end - kCorrelationLength;
    const int16_t* r = end - kCorrelationBufferLength;
    // The squared correlation keeps its sign: a lag in opposite phase (half a
    // period of a tone) must not score as high as the period itself.
    auto score = [](double corr, double energy) {
        return corr * std::fabs(corr) / std::max(energy, kMinPower);
    };

    // Coarse search over every second lag; a later lag wins a tie.
    const int16_t* rp = r;
    double energy = 0;
    double corr = 0;
    for (int i = 0; i < kCorrelationLength; i += kDecimation) {
        energy += double(rp[i]) * rp[i];
        corr += double(rp[i]) * l[i];
    }
    double best = score(corr, energy);
    int bestLag = 0;
    for (int j = kDecimation; j <= kPitchRange; j += kDecimation) {
        energy -= double(rp[0]) * rp[0];
        energy += double(rp[kCorrelationLength]) * rp[kCorrelationLength];
        rp += kDecimation;
        corr = 0;
        for (int i = 0; i < kCorrelationLength; i += kDecimation) corr += double(rp[i]) * l[i];
        double s = score(corr, energy);
        if (s >= best) {
            best = s;
            bestLag = j;
        }
    }
    // Fine search around it; only a higher score wins.
    int j = std::max(bestLag - (kDecimation - 1), 0);
    int k = std::min(bestLag + (kDecimation - 1), kPitchRange);
    rp = r + j;
    energy = 0;
    corr = 0;
    for (int i = 0; i < kCorrelationLength; ++i) {
        energy += double(rp[i]) * rp[i];
        corr += double(rp[i]) * l[i];
    }
    best = score(corr, energy);
    bestLag = j;
    for (++j; j <= k; ++j) {
        energy -= double(rp[0]) * rp[0];
        energy += double(rp[kCorrelationLength]) * rp[kCorrelationLength];
        ++rp;
        corr = 0;
        for (int i = 0; i < kCorrelationLength; ++i) corr += double(rp[i]) * l[i];
        double s = score(corr, energy);
        if (s > best) {
            best = s;
            bestLag = j;
        }
    }
    return kMaxPitch - bestLag;
}

void G711Concealer::addToHistory(int16_t* frame) {
    if (frameSize_ <= 0) return;
    if (erased_) {
        std::vector<int16_t> synthetic(frameSize_);
        int len = std::min(overlap_ + (erased_ - 1) * kEndOverlapIncrement, frameSize_);
        readSynthetic(synthetic.data(), len);
        if (len > 0) {
            double incr = 1.0 / len;
            double gain = std::max(0.0, 1.0 - (erased_ - 1) * kAttenuation);
            double incrGain = incr * gain;
            double lw = (1.0 - incr) * gain;
            double rw = incr;
            for (int i = 0; i < len; ++i) {
                frame[i] = clip16(lw * synthetic[i] + rw * frame[i]);
                lw -= incrGain;
                rw += incr;
            }
        }
        erased_ = 0;
    }
    saveSpeech(frame);
}

void G711Concealer::conceal(int16_t* out) {
    if (frameSize_ <= 0) return;
    int16_t* end = pitchEnd();
    if (erased_ == 0) {
        std::memcpy(pitchBuffer_.data(), history_.data(), historyLength_ * sizeof(int16_t));
        pitch_ = findPitch();
        overlap_ = pitch_ >> 2;
        std::memcpy(lastQuarter_, end - overlap_, overlap_ * sizeof(int16_t));
        offset_ = 0;
        pitchLength_ = pitch_;
        pitchStart_ = end - pitchLength_;
        overlapAdd(lastQuarter_, pitchStart_ - overlap_, end - overlap_, overlap_);
        std::memcpy(history_.data() + historyLength_ - overlap_, end - overlap_, overlap_ * sizeof(int16_t));
        readSynthetic(out, frameSize_);
    } else if (erased_ == 1 || erased_ == 2) {
        int16_t tail[kMaxOverlap];
        int saved = offset_;
        readSynthetic(tail, overlap_);
        offset_ = saved;
        while (offset_ > pitch_) offset_ -= pitch_;
        pitchLength_ += pitch_;
        pitchStart_ = end - pitchLength_;
        overlapAdd(lastQuarter_, pitchStart_ - overlap_, end - overlap_, overlap_);
        readSynthetic(out, frameSize_);
        overlapAdd(tail, out, out, std::min(overlap_, frameSize_));
        attenuate(out);
    } else if (erased_ >= kMaxErased) {
        std::memset(out, 0, frameSize_ * sizeof(int16_t));
    } else {
        readSynthetic(out, frameSize_);
        attenuate(out);
    }
    erased_ = std::min(erased_ + 1, kMaxErased);
    saveSpeech(out);
}

} // namespace player
