#include "host/foundation/url/WwwAuthenticate.h"
#include "bytes/AsciiCase.h"

namespace hostfoundation {

namespace {

bool isTokenChar(char c) {
    if (c <= ' ' || c >= 0x7F) return false;
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
    case '{':
    case '}':
        return false;
    default:
        return true;
    }
}

class Cursor {
public:
    explicit Cursor(const std::string& text) : text_(text) {}
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }
    bool done() const { return at_ >= text_.size(); }
    char peek() const { return done() ? '\0' : text_[at_]; }
    void next() { ++at_; }
    size_t position() const { return at_; }
    void seek(size_t at) { at_ = at; }
    std::string token() {
        const size_t begin = at_;
        while (!done() && (isTokenChar(text_[at_]))) ++at_;
        return text_.substr(begin, at_ - begin);
    }
    // A quoted string after its opening quote; false when it never ends.
    bool quoted(std::string* out) {
        while (!done()) {
            char c = text_[at_++];
            if (c == '"') return true;
            if (c == '\\') {
                if (done()) return false;
                c = text_[at_++];
            }
            out->push_back(c);
        }
        return false;
    }

private:
    const std::string& text_;
    size_t at_ = 0;
};

} // namespace

std::string WwwAuthenticateChallenge::parameter(const std::string& name) const {
    for (const auto& p : parameters)
        if (bytes::asciiEqualIgnoringCase(p.first, name)) return p.second;
    return {};
}

std::vector<WwwAuthenticateChallenge> parseWwwAuthenticate(const std::string& value) {
    std::vector<WwwAuthenticateChallenge> out;
    Cursor in(value);
    for (;;) {
        in.skipSpace();
        while (in.peek() == ',') {
            in.next();
            in.skipSpace();
        }
        if (in.done()) return out;
        WwwAuthenticateChallenge challenge;
        challenge.scheme = in.token();
        if (challenge.scheme.empty()) return out;
        // Parameters (name=value or name="value", comma separated) or one
        // token68 blob, up to the next scheme.
        for (;;) {
            in.skipSpace();
            while (in.peek() == ',') {
                in.next();
                in.skipSpace();
            }
            if (in.done()) break;
            const size_t start = in.position();
            std::string name = in.token();
            in.skipSpace();
            if (name.empty() || in.peek() != '=') {
                if (name.empty()) {
                    out.push_back(std::move(challenge));
                    return out;
                }
                // The next challenge's scheme.
                in.seek(start);
                break;
            }
            in.next();
            // "abc==" (token68) keeps its padding.
            if (in.peek() == '=' || in.done() || in.peek() == ',') {
                std::string blob = name + "=";
                while (in.peek() == '=') {
                    blob += '=';
                    in.next();
                }
                challenge.parameters.emplace_back(std::string(), blob);
                continue;
            }
            in.skipSpace();
            std::string parameterValue;
            if (in.peek() == '"') {
                in.next();
                if (!in.quoted(&parameterValue)) {
                    out.push_back(std::move(challenge));
                    return out;
                }
            } else {
                parameterValue = in.token();
            }
            challenge.parameters.emplace_back(std::move(name), std::move(parameterValue));
        }
        out.push_back(std::move(challenge));
    }
}

} // namespace hostfoundation
