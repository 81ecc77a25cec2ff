// The output audio queue of the audio stand-in: a queue of client buffers in
// linear PCM that a sink plays in order, handing each played buffer back
// through the client's callback on the queue's own thread (never with a lock
// of the stand-in held, so the callback may enqueue again at once).
//
// Sinks are chosen at start-up (AudioOutput.h): `null` and `wav` consume the
// buffers at the format's rate on the host clock (real or virtual), the
// second also writing what was played to a WAV file; `sdl` plays them on an
// SDL2 audio device, whose callback thread takes the data.
#pragma once

#include <cstdint>

namespace hostaudio {

using OSStatus = int32_t;

// Results of the queue and session calls.
enum : OSStatus {
    kAudioNoError = 0,
    kAudioErrInvalidQueue = -50001,
    kAudioErrInvalidBuffer = -50002,
    kAudioErrBufferEmpty = -50003,
    kAudioErrUnsupportedFormat = -50004,
    kAudioErrInvalidProperty = -50005,
    kAudioErrInvalidParameter = -50006,
    kAudioErrCannotStart = -50007,
    kAudioErrDeviceUnavailable = -50008,
    kAudioErrPropertySize = -50009,
};

constexpr uint32_t fourCharCode(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");
// Format flags.
constexpr uint32_t kLinearPCMFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kLinearPCMFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t kLinearPCMFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kLinearPCMFormatFlagIsPacked = 1u << 3;
constexpr uint32_t kLinearPCMFormatFlagIsNonInterleaved = 1u << 5;

struct AudioStreamBasicDescription {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
};

// Which fields of a time stamp hold a value.
constexpr uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioTimeStamp {
    // Frames from the queue's start.
    double sampleTime = 0;
    // Ticks of the kernel's tick counter (hostkernel::absoluteTime).
    uint64_t hostTime = 0;
    uint32_t flags = 0;
};

struct AudioQueue;
using AudioQueueRef = AudioQueue*;

struct AudioQueueBuffer {
    uint32_t capacity = 0;
    void* audioData = nullptr;
    // Bytes of audioData to play.
    uint32_t byteSize = 0;
    // The client's word.
    void* userData = nullptr;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

// Called on the queue's thread when the sink has played a buffer.
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer);

// Properties and parameters.
constexpr uint32_t kAudioQueueProperty_IsRunning = fourCharCode("aqrn");
constexpr uint32_t kAudioQueueParam_Volume = 1;

// Makes a queue for the format: signed 16-bit or unsigned 8-bit interleaved
// linear PCM, one or two channels, little-endian, at a rate of 1 to 192,000
// Hz. The run loop arguments are accepted for the callers' sake; callbacks
// always come on the queue's thread. Flags must be 0.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, void* runLoop, void* runLoopMode, uint32_t flags,
                             AudioQueueRef* outQueue);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t capacity, AudioQueueBufferRef* outBuffer);
// Starts the sink (or resumes it after an interruption). The start time is
// ignored: the queue starts now.
OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp* startTime);
// Stops at once and joins the queue's thread (both forms: nothing here
// plays a queue out); the buffers still queued are dropped without
// callbacks. On a paced sink the frames due by now are played first. Not
// allowed from the queue's own callback.
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate);
// Stops and frees the queue with its buffers.
OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate);
// Queues a buffer of byteSize bytes (whole frames). With actualStartTime,
// answers when its first frame will play: now + the bytes queued ahead of it
// ÷ the byte rate (host time valid while the queue runs).
OSStatus AudioQueueEnqueueBufferWithParameters(AudioQueueRef queue, AudioQueueBufferRef buffer,
                                               uint32_t packetDescriptionCount,
                                               const void* packetDescriptions, uint32_t trimFramesAtStart,
                                               uint32_t trimFramesAtEnd, uint32_t parameterCount,
                                               const void* parameters, const AudioTimeStamp* startTime,
                                               AudioTimeStamp* actualStartTime);
// kAudioQueueProperty_IsRunning: a uint32_t, 1 while started.
OSStatus AudioQueueGetProperty(AudioQueueRef queue, uint32_t property, void* data, uint32_t* dataSize);
// kAudioQueueParam_Volume: 0 to 1, applied to what the sink plays.
OSStatus AudioQueueSetParameter(AudioQueueRef queue, uint32_t parameter, float value);
OSStatus AudioQueueGetParameter(AudioQueueRef queue, uint32_t parameter, float* value);

// Of the stand-in: what is queued and not yet played becomes silence (the
// buffers stay queued and come back as played), so that a stop reaches the
// output within the device's own buffer.
OSStatus AudioQueueSilenceQueued(AudioQueueRef queue);

// Of the stand-in: on a paced sink under the virtual host clock, waits until
// the queue's thread has played what the clock has made due and run the
// callbacks for it, so that what the client does next lands at the same
// point of the output on every run. Returns at once elsewhere. Must not be
// called with a lock that the client's callback takes.
void AudioQueueSettle(AudioQueueRef queue);

} // namespace hostaudio
