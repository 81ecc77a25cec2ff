#include "api/services/globalization/LocaleIDObject.h"

#include <cstring>
#include <string>
#include <vector>

#include "api/services/globalization/GlobalizationNatives.h"
#include "api/services/globalization/GlobalizationStatus.h"
#include "api/services/globalization/LocaleMatching.h"
#include "api/system/shared/ApiRoutines.h"
#include "vm/classes/ObjectClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using namespace globalization;

namespace {

String* localeText(ScriptObject* self, const char* text) {
    return self->core()->stringFromUTF8(text, int32_t(std::strlen(text)));
}

// The texts of a Vector of strings, each element as its string form.
std::vector<std::string> localeTexts(QvmCore* core, Atom vector) {
    std::vector<std::string> out;
    auto* v =
        atomIsObject(vector) ? dynamic_cast<VectorBaseObject*>(QvmCore::atomToScriptObject(vector)) : nullptr;
    if (!v) return out;
    const uint32_t n = v->get_length();
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) out.push_back(utf8Of(core->atomToString(v->getPropertyByIndex(i))));
    return out;
}

} // namespace

LocaleIDObject::~LocaleIDObject() {
    LocaleRecord::release(record_);
    record_ = nullptr;
}

ScriptObject* LocaleIDObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(LocaleIDObject))) LocaleIDObject(vt, cls->prototype());
}

void LocaleIDObject::ctor(String* name) {
    player::checkNullArgumentForObject(this, name, "name");
    status_ = 0;
    LocaleRecord::release(record_);
    record_ = parseLocaleRecord(utf8Of(name).c_str(), &status_);
}

String* LocaleIDObject::field(int32_t kind) {
    status_ = 0;
    char buffer[256] = {};
    if (!record_) {
        status_ = kIllegalArgumentError;
        return localeText(this, "");
    }
    if (kind == kFieldScript)
        localeScriptWithFallback(record_, buffer, sizeof buffer, &status_);
    else if (kind == kFieldRegion)
        localeRegionWithFallback(record_, buffer, sizeof buffer, &status_);
    else
        localeField(record_, kind, buffer, sizeof buffer, &status_);
    return localeText(this, buffer);
}

String* LocaleIDObject::get_name() {
    return field(kFieldName);
}
String* LocaleIDObject::getLanguage() {
    return field(kFieldLanguage);
}
String* LocaleIDObject::getRegion() {
    return field(kFieldRegion);
}
String* LocaleIDObject::getScript() {
    return field(kFieldScript);
}
String* LocaleIDObject::getVariant() {
    return field(kFieldVariant);
}

bool LocaleIDObject::isRightToLeft() {
    status_ = 0;
    if (!record_) {
        status_ = kIllegalArgumentError;
        return false;
    }
    const bool rtl = localeCharacterOrder(record_, &status_) == 2;
    status_ = 0;
    return rtl;
}

ScriptObject* LocaleIDObject::getKeysAndValues() {
    status_ = 0;
    ScriptObject* result = static_cast<ObjectClass*>(toplevel()->objectClass())->newObject();
    if (!record_) {
        status_ = kIllegalArgumentError;
        return result;
    }
    const int32_t count = localeKeywordCount(record_, &status_);
    for (int32_t i = 0; i < count; ++i) {
        char name[256] = {}, value[256] = {};
        localeKeywordName(record_, i, name, sizeof name, &status_);
        localeKeywordValue(record_, name, value, sizeof value, &status_);
        String* key = core()->internFromUTF8(name, int32_t(std::strlen(name)));
        result->setPropertyByName(key->atom(), localeText(this, value)->atom());
    }
    return result;
}

String* LocaleIDObject::get_lastOperationStatus() {
    return statusString(toplevel(), status_);
}

ScriptObject* LocaleIDClass::determinePreferredLocales(Atom want, Atom have, String* keyword) {
    const auto isNull = [](Atom a) { return !atomIsObject(a); };
    player::checkNullArgumentForClass(this, isNull(want) ? nullptr : this, "want");
    player::checkNullArgumentForClass(this, isNull(have) ? nullptr : this, "have");
    player::checkNullArgumentForClass(this, keyword, "keyword");
    std::vector<std::string> wants = localeTexts(core(), want);
    std::vector<std::string> haves = localeTexts(core(), have);
    int32_t status = 0;
    const int32_t placed = orderPreferredLocales(wants, haves, utf8Of(keyword).c_str(), &status);
    ScriptObject* out = newStringVector(toplevel(), uint32_t(placed));
    for (int32_t i = 0; i < placed; ++i) {
        const std::string& text = haves[size_t(i)];
        out->setPropertyByIndex(uint32_t(i),
                                core()->stringFromUTF8(text.data(), int32_t(text.size()))->atom());
    }
    return out;
}

} // namespace qvmplus
