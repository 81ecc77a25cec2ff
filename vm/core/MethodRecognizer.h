// The rules that limit the core's verbose output to chosen methods: a
// method id or a range of them, a method's exact display name, or a
// regular expression over display names. The core parses its verbose-only
// text into them once and asks each whether a method is one of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct pcre2_real_code_8;

namespace qvmplus {

class MethodInfo;
class PrintWriter;
class QvmCoreState;

class MethodRecognizer {
public:
    virtual ~MethodRecognizer() = default;
    virtual bool matches(QvmCoreState* core, const MethodInfo* method) = 0;
    virtual void describe(PrintWriter& out) const = 0;

    // One rule at cursor: "-N" (ids up to N), "N" followed by "-M" (N to M),
    // "-" alone (N and up) or another character (N alone), "N" at the end of
    // the text (N and up); "%PATTERN%" (to the end without a second "%"); any
    // other text up to delimiter, a double quote or the end, a name. The
    // cursor is left on the character that ended the rule (past the closing
    // "%" of a pattern). Null when no rule can be read there: an id outside
    // 32 bits, or nothing before the delimiter.
    static std::unique_ptr<MethodRecognizer> parse(const char*& cursor, char delimiter);
};

// Methods whose id plus their pool's method-id base lies in {from, to}:
// from 0 is no lower bound, to 0 no upper one.
class MethodIdRecognizer : public MethodRecognizer {
public:
    MethodIdRecognizer(int32_t from, int32_t to) : from_(from), to_(to) {}
    bool matches(QvmCoreState* core, const MethodInfo* method) override;
    void describe(PrintWriter& out) const override;
    int32_t from() const { return from_; }
    int32_t to() const { return to_; }

private:
    int32_t from_, to_;
};

// Methods whose display name (without namespace) is the text exactly. The
// text is referred to, not copied: it lives as long as the rule text.
class MethodNameRecognizer : public MethodRecognizer {
public:
    MethodNameRecognizer(const char* text, size_t length) : text_(text), length_(length) {}
    bool matches(QvmCoreState* core, const MethodInfo* method) override;
    void describe(PrintWriter& out) const override;

private:
    const char* text_;
    size_t length_;
};

// Methods whose display name, in UTF-8, matches a Perl-compatible pattern
// anywhere from its start. A pattern that does not compile matches nothing
// and says why in its description.
class MethodNameRegExRecognizer : public MethodRecognizer {
public:
    explicit MethodNameRegExRecognizer(std::string pattern);
    ~MethodNameRegExRecognizer() override;
    bool matches(QvmCoreState* core, const MethodInfo* method) override;
    void describe(PrintWriter& out) const override;
    bool failed() const { return code_ == nullptr; }

private:
    std::string pattern_;
    pcre2_real_code_8* code_ = nullptr;
    // Set when the pattern does not compile: what the description says.
    std::string error_;
};

} // namespace qvmplus
