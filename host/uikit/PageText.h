// What the web view stand-in reads of a page: its title, the text of its
// body as lines of runs (markup, scripts and styles dropped, entities
// decoded, block elements ending lines, white space collapsed), the targets
// of its links in document order and the sources of its frames and inline
// frames. Pages larger than kMaxPageBytes are read up to that size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hostuikit {

struct PageRun {
    std::string text; // UTF-8
    int link = -1;    // index into PageText::links, -1 for plain text
};

struct PageText {
    static constexpr size_t kMaxPageBytes = 4u << 20;
    std::string title;
    std::vector<std::vector<PageRun>> lines;
    std::vector<std::string> links;
    std::vector<std::string> frames;
};

PageText readPageText(std::string_view html);
// A character reference's text (without '&' and ';'): its UTF-8, or empty
// when it names nothing known.
std::string decodeCharacterReference(std::string_view name);

} // namespace hostuikit
