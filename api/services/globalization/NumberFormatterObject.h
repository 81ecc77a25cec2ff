// The native halves of NumberFormatter and CurrencyFormatter: both hold a
// NumberFormatterWorker (a number-format handle of the "numberformat"
// service and the status of its last operation). Setters record their
// status; getters of numeric attributes do not.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace globalization {
struct NumberFormatHandle;
}

namespace qvmplus {

class NumberFormatterWorker : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~NumberFormatterWorker() override;

    int32_t get_fractionalDigits();
    void set_fractionalDigits(int32_t value);
    bool get_useGrouping();
    void set_useGrouping(bool value);
    uint32_t get_digitsType();
    void set_digitsType(uint32_t value);
    bool get_leadingZero();
    void set_leadingZero(bool value);
    bool get_trailingZeros();
    void set_trailingZeros(bool value);
    String* get_negativeSymbol();
    void set_negativeSymbol(String* value);
    String* get_groupingPattern();
    void set_groupingPattern(String* value);
    String* get_lastOperationStatus();
    String* get_actualLocaleIDName();
    String* get_requestedLocaleIDName();

protected:
    // "Constructor Failed" when no handle opens.
    void open(String* requestedLocaleIDName, int32_t kind);
    int32_t number(int32_t index);
    void setNumber(int32_t index, int32_t value);
    String* text(int32_t index);
    void setText(int32_t index, String* value);
    String* format(double value, bool integer, int32_t currencyMode);

    globalization::NumberFormatHandle* handle_ = nullptr;
    int32_t status_ = 0;
};

class NumberFormatterObject : public NumberFormatterWorker {
public:
    using NumberFormatterWorker::NumberFormatterWorker;
    static ScriptObject* createInstance(ClassClosure* cls);

    void ctor(String* requestedLocaleIDName);
    String* get_decimalSeparator();
    void set_decimalSeparator(String* value);
    String* get_groupingSeparator();
    void set_groupingSeparator(String* value);
    uint32_t get_negativeNumberFormat();
    void set_negativeNumberFormat(uint32_t value);
    String* formatInt(int32_t value);
    String* formatUint(uint32_t value);
    String* formatNumber(double value);
    // A NumberParseResult; NaN and the largest indexes when nothing parses.
    ScriptObject* parse(String* parseString);
    // The number only when it spans the whole text (white space around it
    // allowed); NaN otherwise.
    double parseNumber(String* parseString);
};

class NumberFormatterClass : public ClassClosure {
public:
    explicit NumberFormatterClass(VTable* cvtable)
        : ClassClosure(cvtable, NumberFormatterObject::createInstance) {}
    ScriptObject* getAvailableLocaleIDNames();
};

class CurrencyFormatterObject : public NumberFormatterWorker {
public:
    using NumberFormatterWorker::NumberFormatterWorker;
    static ScriptObject* createInstance(ClassClosure* cls);

    void ctor(String* requestedLocaleIDName);
    String* get_decimalSeparator();
    void set_decimalSeparator(String* value);
    String* get_groupingSeparator();
    void set_groupingSeparator(String* value);
    uint32_t get_negativeCurrencyFormat();
    void set_negativeCurrencyFormat(uint32_t value);
    uint32_t get_positiveCurrencyFormat();
    void set_positiveCurrencyFormat(uint32_t value);
    String* get_currencyISOCode();
    String* get_currencySymbol();
    // The code first; the symbol only when the code was taken.
    void setCurrency(String* currencyISOCode, String* currencySymbol);
    bool formattingWithCurrencySymbolIsSafe(String* requestedISOCode);
    String* formatImplementation(double value, bool withCurrencySymbol);
    // A CurrencyParseResult; NaN and "" when nothing parses.
    ScriptObject* parse(String* value);
};

class NumberParseResultObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createInstance(ClassClosure* cls);
    void ctor(double value, int32_t startIndex, int32_t endIndex);
    double get_value() const { return value_; }
    int32_t get_startIndex() const { return startIndex_; }
    int32_t get_endIndex() const { return endIndex_; }

private:
    double value_ = 0;
    int32_t startIndex_ = 0x7FFFFFFF, endIndex_ = 0x7FFFFFFF;
};

class NumberParseResultClass : public ClassClosure {
public:
    explicit NumberParseResultClass(VTable* cvtable)
        : ClassClosure(cvtable, NumberParseResultObject::createInstance) {}
};

class CurrencyParseResultObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~CurrencyParseResultObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // TypeError 2007 naming "symbol" for null.
    void ctor(double value, String* symbol);
    double get_value() const { return value_; }
    String* get_currencyString() const { return currency_; }

private:
    double value_ = 0;
    HXgc::GCRCMember<String> currency_;
};

class CurrencyParseResultClass : public ClassClosure {
public:
    explicit CurrencyParseResultClass(VTable* cvtable)
        : ClassClosure(cvtable, CurrencyParseResultObject::createInstance) {}
};

class CurrencyFormatterClass : public ClassClosure {
public:
    explicit CurrencyFormatterClass(VTable* cvtable)
        : ClassClosure(cvtable, CurrencyFormatterObject::createInstance) {}
    ScriptObject* getAvailableLocaleIDNames();
};

} // namespace qvmplus
