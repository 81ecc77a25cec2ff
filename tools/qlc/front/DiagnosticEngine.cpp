#include "tools/qlc/front/DiagnosticEngine.h"

#include <ostream>

#include "tools/qlc/front/SourceManager.h"

namespace qlc {

void DiagnosticEngine::report(Severity severity, SourceLoc loc, std::string message) {
    if (errors_ >= limit_) {
        if (severity == Severity::Error) errors_++;
        return;
    }
    list_.push_back({severity, loc, std::move(message)});
    if (severity == Severity::Error && ++errors_ == limit_)
        list_.push_back({Severity::Note, SourceLoc{}, "too many errors; stopping here"});
}

static const char* severityName(Severity s) {
    switch (s) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        return "note";
    }
    return "error";
}

std::string DiagnosticEngine::format(const Diagnostic& d) const {
    std::string out;
    if (d.loc.file != 0) {
        out += sources_.name(d.loc.file);
        if (d.loc.valid()) {
            out += ':';
            out += std::to_string(d.loc.line);
            out += ':';
            out += std::to_string(d.loc.column);
        }
        out += ": ";
    } else {
        out += "qlc: ";
    }
    out += severityName(d.severity);
    out += ": ";
    out += d.message;
    out += "\n";
    if (d.loc.file == 0 || !d.loc.valid()) return out;
    std::string_view line = sources_.lineText(d.loc.file, d.loc.line);
    out += line;
    out += "\n";
    // The caret line repeats the tabs of the source line so that it lines up
    // whatever the tab width; every other character counts as one column.
    uint32_t col = 1;
    for (size_t i = 0; i < line.size() && col < d.loc.column; i++) {
        uint8_t c = uint8_t(line[i]);
        if ((c & 0xC0) == 0x80) continue;
        out += c == '\t' ? '\t' : ' ';
        col++;
    }
    out += "^\n";
    return out;
}

void DiagnosticEngine::print(std::ostream& out) const {
    for (const Diagnostic& d : list_) out << format(d);
}

} // namespace qlc
