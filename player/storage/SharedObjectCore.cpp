#include "player/storage/SharedObjectCore.h"

#include <limits>

#include "gc/GCRoot.h"
#include "player/core/PlayerFrameTick.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerSettings.h"
#include "player/core/QmfStreamRef.h"
#include "player/core/SettingsManager.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/storage/SharedObjectChannel.h"
#include "player/storage/SharedObjectFile.h"
#include "player/storage/SharedObjectList.h"

namespace player::sharedobjects {

namespace {

// A variable the body writer writes: not a function, and not hidden unless
// it is an undefined removal awaiting synchronisation.
bool isStorable(ScriptVariable* slot) {
    const ScriptAtom value = slot->value.unboxed();
    if ((slot->flags() & kVarHidden) && !value.isUndefined()) return false;
    return !ScriptObject::isFunctionAtom(value);
}

} // namespace

SharedObjectCore::SharedObjectCore(SharedObjectList& list) : list_(list), player_(list.player()) {
    sendInterval = player_ ? frameTickOf(*player_).frameInterval() : 0;
}

SharedObjectCore::~SharedObjectCore() {
    list_.remove(this);
    dropLegacyObject();
}

void SharedObjectCore::dropLegacyObject() {
    if (!legacyObject_) return;
    ScriptObject* object = legacyObject_;
    legacyObject_ = nullptr;
    if (object->nativeData() == reinterpret_cast<uintptr_t>(this)) {
        object->setNativeFinalizer(nullptr);
        object->setNativeData(0);
    }
    // The data object is plain again.
    if (ScriptVariable* slot = object->findVariableNamed("data"))
        if (ScriptObject* data = slot->value.unboxed().asObject())
            if (data->kind() == kSharedObjectDataKind) data->setKind(kPlainObjectKind);
    root_.reset();
    ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
}

void SharedObjectCore::legacyObjectReleased(ScriptObject* object, uintptr_t nativeData) {
    auto* core = reinterpret_cast<SharedObjectCore*>(nativeData);
    if (!core || core->legacyObject_ != object) return;
    // The object is going: nothing more is written through it.
    core->legacyObject_ = nullptr;
    core->root_.reset();
    core->list().remove(core);
    delete core;
}

void SharedObjectCore::attachLegacyObject(ScriptObject* object) {
    dropLegacyObject();
    if (!object) return;
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    legacyObject_ = object;
    if (player_)
        root_ = std::make_unique<HXgc::GCRoot>(legacyOf(*player_).collector(), &legacyObject_,
                                               sizeof legacyObject_);
    object->setKind(kSharedObjectKind);
    object->setNativeData(reinterpret_cast<uintptr_t>(this));
    object->setNativeFinalizer(legacyObjectReleased);
}

SharedObjectCore* sharedObjectCoreOf(ScriptObject* object) {
    if (!object || object->kind() != kSharedObjectKind) return nullptr;
    auto* core = reinterpret_cast<SharedObjectCore*>(object->nativeData());
    return core && core->legacyObject() == object ? core : nullptr;
}

void SharedObjectCore::closeAndDetach() {
    closeSharedObject(*this);
    closeDeferred = false;
    list_.remove(this);
    dropLegacyObject();
}

ScriptObject* SharedObjectCore::dataObject() const {
    if (!legacyObject_) return nullptr;
    ScriptVariable* slot = legacyObject_->findVariableNamed("data");
    return slot ? slot->value.unboxed().asObject() : nullptr;
}

void SharedObjectCore::resetData() {
    if (!legacyObject_ || !player_) return;
    ScriptObject* data = legacyOf(*player_).createScriptObject(ScriptObject::kMinimumCapacity);
    if (!data) return;
    data->setKind(kSharedObjectDataKind);
    legacyObject_->setVariable(legacyOf(*player_).nameToAtom("data"), ScriptAtom::fromObjectPointer(data), 0);
}

bool SharedObjectCore::callMethod(const char* method, const ScriptAtom* arguments, int32_t count) {
    if (!legacyObject_ || !player_) return false;
    // Only a function the object or its prototypes hold takes the call.
    bool found = false;
    ScriptObject* holder = legacyObject_;
    for (int32_t steps = 0; holder && steps < ScriptObject::kMaxPrototypeSteps && !found; ++steps) {
        ScriptVariable* slot = holder->findVariableNamed(method);
        found = slot && ScriptObject::isFunctionAtom(slot->value.unboxed());
        holder = holder->prototype();
    }
    if (!found) return false;
    for (int32_t i = count; i-- > 0;) legacyOf(*player_).pushArgument(arguments[i]);
    if (legacyOf(*player_).callMethodByName(legacyObject_, nullptr, method, count))
        legacyOf(*player_).runPendingActions();
    legacyOf(*player_).operandStack().pop();
    return true;
}

int32_t SharedObjectCore::writeBody(Qmf0Stream& writer) {
    Qmf0SharedObject shared{legacyObject_, version, isLocal(), false};
    if (writer.writeDataObject(shared, true)) return 1;
    // Nothing written: an empty object, or data the writer refused.
    ScriptObject* data = dataObject();
    if (!data) return -1;
    VariableIterator variables(data);
    while (ScriptVariable* slot = variables.next())
        if (isStorable(slot)) return -1;
    return 0;
}

void SharedObjectCore::readBody(Qmf0Stream& reader, int32_t end) {
    Qmf0SharedObject shared{legacyObject_, version, isLocal(), false};
    reader.readDataObject(shared, end, true);
    version = shared.formatWord;
    if (shared.dirty) toSend = true;
}

std::vector<uint8_t> SharedObjectCore::encode(bool* empty, bool* failed) {
    *empty = true;
    if (failed) *failed = false;
    // A script object's writer writes the script values the legacy data
    // wraps.
    const QmfStreamRef codec = QmfStreamRef::makeWriter(qmfOwner(), &legacyOf(*player_), 0);
    Qmf0Stream& writer = *codec;
    const int32_t length = writeSharedObjectFile(*this, writer, empty);
    if (length < 0) {
        if (failed) *failed = true;
        return {};
    }
    return std::vector<uint8_t>(writer.data(), writer.data() + length);
}

void SharedObjectCore::detectChanges() {
    bool empty = false, failed = false;
    std::vector<uint8_t> image = encode(&empty, &failed);
    if (failed) return;
    if (image != snapshot) {
        snapshot = std::move(image);
        locallyChanged = true;
    }
}

void SharedObjectCore::refreshSnapshot() {
    bool empty = false, failed = false;
    std::vector<uint8_t> image = encode(&empty, &failed);
    if (!failed) snapshot = std::move(image);
}

void SharedObjectCore::reportStatus(const char* code, const char* level, const char* description,
                                    const char* details) {
    if (!player_) return;
    ScriptObject* status = legacyOf(*player_).createScriptObject(ScriptObject::kMinimumCapacity);
    if (!status) return;
    const ScriptAtom statusAtom = ScriptAtom::fromObjectPointer(status);
    ScriptAtom::retain(statusAtom);
    status->setStringVariable("code", code);
    status->setStringVariable("level", level);
    if (description) status->setStringVariable("description", description);
    if (details) status->setStringVariable("details", details);
    const bool wasInCallback = inCallback;
    inCallback = true;
    const bool handled = callMethod("onStatus", &statusAtom, 1);
    inCallback = wasInCallback;
    if (!handled && connection && std::string_view(level) == "error")
        connection->reportStatus(code, level, description);
    ScriptAtom::release(statusAtom);
}

// ---- Flush

bool flushSharedObject(SharedObjectCore& object, int32_t minimumDiskSpace, bool closing) {
    if (!object.persistedLocally()) return false;
    object.detectChanges();
    if (!object.locallyChanged && minimumDiskSpace == 0) return true;
    CorePlayer* player = object.player();
    int32_t limit = -2;
    if (!closing && player && settingsOf(*player).manager())
        limit = settingsOf(*player).manager()->storageLimitFor(object.context, nullptr);
    const bool unlimited = limit == -2;
    if (!object.locallyChanged && (unlimited || minimumDiskSpace < limit)) return true;
    bool empty = false, failed = false;
    std::vector<uint8_t> image = object.encode(&empty, &failed);
    if (failed || object.paths.storePath.empty()) return false;
    if (!unlimited) {
        const int64_t used = directoryUsage(object.list(), object.paths.storeDomainFolder,
                                            object.paths.existingPath.c_str(), true);
        const int64_t room = int64_t(limit == -1 ? 0 : limit) - used;
        if (room < std::max<int64_t>(minimumDiskSpace, int64_t(image.size()))) return false;
    }
    if (!commitSharedObjectFile(object, image.data(), int32_t(image.size()), empty)) return false;
    object.snapshot = std::move(image);
    object.locallyChanged = false;
    return true;
}

} // namespace player::sharedobjects
