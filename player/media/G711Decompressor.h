// The decoder of G.711 voice (codecs 0x70 A-law and 0x80 mu-law): bytes wait
// in a ring of 1,280 until decoded, and every decoded block passes through
// the loss concealer, so that `conceal` can stand in for a missing packet.
#pragma once

#include "player/media/AudioDecompressor.h"
#include "player/media/G711Concealer.h"

namespace player {

class G711Decompressor : public AudioDecompressor {
public:
    static constexpr int kRingBytes = 1280;

    int decode(void* out, int frames, int flags) override;
    int conceal(int16_t* out, int frames) override;
    void reset(SoundDesc* desc, int resetFlag) override;

    int unreadBytes() const { return count_; }

private:
    // Appends as much of the description's data as the ring has room for.
    void topUp();

    uint8_t ring_[kRingBytes] = {};
    int read_ = 0;
    int count_ = 0;
    // Bytes of the description's data already put into the ring; the data is
    // all in once loaded_ is set.
    int added_ = 0;
    bool loaded_ = true;
    G711Concealer concealer_;
    std::vector<int16_t> block_;
};

} // namespace player
