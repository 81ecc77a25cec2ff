// The streams that publish one microphone instance, with the word in each
// stream that refers back to the source. Changed under the owning
// instance's lock.
#pragma once

#include <cstdint>

namespace player {

class StreamMessage;

// A net stream publishing the microphone, as the microphone sees it.
class MicrophoneStream {
public:
    virtual ~MicrophoneStream() = default;
    virtual bool isPublishing() = 0;
    virtual uint32_t streamId() = 0;
    // Takes the message: queued for sending, the stream's counters updated;
    // `time` is the packet time, or -1 for a message without a stream id.
    virtual void sendAudio(StreamMessage* message, int32_t time) = 0;
};

struct StreamNode {
    StreamNode* next = nullptr;
    MicrophoneStream* stream = nullptr;
    void** backSlot = nullptr;
};

class StreamList {
public:
    StreamList() = default;
    ~StreamList() { clear(); }
    StreamList(const StreamList&) = delete;
    StreamList& operator=(const StreamList&) = delete;

    // The stream's node, a new one at the head when it has none.
    StreamNode* add(MicrophoneStream* stream, void** backSlot);
    // Unlinks the stream's node, storing 0 through its back slot.
    void remove(MicrophoneStream* stream);
    void clear();
    StreamNode* head() const { return head_; }
    int count() const;

private:
    StreamNode* head_ = nullptr;
};

} // namespace player
