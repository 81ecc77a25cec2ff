// The native halves of NumberFormatter and CurrencyFormatter: both hold a
// NumberFormatterWorker (a number-format handle of the "numberformat"
// service and the status of its last operation). Setters record their
// status; getters of numeric attributes do not.
#pragma once

#include <cstdint>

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
};

class CurrencyFormatterClass : public ClassClosure {
public:
    explicit CurrencyFormatterClass(VTable* cvtable)
        : ClassClosure(cvtable, CurrencyFormatterObject::createInstance) {}
    ScriptObject* getAvailableLocaleIDNames();
};

} // namespace qvmplus
