// The input audio queue of the audio stand-in: the client enqueues empty
// buffers, the queue's own thread fills them with captured linear PCM and
// hands each back through the client's callback. There is no microphone
// here: what the queue captures comes from an input source set at start-up
// or by a test (a WAV file, or samples appended by hand), converted to the
// queue's rate and channel count; once the source runs out a paced queue
// captures silence and an unpaced one waits for more samples.
//
// An interruption (the test hook of AudioOutput.h) pauses started input
// queues: they still report running but capture nothing until started
// again. Like a device's permission prompt, a queue can only be made while record
// permission is granted; it is refused by default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/audiotoolbox/AudioQueue.h"

namespace hostaudio {

// Making an input queue without record permission.
constexpr OSStatus kAudioErrPermissionDenied = -50010;

struct AudioInputQueue;
using AudioInputQueueRef = AudioInputQueue*;

// Called on the queue's thread with a filled buffer (byteSize bytes, one
// packet per frame).
using AudioQueueInputCallback = void (*)(void* userData, AudioInputQueueRef queue, AudioQueueBufferRef buffer,
                                         const AudioTimeStamp* startTime, uint32_t packetCount,
                                         const void* packetDescriptions);

// Makes an input queue for signed 16-bit interleaved linear PCM, one or two
// channels, at 1 to 192,000 Hz; flags must be 0. Fails with
// kAudioErrPermissionDenied while record permission is not granted.
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback,
                            void* userData, void* runLoop, void* runLoopMode, uint32_t flags,
                            AudioInputQueueRef* outQueue);
OSStatus AudioQueueAllocateBuffer(AudioInputQueueRef queue, uint32_t capacity,
                                  AudioQueueBufferRef* outBuffer);
// Hands an empty buffer to the queue to fill.
OSStatus AudioQueueEnqueueBuffer(AudioInputQueueRef queue, AudioQueueBufferRef buffer,
                                 uint32_t packetDescriptionCount, const void* packetDescriptions);
OSStatus AudioQueueStart(AudioInputQueueRef queue, const AudioTimeStamp* startTime);
// Stops capturing: returns once no callback runs, and none starts until the
// queue is started again; buffers still enqueued stay with the queue. Not
// allowed from the queue's own callback.
OSStatus AudioQueueStop(AudioInputQueueRef queue, bool immediate);
// Drops the buffers still enqueued (unfilled) without callbacks.
OSStatus AudioQueueFlush(AudioInputQueueRef queue);
OSStatus AudioQueueDispose(AudioInputQueueRef queue, bool immediate);
// kAudioQueueProperty_IsRunning (a uint32_t).
OSStatus AudioQueueGetProperty(AudioInputQueueRef queue, uint32_t property, void* data, uint32_t* dataSize);
// The queue's stream description, as made.
OSStatus AudioQueueGetStreamDescription(AudioInputQueueRef queue, AudioStreamBasicDescription* out);

// ---- Start-up choices and test hooks
struct InputConfig {
    // A 16-bit PCM WAV file that the queues capture, once; empty: none.
    std::string wavPath;
    // Paced: buffers fill at the queue's rate on the host clock (real or
    // virtual), silence once the source ends. Unpaced: each buffer fills as
    // soon as it is enqueued and the source has enough samples.
    bool paced = true;
    // The clock paced queues follow, in nanoseconds (a headless player's
    // frame clock, which settleInput below keeps them up with); unset: the
    // host clock.
    std::function<int64_t()> clockNanos;
};
// Replaces the source (loading the WAV file); false when the file cannot be
// read as 16-bit PCM.
bool configureInput(const InputConfig& config);
// Appends samples (interleaved, `channels` per frame, at `rate`) to the
// source.
void appendInputSamples(const int16_t* samples, size_t frames, uint32_t rate, uint32_t channels = 1);
// Frames of the source not captured yet, at its own rate.
size_t inputSamplesLeft();
// Record permission, as the user's answer to the prompt: refused unless
// granted.
void setRecordPermission(bool granted);
bool recordPermission();
// Returns once no started queue holds an enqueued buffer that is due (on
// its clock, or for an unpaced queue, that the source can fill) and no
// callback runs; false when that takes longer than `limitMs` of real time.
bool settleInput(int limitMs);
// Input queues currently started.
int runningInputQueues();
// The next AudioQueueEnqueueBuffer of an input queue fails with `status`
// (0 clears the hook).
void failNextInputEnqueue(OSStatus status = kAudioErrInvalidBuffer);

} // namespace hostaudio
