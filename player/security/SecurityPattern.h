// A compiled regular expression of the security code (PCRE2). Outside text
// never becomes part of a pattern except through `quote`, which makes every
// byte match itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player {

class SecurityPattern {
public:
    // Extended syntax (blanks not significant) when asked; null when the
    // pattern does not compile.
    static std::unique_ptr<SecurityPattern> compile(std::string_view pattern, bool extended);
    ~SecurityPattern();
    SecurityPattern(const SecurityPattern&) = delete;
    SecurityPattern& operator=(const SecurityPattern&) = delete;

    struct Group {
        size_t start = 0;
        size_t length = 0;
    };
    // The whole match and the groups of the first match in the subject;
    // nullopt when there is none or matching failed.
    std::optional<std::vector<Group>> match(std::string_view subject) const;

    // A pattern text that matches exactly the given bytes.
    static std::string quote(std::string_view text);

private:
    explicit SecurityPattern(void* code) : code_(code) {}
    void* code_;
};

} // namespace player
