// A block of HTTP header lines as requests and responses carry it: each
// line ends in CR LF (the last always ends in CR or LF), or no text at all
// when the block is empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace player {

// One name of a block's name list; the list's owner frees it with its
// successors.
struct HttpHeaderName {
    std::string name;
    std::unique_ptr<HttpHeaderName> next;
    explicit HttpHeaderName(std::string text) : name(std::move(text)) {}
    // Freed one node at a time, so a long list does not recurse.
    ~HttpHeaderName();
};

class HttpHeaders {
public:
    // How the given text becomes the block.
    enum Mode : int {
        kModeAsGiven = 0,        // the text itself
        kModeContentType = 1,    // the text is a content type: "Content-Type: " + text
        kModeAfterFirstLine = 2, // the text after its first line (a status or content-type line)
    };

    HttpHeaders() = default;
    // A null or empty text, an unknown mode or nothing left after mode 2's
    // first line give an empty block; a block not ending in CR or LF gets
    // "\r\n".
    HttpHeaders(const char* text, int mode);
    HttpHeaders(const HttpHeaders& other) = default;
    HttpHeaders& operator=(const HttpHeaders& other) = default;
    virtual ~HttpHeaders() = default;

    bool hasHeaders() const { return hasText_; }
    // The block's text; empty for an empty block.
    const std::string& text() const { return text_; }

    // The names of the block's lines, in order: each line's text up to the
    // next ':'. Null for an empty block, and when some line start has no
    // ':' after it.
    std::unique_ptr<HttpHeaderName> nameList() const;
    // The same names as a vector (empty where nameList is null), as the
    // policy checks take them.
    std::vector<std::string> names() const;

    // Appends to out, joined by ", ", the value of every line that starts
    // with name and ':' (any case); true when out is then non-empty.
    bool getValues(const char* name, std::string& out) const;

private:
    std::string text_;
    bool hasText_ = false;
};

} // namespace player
