#include "api/services/globalization/NumberFormatterObject.h"

#include <cmath>

#include "api/services/globalization/GlobalizationNatives.h"
#include "api/services/globalization/GlobalizationStatus.h"
#include "api/services/globalization/NumberFormatHandle.h"
#include "api/services/globalization/NumberParse.h"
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

constexpr int32_t kNaNConstant = player::playerConstant("NaN");

String* stringOfUnits(QvmCore* core, const std::u16string& text) {
    return core->stringFromUTF16(text.data(), int32_t(text.size()));
}

std::u16string unitsOf(String* s) {
    UTF16StringCopy copy(s);
    return std::u16string(copy.units, size_t(copy.length));
}

// A new result of the library class of that name, or null.
ScriptObject* newResult(ScriptObject* self, const char* className, Atom* argv, int32_t argc) {
    auto* core = static_cast<player::PlayerQvmCore*>(self->core());
    ClassClosure* cls = core->playerClass(self->toplevel(), className);
    if (!cls) return nullptr;
    return QvmCore::atomToScriptObject(cls->construct(argc, argv));
}

} // namespace

// ---- The worker

NumberFormatterWorker::~NumberFormatterWorker() {
    closeNumberFormat(handle_);
    handle_ = nullptr;
}

void NumberFormatterWorker::open(String* requestedLocaleIDName, int32_t kind) {
    player::checkNullArgumentForObject(this, requestedLocaleIDName, "requestedLocaleIDName");
    status_ = 0;
    LocaleRecord* requested = parseLocaleRecord(utf8Of(requestedLocaleIDName).c_str(), &status_);
    closeNumberFormat(handle_);
    handle_ = requested ? openNumberFormat(kind, requested, &status_) : nullptr;
    LocaleRecord::release(requested);
    if (!handle_) player::checkNullArgumentForObject(this, nullptr, "Constructor Failed");
}

int32_t NumberFormatterWorker::number(int32_t index) {
    int32_t ignored = 0;
    return getNumberAttribute(handle_, index, &ignored);
}

void NumberFormatterWorker::setNumber(int32_t index, int32_t value) {
    status_ = 0;
    setNumberAttribute(handle_, index, value, &status_);
}

String* NumberFormatterWorker::text(int32_t index) {
    int32_t ignored = 0;
    return stringOfUnits(core(), getTextAttribute(handle_, index, &ignored));
}

void NumberFormatterWorker::setText(int32_t index, String* value) {
    player::checkNullArgumentForObject(this, value, "value");
    status_ = 0;
    setTextAttribute(handle_, index, unitsOf(value), &status_);
}

String* NumberFormatterWorker::format(double value, bool integer, int32_t currencyMode) {
    // NaN is the core's constant, and no operation of the formatter.
    if (!integer && std::isnan(value))
        return static_cast<player::PlayerQvmCore*>(core())->constant(kNaNConstant);
    status_ = 0;
    return stringOfUnits(core(), formatNumberValue(handle_, value, integer, currencyMode, &status_));
}

int32_t NumberFormatterWorker::get_fractionalDigits() {
    return number(kFractionalDigits);
}
void NumberFormatterWorker::set_fractionalDigits(int32_t value) {
    setNumber(kFractionalDigits, value);
}
bool NumberFormatterWorker::get_useGrouping() {
    return number(kUseGrouping) != 0;
}
void NumberFormatterWorker::set_useGrouping(bool value) {
    setNumber(kUseGrouping, value ? 1 : 0);
}
uint32_t NumberFormatterWorker::get_digitsType() {
    return uint32_t(number(kDigitsType));
}
void NumberFormatterWorker::set_digitsType(uint32_t value) {
    setNumber(kDigitsType, int32_t(value));
}
bool NumberFormatterWorker::get_leadingZero() {
    return number(kLeadingZero) != 0;
}
void NumberFormatterWorker::set_leadingZero(bool value) {
    setNumber(kLeadingZero, value ? 1 : 0);
}
bool NumberFormatterWorker::get_trailingZeros() {
    return number(kTrailingZeros) != 0;
}
void NumberFormatterWorker::set_trailingZeros(bool value) {
    setNumber(kTrailingZeros, value ? 1 : 0);
}
String* NumberFormatterWorker::get_negativeSymbol() {
    return text(kNegativeSymbol);
}
void NumberFormatterWorker::set_negativeSymbol(String* value) {
    setText(kNegativeSymbol, value);
}
String* NumberFormatterWorker::get_groupingPattern() {
    int32_t ignored = 0;
    return stringOfUnits(core(), getGroupingPattern(handle_, &ignored));
}
void NumberFormatterWorker::set_groupingPattern(String* value) {
    player::checkNullArgumentForObject(this, value, "value");
    status_ = 0;
    setGroupingPattern(handle_, unitsOf(value), &status_);
}
String* NumberFormatterWorker::get_lastOperationStatus() {
    return statusString(toplevel(), status_);
}
String* NumberFormatterWorker::get_actualLocaleIDName() {
    return handle_ ? serviceLocaleName(toplevel(), &handle_->locales, 0) : nullptr;
}
String* NumberFormatterWorker::get_requestedLocaleIDName() {
    return handle_ ? serviceLocaleName(toplevel(), &handle_->locales, 2) : nullptr;
}

// ---- NumberFormatter

ScriptObject* NumberFormatterObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(NumberFormatterObject)))
        NumberFormatterObject(vt, cls->prototype());
}

void NumberFormatterObject::ctor(String* requestedLocaleIDName) {
    open(requestedLocaleIDName, kDecimalKind);
}
String* NumberFormatterObject::get_decimalSeparator() {
    return text(kDecimalSeparator);
}
void NumberFormatterObject::set_decimalSeparator(String* value) {
    setText(kDecimalSeparator, value);
}
String* NumberFormatterObject::get_groupingSeparator() {
    return text(kGroupingSeparator);
}
void NumberFormatterObject::set_groupingSeparator(String* value) {
    setText(kGroupingSeparator, value);
}
uint32_t NumberFormatterObject::get_negativeNumberFormat() {
    return uint32_t(number(kNegativeNumberFormat));
}
void NumberFormatterObject::set_negativeNumberFormat(uint32_t value) {
    setNumber(kNegativeNumberFormat, int32_t(value));
}
String* NumberFormatterObject::formatInt(int32_t value) {
    return format(double(value), true, 1);
}
String* NumberFormatterObject::formatUint(uint32_t value) {
    return format(double(value), true, 1);
}
String* NumberFormatterObject::formatNumber(double value) {
    return format(value, false, 1);
}

ScriptObject* NumberFormatterObject::parse(String* parseString) {
    player::checkNullArgumentForObject(this, parseString, "parseString");
    const std::u16string text = unitsOf(parseString);
    int32_t start = 0, end = int32_t(text.size()), status = 0;
    double value = parseNumberText(handle_, text.c_str(), &start, &end, kParseMode, &status);
    status_ = status;
    if (status > 0) {
        value = NAN;
        start = end = 0x7FFFFFFF;
    }
    Atom argv[4] = {nullObjectAtom, core()->doubleToAtom(value), core()->intToAtom(start),
                    core()->intToAtom(end)};
    ScriptObject* result = newResult(this, "vantel.globalization:NumberParseResult", argv, 3);
    if (!result) status_ = kParseError;
    return result;
}

double NumberFormatterObject::parseNumber(String* parseString) {
    player::checkNullArgumentForObject(this, parseString, "parseString");
    const std::u16string text = unitsOf(parseString);
    int32_t start = 0, end = int32_t(text.size()), status = 0;
    const double value = parseNumberText(handle_, text.c_str(), &start, &end, kParseNumberMode, &status);
    status_ = status;
    if (status > 0) return NAN;
    if (start != 0 || end != int32_t(text.size())) {
        status_ = kParseError;
        return NAN;
    }
    return value;
}

ScriptObject* NumberFormatterClass::getAvailableLocaleIDNames() {
    return availableLocaleIDNames(toplevel(), "numberformat", " NumberFormatter.getAvailableLocaleIDNames");
}

// ---- CurrencyFormatter

ScriptObject* CurrencyFormatterObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(CurrencyFormatterObject)))
        CurrencyFormatterObject(vt, cls->prototype());
}

void CurrencyFormatterObject::ctor(String* requestedLocaleIDName) {
    open(requestedLocaleIDName, kCurrencyKind);
}
String* CurrencyFormatterObject::get_decimalSeparator() {
    return text(kCurrencyDecimalSeparator);
}
void CurrencyFormatterObject::set_decimalSeparator(String* value) {
    setText(kCurrencyDecimalSeparator, value);
}
String* CurrencyFormatterObject::get_groupingSeparator() {
    return text(kCurrencyGroupingSeparator);
}
void CurrencyFormatterObject::set_groupingSeparator(String* value) {
    setText(kCurrencyGroupingSeparator, value);
}
uint32_t CurrencyFormatterObject::get_negativeCurrencyFormat() {
    return uint32_t(number(kNegativeCurrencyFormat));
}
void CurrencyFormatterObject::set_negativeCurrencyFormat(uint32_t value) {
    setNumber(kNegativeCurrencyFormat, int32_t(value));
}
uint32_t CurrencyFormatterObject::get_positiveCurrencyFormat() {
    return uint32_t(number(kPositiveCurrencyFormat));
}
void CurrencyFormatterObject::set_positiveCurrencyFormat(uint32_t value) {
    setNumber(kPositiveCurrencyFormat, int32_t(value));
}
String* CurrencyFormatterObject::get_currencyISOCode() {
    return text(kCurrencyISOCode);
}
String* CurrencyFormatterObject::get_currencySymbol() {
    return text(kCurrencySymbol);
}

void CurrencyFormatterObject::setCurrency(String* currencyISOCode, String* currencySymbol) {
    player::checkNullArgumentForObject(this, currencyISOCode, "currencyISOCode");
    player::checkNullArgumentForObject(this, currencySymbol, "currencySymbol");
    status_ = 0;
    setTextAttribute(handle_, kCurrencyISOCode, unitsOf(currencyISOCode), &status_);
    if (status_ == 0) setTextAttribute(handle_, kCurrencySymbol, unitsOf(currencySymbol), &status_);
}

bool CurrencyFormatterObject::formattingWithCurrencySymbolIsSafe(String* requestedISOCode) {
    player::checkNullArgumentForObject(this, requestedISOCode, "requestedISOCode");
    int32_t status = 0;
    const std::u16string code = getTextAttribute(handle_, kCurrencyISOCode, &status);
    status_ = 0;
    return status <= 0 && !code.empty() && code == unitsOf(requestedISOCode);
}

String* CurrencyFormatterObject::formatImplementation(double value, bool withCurrencySymbol) {
    return format(value, false, withCurrencySymbol ? 0 : 1);
}

ScriptObject* CurrencyFormatterObject::parse(String* value) {
    player::checkNullArgumentForObject(this, value, "value");
    const std::u16string text = unitsOf(value);
    std::u16string currency;
    int32_t status = 0;
    double amount =
        text.empty() ? 0 : parseCurrencyText(handle_, text.c_str(), int32_t(text.size()), &currency, &status);
    if (text.empty()) status = kIllegalArgumentError;
    status_ = status;
    if (status > 0) {
        amount = NAN;
        currency.clear();
    }
    Atom argv[3] = {nullObjectAtom, core()->doubleToAtom(amount), stringOfUnits(core(), currency)->atom()};
    ScriptObject* result = newResult(this, "vantel.globalization:CurrencyParseResult", argv, 2);
    if (!result) status_ = kParseError;
    return result;
}

ScriptObject* CurrencyFormatterClass::getAvailableLocaleIDNames() {
    return availableLocaleIDNames(toplevel(), "numberformat", " CurrencyFormatter.getAvailableLocaleIDNames");
}

// ---- The parse results

ScriptObject* NumberParseResultObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(NumberParseResultObject)))
        NumberParseResultObject(vt, cls->prototype());
}

void NumberParseResultObject::ctor(double value, int32_t startIndex, int32_t endIndex) {
    value_ = value;
    startIndex_ = startIndex;
    endIndex_ = endIndex;
}

CurrencyParseResultObject::~CurrencyParseResultObject() {
    currency_.clear();
}

ScriptObject* CurrencyParseResultObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(CurrencyParseResultObject)))
        CurrencyParseResultObject(vt, cls->prototype());
}

bool CurrencyParseResultObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) currency_.trace(gc);
    return more;
}

void CurrencyParseResultObject::ctor(double value, String* symbol) {
    value_ = value;
    player::checkNullArgumentForObject(this, symbol, "symbol");
    currency_ = symbol;
}

} // namespace qvmplus
