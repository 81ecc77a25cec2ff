// Collects the diagnostics of a compilation and prints them in the form
// "file:line:column: error: message", followed by the offending line and a
// caret under the column.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/qlc/front/SourceLoc.h"

namespace qlc {

class SourceManager;

enum class Severity { Error, Warning, Note };

struct Diagnostic {
    Severity severity;
    SourceLoc loc;
    std::string message;
};

class DiagnosticEngine {
public:
    explicit DiagnosticEngine(const SourceManager& sources) : sources_(sources) {}

    void error(SourceLoc loc, std::string message) { report(Severity::Error, loc, std::move(message)); }
    void warning(SourceLoc loc, std::string message) { report(Severity::Warning, loc, std::move(message)); }
    void note(SourceLoc loc, std::string message) { report(Severity::Note, loc, std::move(message)); }
    void report(Severity severity, SourceLoc loc, std::string message);

    size_t errorCount() const { return errors_; }
    bool hasErrors() const { return errors_ != 0; }
    const std::vector<Diagnostic>& diagnostics() const { return list_; }

    bool limitReached() const { return errors_ >= limit_; }

    // One diagnostic: the heading line, then (for a known position) the source
    // line and a caret line. Each line ends with "\n".
    std::string format(const Diagnostic& d) const;
    void print(std::ostream& out) const;

private:
    const SourceManager& sources_;
    std::vector<Diagnostic> list_;
    size_t errors_ = 0;
    size_t limit_ = 50;
};

} // namespace qlc
