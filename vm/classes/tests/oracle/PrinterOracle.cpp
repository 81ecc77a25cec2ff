// The VM's side of the printer comparison (compare_with_rhino.py): reads
// lines "FLAGS INDENT TEXT" from stdin (FLAGS: four 0/1 digits for
// ignoreComments, ignoreProcessingInstructions, ignoreWhitespace,
// prettyPrinting; "\n" and "\\" escaped in TEXT), converts each text to XML
// and writes "@@ OK <printed text>" (units outside printable ASCII and the
// backslash as \uXXXX) or "@@ ERROR <id>".
#include <cstdio>
#include <iostream>
#include <string>

#include "vm/classes/E4XBuilder.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

class PrinterOracle : public QvmCoreTest {};

std::string unescapeLine(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out.push_back(s[i + 1] == 'n' ? '\n' : s[i + 1]);
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string escapeUnits(const String* s) {
    std::string out;
    char buffer[8];
    for (int32_t i = 0; i < s->length(); ++i) {
        const char16_t c = s->codeUnitAt(i);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(char(c));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

TEST_F(PrinterOracle, PrintsEveryInputLine) {
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ', 5);
        ASSERT_TRUE(line.size() > 5 && space != std::string::npos) << line;
        XMLSettings settings;
        settings.setIgnoreComments(line[0] == '1');
        settings.setIgnoreProcessingInstructions(line[1] == '1');
        settings.setIgnoreWhitespace(line[2] == '1');
        settings.setPrettyPrinting(line[3] == '1');
        settings.setPrettyIndent(std::stoi(line.substr(5, space - 5)));
        const std::string text = unescapeLine(line.substr(space + 1));
        String* input = core->stringFromUTF8(text.data(), int32_t(text.size()));

        TryFrame frame(core);
        try {
            E4XBuilder builder(core, nullptr, settings);
            E4XNode* node = builder.xmlNodeFromText(input, core->publicNamespace());
            E4XPrinter printer(core, nullptr, settings);
            std::cout << "@@ OK " << escapeUnits(printer.toXMLString(node)) << "\n";
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            std::cout << "@@ ERROR " << core->currentException->errorId() << "\n";
        }
    }
}

} // namespace
} // namespace qvmplus
