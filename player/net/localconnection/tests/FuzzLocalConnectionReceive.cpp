// Hostile bytes in a local-connection segment's message slot, through a
// manager's poll: the stored length, the target name, the header read, the
// choice of the permission method and its answer, the arguments. The first
// byte picks the receiver's sandbox, whether it has an allowDomain method
// and what it answers, and whether the message is given the receiver's
// name (so that most inputs reach the header); the next four are the
// stored length word when bit 7 is set.
// Checks: no crash, no read past the slot, the slot free after the poll.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/ProcessPlayer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/localconnection/LocalConnection.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace {

bool gAnswer = true;
int gCalls = 0;

void recordCall(player::LegacyPlayer&, player::LegacyNativeCall& call) {
    ++gCalls;
    call.result = player::ScriptAtom::fromBool(gAnswer);
}

player::ScriptObject* receiver(player::HeadlessPlayer* p, int32_t sandbox, bool allow) {
    using namespace player;
    static const char* const urls[] = {
        "http://one.example.com/r.qvf",  "file:///tmp/r.qvf", "file:///tmp/n.qvf", "file:///tmp/t.qvf",
        "https://one.example.com/r.qvf", "app:/r.qvf"};
    SecurityContext* context = p->settings().securityContexts()->contextForUrlOrCreate(
        UrlResolution(urls[sandbox % 6]), p->rootContentVersion());
    if (context && context->domain()) context->domain()->sandboxType = uint32_t(sandbox % 6);
    ScriptObject* object = p->legacy().createScriptObject(4);
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    object->setSecurityContext(context);
    const char* names[] = {"m", "onStatus", allow ? "allowDomain" : nullptr,
                           allow ? "allowInsecureDomain" : nullptr};
    for (const char* name : names) {
        if (!name) continue;
        ScriptObject* f = p->legacy().createScriptObject(4);
        f->setNativeFunction(recordCall);
        object->setVariable(p->legacy().nameToAtom(name), ScriptAtom::fromObjectPointer(f), 0);
    }
    const auto call = [&](uint32_t method, std::vector<ScriptAtom> args) {
        ScriptAtom function;
        makeLegacyNative(p->legacy(), LocalConnectionService::kClassId, method, method == 6, &function);
        LegacyNativeCall c;
        c.thisAtom = ScriptAtom::fromObjectPointer(object);
        c.arguments = args.data();
        c.argumentCount = int32_t(args.size());
        p->legacy().callNative(function.asObject(), c);
        ScriptAtom::release(&function);
    };
    call(6, {});
    ScriptAtom name = ScriptAtom::fromCString("_fuzz", &p->legacy(), 10);
    call(0, {name});
    ScriptAtom::release(&name);
    return object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace player;
    if (size < 1 || size > 2 * LocalConnectionRegistry::kMessageBytes) return 0;
    HeadlessPlayer* p = testing::processHeadlessPlayer();
    enterPlayer(*p, [&] {
        const uint8_t flags = data[0];
        gAnswer = (flags & 0x10) != 0;
        ScriptObject* object = receiver(p, (flags >> 1) & 7, (flags & 0x20) != 0);
        LocalConnectionManager* manager = LocalConnectionManager::forPlayer(p, false, false);
        unsigned char* m = manager ? manager->segment().memory() : nullptr;
        if (m) {
            std::string message;
            if (flags & 1) message = std::string("\x02\x00\x05_fuzz", 8);
            size_t at = 1;
            int32_t stored = -1;
            if ((flags & 0x80) && size >= 5) {
                std::memcpy(&stored, data + 1, 4);
                at = 5;
            }
            message.append(reinterpret_cast<const char*>(data + at), size - at);
            if (message.size() > size_t(LocalConnectionRegistry::kMessageBytes))
                message.resize(LocalConnectionRegistry::kMessageBytes);
            const int32_t length = stored == -1 ? int32_t(message.size()) : stored;
            const int32_t when = int32_t(ConnectionSegment::ticks60());
            std::memcpy(m + LocalConnectionRegistry::kMessageOffset, message.data(), message.size());
            std::memcpy(m + LocalConnectionRegistry::kLengthOffset, &length, 4);
            std::memcpy(m + LocalConnectionRegistry::kTimestampOffset, &when, 4);
            p->services().tickAll();
            int32_t after;
            std::memcpy(&after, m + LocalConnectionRegistry::kLengthOffset, 4);
            // What was not for this receiver may stay; anything else is gone.
            if (after != 0 && (flags & 1) && stored == -1 && message.size() >= 8) __builtin_trap();
            const int32_t zero = 0;
            std::memcpy(m + LocalConnectionRegistry::kLengthOffset, &zero, 4);
        }
        ScriptAtom function;
        makeLegacyNative(p->legacy(), LocalConnectionService::kClassId, 2, false, &function);
        LegacyNativeCall c;
        c.thisAtom = ScriptAtom::fromObjectPointer(object);
        p->legacy().callNative(function.asObject(), c);
        ScriptAtom::release(&function);
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    });
    return 0;
}
