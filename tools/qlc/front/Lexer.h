// Turns QL3 source text into tokens, one at a time, on demand of the parser.
// The parser drives the two context-dependent forms: a "/" where an operand
// is expected is re-scanned as a regular expression, and XML literals are
// scanned by the parser over the raw text (seek() resumes normal tokens).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qlc/front/Token.h"

namespace qlc {

class DiagnosticEngine;
class SourceManager;

class Lexer {
public:
    Lexer(const SourceManager& sources, FileId file, DiagnosticEngine& diags);

    Token next();
    // `slash` is a "/" or "/=" token; scans the regular expression that starts there.
    Token rescanRegExp(const Token& slash);

    // Scanning position, for look-ahead and for the XML literal scanner.
    uint32_t position() const { return pos_; }
    void seek(uint32_t offset) { pos_ = offset; }
    // While quiet, errors are not reported (look-ahead scans text twice).
    void setQuiet(bool quiet) { quiet_ = quiet; }

    std::string_view text() const { return src_; }
    FileId file() const { return file_; }
    // Position of a byte offset; fast for offsets that move forward.
    SourceLoc locate(uint32_t offset);
    void error(uint32_t offset, std::string message);

    // The value of a String token: quotes removed, escapes decoded to UTF-8.
    // Malformed escapes (already reported by next()) decode leniently.
    static std::string decodeString(std::string_view quoted);

private:
    Token make(TokenKind kind, uint32_t start, bool newline);
    bool skipTrivia(); // true when a line break was skipped
    Token scanNumber(uint32_t start, bool newline);
    Token scanString(uint32_t start, bool newline);
    Token scanIdentifier(uint32_t start, bool newline);
    Token scanPunct(uint32_t start, bool newline);
    char peek(uint32_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    bool atEnd() const { return pos_ >= src_.size(); }

    std::string_view src_;
    const std::vector<uint32_t>& lineStarts_;
    FileId file_;
    DiagnosticEngine& diags_;
    uint32_t pos_ = 0;
    bool quiet_ = false;
    // locate() cache: the line index of the last lookup and a known column.
    uint32_t lineIndex_ = 0;
    uint32_t colOffset_ = 0;
    uint32_t colValue_ = 1;
};

bool isIdentifierStart(char c);
bool isIdentifierPart(char c);

} // namespace qlc
