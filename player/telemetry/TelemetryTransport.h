// The byte pipe between a telemetry session and the profiling tool, and the
// listener the session installs in it. The session writes the stream through
// it (the byte sink of its writer), pushes it with flush, and hears back
// through the listener: a connection made, a connection lost (the session
// closes) and the tool's bytes (fed to the session's request reader).
// `SocketTransport` is the player's; tests put a fake in its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/telemetry/TelemetryQmfWriter.h"

namespace player {

class TransportListener {
public:
    virtual void onConnect() = 0;
    virtual void onClose() = 0;
    virtual void onData(const uint8_t* bytes, size_t length) = 0;

protected:
    virtual ~TransportListener() = default;
};

class TelemetryTransport : public TelemetryByteSink {
public:
    ~TelemetryTransport() override = default;

    // The listener (not owned; null removes it).
    virtual void setListener(TransportListener* listener) = 0;
    // Starts a fresh connection; false when it could not be started.
    virtual bool connect() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    // Queues the bytes and writes out what the connection takes.
    virtual void send(const uint8_t* bytes, size_t length) = 0;
    virtual void flush() = 0;
    // The bytes the transport holds (its buffers and itself).
    virtual size_t memorySize() const = 0;
    // Microseconds spent writing to the connection since the last call.
    virtual uint64_t takeSendTime() = 0;

    void sendBytes(const uint8_t* bytes, size_t count) override { send(bytes, count); }
};

} // namespace player
