// The legacy native class of shared objects (class id 2106): the methods
// of an object (connect, send, flush, close, size, update rate, clear),
// the finding and creation of objects for the script class and legacy
// content, and deletion and disk usage for a URL; and the entry points of
// a connection: a server's shared-object message, and its closing.
#pragma once

#include <cstdint>

namespace player {
class LegacyPlayer;
class QvmBridgeObject;
struct LegacyNativeCall;
} // namespace player

namespace player::sharedobjects {

class SharedObjectChannel;
class SharedObjectCore;
class SharedObjectList;

constexpr uint32_t kLegacySharedObjectClassId = 2106;

enum SharedObjectMethod : int32_t {
#define SHARED_OBJECT_METHOD(name, code) name##Method = code,
#include "player/storage/SharedObjectMethods.def"
#undef SHARED_OBJECT_METHOD
    kFindLocalMethod = 202,
    kFindRemoteMethod = 203,
    kCreateLocalMethod = 204,
    kCreateRemoteMethod = 205,
    kDeleteAllMethod = 206,
    kDiskUsageMethod = 207,
    kCreateLocalScriptMethod = 302,
    kCreateRemoteScriptMethod = 303,
};

void legacySharedObjectNatives(LegacyPlayer& player, LegacyNativeCall& call);

// Makes the core of an object created for a script object (methods 302
// and 303, the script object travelling as the call's bridge). The script
// API installs it; without one, or without a bridge, the plain core.
using ScriptCoreFactory = SharedObjectCore* (*)(SharedObjectList& list, QvmBridgeObject* bridge);
void setScriptCoreFactory(ScriptCoreFactory factory);

// A message of type 19 (QMF0) or 16 (QMF3, after a 0 byte) from the
// server; false when it was ignored (bad prefix, unknown object, another
// connection's object, a header cut short).
bool dispatchSharedObjectMessage(SharedObjectList& list, uint8_t type, const uint8_t* bytes, int32_t length,
                                 SharedObjectChannel* channel);
// The connection closed: its objects are detached (no messages).
void closeSharedObjectsOf(SharedObjectList& list, SharedObjectChannel* channel);

} // namespace player::sharedobjects
