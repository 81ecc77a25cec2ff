// Helpers for the tokenizer's tests: a core (from the core's test fixture),
// and every token of a text written out as one line each.
#pragma once

#include <string>
#include <vector>

#include "vm/classes/XMLParser.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {

class XMLParserTest : public QvmCoreTest {
protected:
    String* str16(const std::u16string& units) {
        return core->stringFromUTF16(units.data(), int32_t(units.size()));
    }

    // The switches of content version 2 (NUL kept) unless given.
    const CompatibilityFlags* flagsFor(int32_t version) { return core->makeCompatibilityFlags(version); }

    struct Run {
        std::vector<std::string> tokens;
        int32_t result = 0;
    };

    // "type:value", then " /" for an empty tag and " name=value" per
    // attribute; the final result code apart.
    // Code units below 32 and above 126 as "\\u" and their decimal value.
    static std::string shown(const String* s) {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) {
            const char16_t u = s->codeUnitAt(i);
            if (u >= 0x20 && u < 0x7F) {
                out.push_back(char(u));
            } else {
                out += "\\u" + std::to_string(unsigned(u));
            }
        }
        return out;
    }
    static std::string describe(const XMLTag& tag) {
        std::string out = std::to_string(tag.type) + ":" + shown(tag.value);
        uint32_t i = 0;
        String* name = nullptr;
        String* value = nullptr;
        while (tag.nextAttribute(i, name, value)) out += " " + shown(name) + "=" + shown(value);
        if (tag.empty) out += " /";
        return out;
    }

    Run tokenize(String* source, bool ignoreWhitespace = false, bool trim = false, int32_t version = 13) {
        XMLParser parser(core, source, flagsFor(version));
        parser.setIgnoreWhitespace(ignoreWhitespace);
        parser.setTrimText(trim);
        XMLTag tag(gc);
        Run run;
        for (;;) {
            run.result = parser.getNext(tag);
            if (run.result != XMLParser::kOk) break;
            run.tokens.push_back(describe(tag));
        }
        return run;
    }
    Run tokenize(const char* latin1, bool ignoreWhitespace = false, bool trim = false) {
        return tokenize(str(latin1), ignoreWhitespace, trim);
    }
};

} // namespace qvmplus
