#include "api/services/globalization/CollatorObject.h"

#include <memory>

#include "api/services/globalization/CollatorHandle.h"
#include "api/services/globalization/GlobalizationNatives.h"
#include "api/services/globalization/GlobalizationStatus.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerConstants.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using namespace globalization;

namespace {

constexpr int32_t kSortingConstant = player::playerConstant("sorting");
constexpr int32_t kMatchingConstant = player::playerConstant("matching");
constexpr const char* kConstructorFailed = "Constructor Failed";

// The service pair of a parsed name; false when none opens.
bool openCollationLocales(String* name, ServiceLocales* pair, int32_t* status) {
    LocaleRecord* requested = parseLocaleRecord(utf8Of(name).c_str(), status);
    if (!requested) return false;
    const bool opened = openServiceLocales(pair, requested, "collation", status);
    LocaleRecord::release(requested);
    return opened;
}

} // namespace

// ---- Collator

CollatorObject::~CollatorObject() {
    closeCollator(handle_);
    handle_ = nullptr;
}

ScriptObject* CollatorObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(CollatorObject))) CollatorObject(vt, cls->prototype());
}

void CollatorObject::ctor(String* requestedLocaleIDName, String* initialMode) {
    player::checkNullArgumentForObject(this, requestedLocaleIDName, "requestedLocaleIDName");
    player::checkNullArgumentForObject(this, initialMode, "initialMode");
    status_ = 0;
    LocaleRecord* requested = parseLocaleRecord(utf8Of(requestedLocaleIDName).c_str(), &status_);
    closeCollator(handle_);
    handle_ = requested ? openCollator(requested, &status_) : nullptr;
    LocaleRecord::release(requested);
    if (!handle_) player::checkNullArgumentForObject(this, nullptr, kConstructorFailed);

    // The mode by identity with the core's interned constants.
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    String* mode = core->internStringObject(initialMode);
    int32_t value;
    if (mode == core->constant(kSortingConstant))
        value = kSortingMode;
    else if (mode == core->constant(kMatchingConstant))
        value = kMatchingMode;
    else
        toplevel()->raiseArgumentErrorNamed(kInvalidArgumentValueError, "initialMode");
    int32_t modeStatus = 0;
    collatorSetMode(handle_, value, &modeStatus);
    mergeStatus(&status_, modeStatus);
}

bool CollatorObject::flag(uint32_t which) {
    int32_t ignored = 0;
    return collatorGetAttribute(handle_, which, &ignored) != 0;
}

void CollatorObject::setFlag(uint32_t which, bool on) {
    status_ = 0;
    collatorSetAttribute(handle_, which, on, &status_);
}

bool CollatorObject::get_ignoreCase() {
    return flag(kIgnoreCase);
}
void CollatorObject::set_ignoreCase(bool on) {
    setFlag(kIgnoreCase, on);
}
bool CollatorObject::get_ignoreDiacritics() {
    return flag(kIgnoreDiacritics);
}
void CollatorObject::set_ignoreDiacritics(bool on) {
    setFlag(kIgnoreDiacritics, on);
}
bool CollatorObject::get_ignoreKanaType() {
    return flag(kIgnoreKanaType);
}
void CollatorObject::set_ignoreKanaType(bool on) {
    setFlag(kIgnoreKanaType, on);
}
bool CollatorObject::get_ignoreSymbols() {
    return flag(kIgnoreSymbols);
}
void CollatorObject::set_ignoreSymbols(bool on) {
    setFlag(kIgnoreSymbols, on);
}
bool CollatorObject::get_ignoreCharacterWidth() {
    return flag(kIgnoreCharacterWidth);
}
void CollatorObject::set_ignoreCharacterWidth(bool on) {
    setFlag(kIgnoreCharacterWidth, on);
}
bool CollatorObject::get_numericComparison() {
    return flag(kNumericComparison);
}
void CollatorObject::set_numericComparison(bool on) {
    setFlag(kNumericComparison, on);
}

int32_t CollatorObject::compareTexts(String* string1, String* string2) {
    player::checkNullArgumentForObject(this, string1, "string1");
    player::checkNullArgumentForObject(this, string2, "string2");
    status_ = 0;
    UTF16StringCopy a(string1), b(string2);
    return collatorCompare(handle_, a.units, a.length, b.units, b.length, &status_);
}

int32_t CollatorObject::compare(String* string1, String* string2) {
    return compareTexts(string1, string2);
}

bool CollatorObject::equals(String* string1, String* string2) {
    return compareTexts(string1, string2) == 0;
}

String* CollatorObject::get_lastOperationStatus() {
    return statusString(toplevel(), status_);
}

String* CollatorObject::get_actualLocaleIDName() {
    return handle_ ? serviceLocaleName(toplevel(), &handle_->locales, 0) : nullptr;
}

String* CollatorObject::get_requestedLocaleIDName() {
    return handle_ ? serviceLocaleName(toplevel(), &handle_->locales, 2) : nullptr;
}

ScriptObject* CollatorClass::getAvailableLocaleIDNames() {
    return availableLocaleIDNames(toplevel(), "collation", "Collator.getAvailableLocaleIDNames");
}

// ---- StringTools

StringToolsObject::~StringToolsObject() {
    closeServiceLocales(&locales_);
}

ScriptObject* StringToolsObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(StringToolsObject)))
        StringToolsObject(vt, cls->prototype());
}

void StringToolsObject::ctor(String* requestedLocaleIDName) {
    player::checkNullArgumentForObject(this, requestedLocaleIDName, "requestedLocaleIDName");
    status_ = 0;
    closeServiceLocales(&locales_);
    opened_ = openCollationLocales(requestedLocaleIDName, &locales_, &status_);
    if (!opened_) player::checkNullArgumentForObject(this, nullptr, kConstructorFailed);
}

String* StringToolsObject::convert(String* s, bool lower) {
    player::checkNullArgumentForObject(this, s, "s");
    status_ = 0;
    UTF16StringCopy text(s);
    const ServiceLocales* pair = opened_ ? &locales_ : nullptr;
    int32_t status = 0;
    const int32_t needed = convertCase(pair, nullptr, 0, text.units, text.length, &status, lower);
    if (status != 0) {
        status_ = status;
        return core()->stringFromUTF8("", 0);
    }
    std::unique_ptr<char16_t[]> buffer(new char16_t[size_t(needed)]);
    const int32_t written = convertCase(pair, buffer.get(), needed, text.units, text.length, &status_, lower);
    return core()->stringFromUTF16(buffer.get(), written > 0 ? written - 1 : 0);
}

String* StringToolsObject::toUpperCase(String* s) {
    return convert(s, false);
}

String* StringToolsObject::toLowerCase(String* s) {
    return convert(s, true);
}

String* StringToolsObject::get_lastOperationStatus() {
    return statusString(toplevel(), status_);
}

String* StringToolsObject::get_actualLocaleIDName() {
    return opened_ ? serviceLocaleName(toplevel(), &locales_, 0) : nullptr;
}

String* StringToolsObject::get_requestedLocaleIDName() {
    return opened_ ? serviceLocaleName(toplevel(), &locales_, 2) : nullptr;
}

ScriptObject* StringToolsClass::getAvailableLocaleIDNames() {
    return availableLocaleIDNames(toplevel(), "collation", "StringTools.getAvailableLocaleIDNames");
}

} // namespace qvmplus
