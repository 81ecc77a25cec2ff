// Plays the audio of one net stream: audio messages (a format byte, then the
// encoded data, with a timestamp) are decoded into blocks of PCM and played
// through a StreamSoundOutput of their own, in the stream's rate and channel
// count. The player buffers up to a target chosen from the arrival jitter,
// drops audio when more than 3 s pile up, speeds up slightly to catch up, and
// runs the voice codecs (Speex, G.711) through a jitter buffer with loss
// concealment. Its clock follows the blocks played.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/AudioDecompressor.h"
#include "player/media/DelayEstimator.h"
#include "player/media/SoundDesc.h"
#include "player/media/SoundXform.h"
#include "player/media/SpeakerManager.h"
#include "player/media/StreamSoundOutput.h"
#include "player/media/TimeScaleFilter.h"

struct JitterBuffer_;

namespace player {

class StreamMessage;

class StreamSoundPlayer : public StreamBlockOwner, public SpeakerClient {
public:
    // Concealed frames in a row before a missing packet is left silent.
    static constexpr int kMaxConcealed = 5;

    // Registers with `speakers` (when given); decoders come from `decoders`
    // (the built-in ones when null). Whether voice messages are transcoded
    // comes from the platform globals (when there are some).
    StreamSoundPlayer(SpeakerManager* speakers, DecoderHost* decoders);
    ~StreamSoundPlayer() override;
    StreamSoundPlayer(const StreamSoundPlayer&) = delete;
    StreamSoundPlayer& operator=(const StreamSoundPlayer&) = delete;

    // One audio message. `displayXform` is the transform of the timeline's
    // display ancestors, null when the timeline shows nothing (then no
    // transform is applied). Answers the samples decoded in 44.1 kHz
    // samples, or the message block's length when nothing was decoded.
    int push(StreamMessage& message, const SoundXform* displayXform);
    // Ends the output's use of the blocks; with `releaseBlocks` frees them.
    void flush(bool releaseBlocks);
    bool hasData();
    // The stream's audio time in ms.
    int32_t clock();
    bool voiceMode();

    // From now on every output plays through `route`'s mixer channel, and
    // voice messages are transcoded (to rates the mixer plays). Before the
    // first message.
    void playThroughMixer(const StreamMixerRoute& route);

    // The net stream's useJitterBuffer mode.
    void setUseJitterBuffer(bool on);
    // The net stream's own transform, which takes the place of the others.
    void setStreamXform(std::optional<SoundXform> x) { streamXform_ = x; }
    // Off: Nellymoser, G.711 and Speex messages play in their own codec; on:
    // they become 16-bit mono PCM at 11,025 or 22,050 Hz first.
    void setTranscodeOff(bool off);
    bool transcodeOff();
    // The net stream's AAC codec configuration (format byte first), which a
    // new AAC decoder is set up on before the first message.
    void setCodecConfiguration(const uint8_t* bytes, int length);

    bool idle() override;
    void blockPlayed(StreamBlock* block) override;
    void refill(int queued) override;

    // The state the tests and the stream engine look at.
    int bufferedMs();
    bool isBuffering();
    int skipMs();
    int targetMs();
    int format();
    StreamSoundOutput* output() { return output_.get(); }
    // Voice mode: frames concealed in all, and the longest run of them.
    int concealedFrames();
    int longestConcealedRun();

private:
    StreamBlock* takeBlock(int capacity);
    void freeBlock(StreamBlock* block);
    // Queues a block, or keeps it for the release when the output is held.
    void queueOrKeep(StreamBlock* block);
    void releaseOutput();
    void decodeBlock(uint32_t t, const SoundXform* xform, int* decoded);
    // Queues what the speed filter holds back as a block of its own.
    void drainScaler();
    void changeFormat(int formatByte);
    void makeJitterBuffer(int stepMs);
    // Turns a voice message into PCM in transcoded_ (format byte first);
    // false when the codec is not transcoded or nothing was decoded.
    bool transcode(int fmt, const uint8_t* data, int length);
    bool isVoiceCodec() const;
    // One frame of voice audio into `out`: decoded, concealed or nothing.
    int voiceFrame(int16_t* out, int frames);
    static int64_t nowMs();

    SpeakerManager* speakers_;
    DecoderHost* decoders_;
    DecoderHost builtInDecoders_;
    PlatformCriticalSection lock_;
    PlatformCriticalSection jitterLock_;

    // Guarded by lock_.
    int buffered_ = 0;
    bool buffering_ = true;
    bool idle_ = true;
    int skip_ = 0;
    std::vector<std::unique_ptr<StreamBlock>> blocks_;
    std::vector<StreamBlock*> kept_;
    int32_t clockStamp_ = 0;
    int32_t clockReported_ = 0;
    // The end time of the input of the last block decoded.
    int32_t inputEnd_ = 0;
    int64_t clockUpdated_ = -1;

    DelayEstimator estimator_;
    std::unique_ptr<AudioDecompressor> decoder_;
    std::unique_ptr<SpeedFilter> scaler_;
    std::unique_ptr<StreamSoundOutput> output_;
    SoundDesc desc_{0x52};
    int formatByte_ = 0x52;
    std::vector<uint8_t> payload_;
    bool useJitterBuffer_ = false;
    bool transcodeOff_ = true;
    std::unique_ptr<AudioDecompressor> transcoder_;
    int transcoderCodec_ = -1;
    SoundDesc transcodeDesc_;
    std::vector<int16_t> transcodePcm_;
    std::vector<int16_t> transcodeOut_;
    std::vector<uint8_t> transcoded_;
    std::vector<uint8_t> codecConfig_;
    SoundDesc codecConfigDesc_;
    std::optional<SoundXform> streamXform_;
    SoundXform globalXform_;
    std::optional<StreamMixerRoute> route_;

    // Voice mode, guarded by jitterLock_.
    JitterBuffer_* jitter_ = nullptr;
    int jitterSpan_ = 40;
    std::unique_ptr<AudioDecompressor> voiceDecoder_;
    SoundDesc voiceDesc_;
    std::vector<uint8_t> packetBytes_;
    std::vector<int16_t> packetPcm_;
    int packetRead_ = 0;
    int packetFrames_ = 0;
    int32_t voiceStamp_ = 0;
    int concealRun_ = 0;
    int concealedFrames_ = 0;
    int longestConcealRun_ = 0;
    std::optional<SoundXform> voiceXform_;
};

} // namespace player
