// The native half of LocaleID: one parsed locale identifier and the status
// of its last operation, and the ordering of preferred locales.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace globalization {
struct LocaleRecord;
}

namespace qvmplus {

class LocaleIDObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~LocaleIDObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);

    // TypeError 2007 naming "name" for null.
    void ctor(String* name);
    String* get_name();
    String* getLanguage();
    String* getRegion();
    String* getScript();
    String* getVariant();
    bool isRightToLeft();
    ScriptObject* getKeysAndValues();
    String* get_lastOperationStatus();

private:
    String* field(int32_t kind);
    globalization::LocaleRecord* record_ = nullptr;
    int32_t status_ = 0;
};

class LocaleIDClass : public ClassClosure {
public:
    explicit LocaleIDClass(VTable* cvtable) : ClassClosure(cvtable, LocaleIDObject::createInstance) {}

    // The haves a user of the wants would take, best first; haves no want
    // places are left out. TypeError 2007 for a null argument.
    ScriptObject* determinePreferredLocales(Atom want, Atom have, String* keyword);
};

} // namespace qvmplus
