#include "vm/core/MethodRecognizer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>

#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCoreState.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number at p, advancing p; false when it does not fit in 32 bits.
bool readNumber(const char*& p, int32_t* out) {
    int64_t value = 0;
    while (isDigit(*p)) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return false;
        ++p;
    }
    *out = int32_t(value);
    return true;
}

} // namespace

std::unique_ptr<MethodRecognizer> MethodRecognizer::parse(const char*& cursor, char delimiter) {
    const char* p = cursor;
    if (*p == '-' && isDigit(p[1])) {
        ++p;
        int32_t to = 0;
        if (!readNumber(p, &to)) return nullptr;
        cursor = p;
        return std::make_unique<MethodIdRecognizer>(0, to);
    }
    if (isDigit(*p)) {
        int32_t from = 0, to = 0;
        if (!readNumber(p, &from)) return nullptr;
        if (*p == '-') {
            ++p;
            if (isDigit(*p) && !readNumber(p, &to)) return nullptr;
        } else if (*p) {
            to = from;
        }
        cursor = p;
        return std::make_unique<MethodIdRecognizer>(from, to);
    }
    if (*p == '%') {
        const char* start = p + 1;
        const char* end = std::strchr(start, '%');
        if (!end) end = start + std::strlen(start);
        cursor = *end ? end + 1 : end;
        return std::make_unique<MethodNameRegExRecognizer>(std::string(start, size_t(end - start)));
    }
    const char* end = p;
    while (*end && *end != delimiter && *end != '"') ++end;
    if (end == p) return nullptr;
    cursor = end;
    return std::make_unique<MethodNameRecognizer>(p, size_t(end - p));
}

bool MethodIdRecognizer::matches(QvmCoreState* core, const MethodInfo* method) {
    const int32_t id = core->methodNumber(method);
    if (id < 0) return false;
    return (from_ == 0 || id >= from_) && (to_ == 0 || id <= to_);
}

void MethodIdRecognizer::describe(PrintWriter& out) const {
    out.writeCString("methods processed in the range ");
    if (from_ != 0) out.writeInt(from_);
    out.writeChar('-');
    if (to_ != 0) out.writeInt(to_);
}

bool MethodNameRecognizer::matches(QvmCoreState* core, const MethodInfo* method) {
    String* name = core->methodName(method);
    if (!name) return false;
    UTF8StringCopy text(name);
    return size_t(text.length) == length_ && std::memcmp(text.c_str(), text_, length_) == 0;
}

void MethodNameRecognizer::describe(PrintWriter& out) const {
    out.writeCString("methods with a name that exactly matches '");
    out.writeBytes(text_, length_);
    out.writeChar('\'');
}

MethodNameRegExRecognizer::MethodNameRegExRecognizer(std::string pattern) : pattern_(std::move(pattern)) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), PCRE2_UTF, &error,
                          &offset, nullptr);
    if (!code_) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(error, message, sizeof message) < 0) message[0] = 0;
        error_ = reinterpret_cast<const char*>(message);
    }
}

MethodNameRegExRecognizer::~MethodNameRegExRecognizer() {
    if (code_) pcre2_code_free(code_);
}

bool MethodNameRegExRecognizer::matches(QvmCoreState* core, const MethodInfo* method) {
    if (!code_) return false;
    String* name = core->methodName(method);
    if (!name) return false;
    UTF8StringCopy text(name);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
    if (!data) return false;
    // The copy is the collector's own UTF-8: no second check.
    const int found =
        pcre2_match(code_, text.bytes, size_t(text.length), 0, PCRE2_NO_UTF_CHECK, data, nullptr);
    pcre2_match_data_free(data);
    return found >= 0;
}

void MethodNameRegExRecognizer::describe(PrintWriter& out) const {
    out.writeCString("methods with names matching '");
    if (!code_) {
        out.writeCString("*** REGULAR EXPRESSION PARSE ERROR *** : ");
        out.writeCString(error_.c_str());
        out.writeCString(" in : ");
    }
    out.writeBytes(pattern_.data(), pattern_.size());
    out.writeChar('\'');
}

} // namespace qvmplus
