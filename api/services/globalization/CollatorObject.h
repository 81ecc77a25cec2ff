// The native halves of Collator (comparison by the rules of a locale) and
// StringTools (case conversion by them); both work over the "collation"
// service.
#pragma once

#include <cstdint>

#include "api/services/globalization/LocaleMatching.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace globalization {
struct CollatorHandle;
}

namespace qvmplus {

class CollatorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~CollatorObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);

    // TypeError 2007 for a null argument and "Constructor Failed" when no
    // collator opens; ArgumentError 1508 ("initialMode") for a mode other
    // than "sorting" and "matching".
    void ctor(String* requestedLocaleIDName, String* initialMode);

    bool get_ignoreCase();
    void set_ignoreCase(bool on);
    bool get_ignoreDiacritics();
    void set_ignoreDiacritics(bool on);
    bool get_ignoreKanaType();
    void set_ignoreKanaType(bool on);
    bool get_ignoreSymbols();
    void set_ignoreSymbols(bool on);
    bool get_ignoreCharacterWidth();
    void set_ignoreCharacterWidth(bool on);
    bool get_numericComparison();
    void set_numericComparison(bool on);

    int32_t compare(String* string1, String* string2);
    bool equals(String* string1, String* string2);
    String* get_lastOperationStatus();
    String* get_actualLocaleIDName();
    String* get_requestedLocaleIDName();

private:
    bool flag(uint32_t which);
    void setFlag(uint32_t which, bool on);
    int32_t compareTexts(String* string1, String* string2);

    globalization::CollatorHandle* handle_ = nullptr;
    int32_t status_ = 0;
};

class CollatorClass : public ClassClosure {
public:
    explicit CollatorClass(VTable* cvtable) : ClassClosure(cvtable, CollatorObject::createInstance) {}
    ScriptObject* getAvailableLocaleIDNames();
};

class StringToolsObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~StringToolsObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);

    void ctor(String* requestedLocaleIDName);
    String* toUpperCase(String* s);
    String* toLowerCase(String* s);
    String* get_lastOperationStatus();
    String* get_actualLocaleIDName();
    String* get_requestedLocaleIDName();

private:
    String* convert(String* s, bool lower);

    globalization::ServiceLocales locales_;
    bool opened_ = false;
    int32_t status_ = 0;
};

class StringToolsClass : public ClassClosure {
public:
    explicit StringToolsClass(VTable* cvtable) : ClassClosure(cvtable, StringToolsObject::createInstance) {}
    ScriptObject* getAvailableLocaleIDNames();
};

} // namespace qvmplus
