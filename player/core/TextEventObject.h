// The native half of vantel.events:TextEvent and of the event classes built
// on it (DataEvent, ErrorEvent and its subclasses): the event's state plus
// an optional copy of the key record that produced the text, owned by the
// event.
#pragma once

#include <memory>

#include "player/core/EventObject.h"
#include "player/foundation/VantelKey.h"

namespace qvmplus {

class TextEventObject : public EventObject {
public:
    using EventObject::EventObject;
    ~TextEventObject() override = default;
    static ScriptObject* createFor(ClassClosure* cls);

    // The receiver gets its own copy of other's key record (nothing happens
    // when other has none).
    void copyNativeData(TextEventObject* other);

    const player::VantelKey* nativeData() const { return nativeData_.get(); }
    // A copy of key, without its security context.
    void attachNativeData(const player::VantelKey& key);

private:
    std::unique_ptr<player::VantelKey> nativeData_;
};

class TextEventClass : public ClassClosure {
public:
    explicit TextEventClass(VTable* cvtable) : ClassClosure(cvtable, TextEventObject::createFor) {}
};

} // namespace qvmplus
