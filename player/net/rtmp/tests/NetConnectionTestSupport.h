// A headless player with its connections service, connection objects made
// through the legacy class's constructor, recorders of their "onStatus"
// and of "System.onStatus", the class's methods called through its native
// row, and a small encoder and decoder of the legacy encoding for what a
// server sends and what the connection writes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"

namespace player::testing {

// ---- The legacy encoding, by hand
namespace qmf {

inline void u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void u32(std::vector<uint8_t>& out, uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
}
inline void name(std::vector<uint8_t>& out, const std::string& s) {
    u16(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
inline void str(std::vector<uint8_t>& out, const std::string& s) {
    out.push_back(2);
    name(out, s);
}
inline void num(std::vector<uint8_t>& out, double d) {
    out.push_back(0);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 7; i >= 0; --i) out.push_back(uint8_t(bits >> (i * 8)));
}
inline void null(std::vector<uint8_t>& out) {
    out.push_back(5);
}
// An object of string and number entries (a number is given as text
// starting with '#').
inline void object(std::vector<uint8_t>& out,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    out.push_back(3);
    for (const auto& [key, value] : entries) {
        name(out, key);
        if (!value.empty() && value[0] == '#')
            num(out, std::stod(value.substr(1)));
        else
            str(out, value);
    }
    out.insert(out.end(), {0, 0, 9});
}

// The values of an encoded stream as text: strings quoted, numbers as
// written by %g, objects as {key:value,...} in their order.
struct Decoder {
    const uint8_t* p;
    const uint8_t* end;
    bool bad = false;
    uint32_t read16() {
        if (end - p < 2) return bad = true, 0;
        const uint32_t v = uint32_t(p[0]) << 8 | p[1];
        p += 2;
        return v;
    }
    std::string readName() {
        const uint32_t n = read16();
        if (uint32_t(end - p) < n) return bad = true, std::string();
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
    std::string value() {
        if (p >= end) return bad = true, std::string();
        const uint8_t marker = *p++;
        switch (marker) {
        case 0: {
            if (end - p < 8) return bad = true, std::string();
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = bits << 8 | *p++;
            double d;
            std::memcpy(&d, &bits, 8);
            char text[32];
            std::snprintf(text, sizeof text, "%g", d);
            return text;
        }
        case 1:
            if (p >= end) return bad = true, std::string();
            return *p++ ? "true" : "false";
        case 2:
            return "\"" + readName() + "\"";
        case 3:
        case 8: {
            if (marker == 8) p += 4;
            std::string out = "{";
            for (bool first = true; !bad;) {
                const std::string key = readName();
                if (key.empty() && p < end && *p == 9) {
                    ++p;
                    break;
                }
                out += (first ? "" : ",") + key + ":" + value();
                first = false;
            }
            return out + "}";
        }
        case 5:
            return "null";
        case 6:
            return "undefined";
        case 10: {
            if (end - p < 4) return bad = true, std::string();
            const uint32_t n = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            p += 4;
            std::string out = "[";
            for (uint32_t i = 0; i < n && !bad; ++i) out += (i ? "," : "") + value();
            return out + "]";
        }
        default:
            bad = true;
            return "?" + std::to_string(marker);
        }
    }
    std::vector<std::string> all() {
        std::vector<std::string> values;
        while (p < end && !bad) values.push_back(value());
        return values;
    }
};

inline std::vector<std::string> decode(const uint8_t* data, size_t n) {
    Decoder d{data, data + n};
    return d.all();
}

} // namespace qmf

// What the recorders heard: "code level description" per call.
inline std::vector<std::string>& heard() {
    static std::vector<std::string> lines;
    return lines;
}
// Set by a test: what the object's recorder does besides recording.
inline std::function<void()>& onHeard() {
    static std::function<void()> hook;
    return hook;
}

inline void recordStatusCall(LegacyPlayer& legacy, LegacyNativeCall& call, const char* who) {
    ScriptObject* status = call.argument(0).unboxed().asObject();
    std::string line = who;
    if (status)
        for (const char* field : {"code", "level", "description", "details"})
            if (ScriptVariable* slot = status->findVariableNamed(field))
                line += " " + legacy.atomToText(slot->value);
    heard().push_back(line);
}
inline void objectRecorder(LegacyPlayer& legacy, LegacyNativeCall& call) {
    recordStatusCall(legacy, call, "object");
    if (onHeard()) onHeard()();
}
inline void systemRecorder(LegacyPlayer& legacy, LegacyNativeCall& call) {
    recordStatusCall(legacy, call, "system");
}
// A named function that records its arguments as decoded text.
inline void argumentRecorder(LegacyPlayer& legacy, LegacyNativeCall& call) {
    std::string line = "call";
    for (int32_t i = 0; i < call.argumentCount; ++i) line += " " + legacy.atomToText(call.arguments[i]);
    heard().push_back(line);
    call.result = ScriptAtom::fromCString("returned", &legacy, 10);
}

class NetConnectionTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        heard().clear();
        onHeard() = nullptr;
    }
    void TearDown() override {
        onHeard() = nullptr;
        CorePlayerTest::TearDown();
    }
    template <class Body>
    void inPlayer(Body&& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] { body(); }));
    }
    NetConnectionList& connections() { return *NetConnectionList::of(player()); }

    SecurityContext* contextFor(const char* url, uint32_t sandbox) {
        SecurityContext* context = player()->settings().securityContexts()->contextForUrlOrCreate(
            UrlResolution(url), player()->rootContentVersion());
        EXPECT_NE(nullptr, context);
        if (context && context->domain()) context->domain()->sandboxType = sandbox;
        return context;
    }
    ScriptAtom text(const char* value) { return ScriptAtom::fromCString(value, &player()->legacy(), 10); }

    ScriptAtom callNative(uint32_t method, ScriptAtom self, std::vector<ScriptAtom> arguments) {
        ScriptAtom function;
        makeLegacyNative(player()->legacy(), NetConnection::kClassId, method, false, &function);
        LegacyNativeCall call;
        call.thisAtom = self;
        call.arguments = arguments.data();
        call.argumentCount = int32_t(arguments.size());
        EXPECT_TRUE(player()->legacy().callNative(function.asObject(), call));
        ScriptAtom::release(&function);
        return call.result.unboxed();
    }
    ScriptAtom method(ScriptObject* object, uint32_t index, std::vector<ScriptAtom> arguments = {}) {
        SecurityContextScope scope(&player()->security(),
                                   const_cast<SecurityContext*>(object->securityContext()));
        return callNative(index, ScriptAtom::fromObjectPointer(object), std::move(arguments));
    }
    // A function object that records its calls.
    ScriptObject* function(NativeBlock::NativeFunction routine) {
        ScriptObject* f = player()->legacy().createScriptObject(4);
        f->setNativeFunction(routine);
        return f;
    }
    // A connection object of content at the context, counted for the test,
    // its "onStatus" recorded unless asked otherwise.
    ScriptObject* connectionObject(SecurityContext* context, bool withStatus = true) {
        SecurityContextScope scope(&player()->security(), context);
        ScriptObject* object = player()->legacy().createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        held.push_back(object);
        callNative(NetConnection::kConstructor, ScriptAtom::undefined(),
                   {ScriptAtom::fromObjectPointer(object)});
        object->setVariable(player()->legacy().nameToAtom("isConnected"), ScriptAtom::fromBool(false), 0);
        if (withStatus)
            object->setVariable(player()->legacy().nameToAtom("onStatus"),
                                ScriptAtom::fromObjectPointer(function(objectRecorder)), 0);
        return object;
    }
    void recordSystemStatus(SecurityContext* context) {
        SecurityContextScope scope(&player()->security(), context);
        ScriptObject* global = player()->legacy().globalObject(true);
        ASSERT_NE(nullptr, global);
        ScriptVariable* system = global->findVariableNamed("System");
        ASSERT_NE(nullptr, system);
        system->value.unboxed().asObject()->setVariable(
            player()->legacy().nameToAtom("onStatus"),
            ScriptAtom::fromObjectPointer(function(systemRecorder)), 0);
    }
    void releaseHeld() {
        for (ScriptObject* object : held) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
        held.clear();
    }
    NetConnection* coreOf(ScriptObject* object) {
        for (NetConnection* c = connections().first(); c; c = c->nextConnection)
            if (c->scriptObject() == object) return c;
        return nullptr;
    }
    // The messages the connection queued to send, decoded.
    std::vector<std::vector<std::string>> sent(NetConnection* c) {
        std::vector<std::vector<std::string>> out;
        int32_t id = 0, ts = 0;
        while (StreamMessage* m = MessageChannel::nextToSend(c->commandChannel(), 0, &id, &ts)) {
            std::vector<std::string> values = {std::to_string(m->type())};
            size_t skip = m->type() == 17 ? 1 : 0;
            for (const std::string& v : qmf::decode(m->payload() + skip, m->payloadLength() - skip))
                values.push_back(v);
            out.push_back(values);
            delete m;
        }
        return out;
    }
    // A command from the server on stream 0.
    void receive(NetConnection* c, const std::vector<uint8_t>& payload, uint8_t type = 20) {
        auto* m = new StreamMessage(uint32_t(payload.size()));
        m->setType(type);
        m->appendPayload(payload.data(), uint32_t(payload.size()));
        m->setPayloadLength(uint32_t(payload.size()));
        c->commandChannel()->deliver(m);
    }

    std::vector<ScriptObject*> held;
};

} // namespace player::testing
