// A connection for the shared-object fuzzers that takes every message and
// drops it, reports nothing and calls no handler, with the encoding and
// security context the fuzz input chose.
#pragma once

#include <cstdint>
#include <string>

#include "player/storage/SharedObjectChannel.h"

namespace player::fuzzing {

class SilentChannel : public sharedobjects::SharedObjectChannel {
public:
    bool sendSharedObjectMessage(uint8_t, const uint8_t*, int32_t, double) override { return true; }
    std::string connectionUri() const override { return "rtmp://media.example.com/app"; }
    uint32_t objectEncoding() const override { return encoding; }
    const SecurityContext* securityContext() const override { return context; }
    void reportStatus(const char*, const char*, const char*) override {}
    void callHandler(ScriptObject*, const uint8_t*, int32_t) override {}
    uint32_t encoding = 0;
    const SecurityContext* context = nullptr;
};

} // namespace player::fuzzing
