// Well-formed XML files of the system read by the legacy XML document give
// the element names, decoded attribute values and texts that Python's
// xml.etree gives (xml-etree-oracle writes its tree in the form below), and
// what the document prints is well-formed XML again by xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/system/tests/SystemTestSupport.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

std::vector<std::string> systemXmlFiles() {
    std::vector<std::string> files = {"/usr/share/mime/packages/freedesktop.org.xml"};
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/xml", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".xml" && entry.file_size() > 0)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return !std::filesystem::exists(f); }),
                files.end());
    return files;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string runCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

// JSON text of a UTF-8 string as Python's json.dumps(ensure_ascii=False)
// writes it.
std::string jsonQuoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else {
                out.push_back(char(c));
            }
        }
    }
    return out + "\"";
}

class XMLDocumentOracleTest : public SystemApiTest {
protected:
    Atom get(Atom node, const char* name) { return toplevel_->getPublicProperty(node, str(name)); }
    std::string text(Atom value) { return utf8(core->atomToString(value)); }
    bool isNull(Atom value) { return value == qvmplus::nullObjectAtom || value == qvmplus::undefinedAtom; }

    // Elements as the oracle writes them; adjacent text nodes (text around
    // a comment, CDATA sections) form one run, as in the reference's tree.
    void dump(Atom element, std::vector<std::string>& out) {
        out.push_back("E " + text(get(element, "nodeName")));
        const Atom attrs = get(element, "attributes");
        qvmplus::ScriptObject* o = core->atomToScriptObject(attrs);
        std::vector<std::string> lines;
        for (int32_t i = o->enumNextIndex(0); i > 0; i = o->enumNextIndex(i))
            lines.push_back("A " + text(o->enumName(i)) + "=" + jsonQuoted(text(o->enumValue(i))));
        std::sort(lines.begin(), lines.end());
        out.insert(out.end(), lines.begin(), lines.end());
        std::string run;
        for (Atom c = get(element, "firstChild"); !isNull(c); c = get(c, "nextSibling")) {
            if (core->atomToInt32(get(c, "nodeType")) == 1) {
                if (!run.empty()) out.push_back("T " + jsonQuoted(run));
                run.clear();
                dump(c, out);
            } else {
                run += text(get(c, "nodeValue"));
            }
        }
        if (!run.empty()) out.push_back("T " + jsonQuoted(run));
        out.push_back("/");
    }

    PlayerToplevel* toplevel_ = nullptr;
};

TEST_F(XMLDocumentOracleTest, SystemFilesReadAsPythonReadsThemAndPrintWellFormed) {
    const std::vector<std::string> files = systemXmlFiles();
    ASSERT_FALSE(files.empty());
    const std::string oracle = std::string(NIMBRA_XML_ORACLE);
    const nimbra::testing::ScratchFolder scratch("xml-document");
    const std::string printed = scratch.file("printed.xml");
    int compared = 0;
    makeCore();
    inCore([&] { toplevel_ = toplevelFor(file("http://one.example/a.qvf")); });
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Only what xmllint finds well-formed is compared.
        if (std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) != 0) continue;
        compared += 1;
        int status = -1;
        const std::string expected = runCommand(oracle + " '" + path + "'", &status);
        ASSERT_EQ(status, 0) << "the oracle failed";
        std::string got;
        std::string output;
        inCore([&] {
            const std::string source = readFile(path);
            qvmplus::ClassClosure* cls = toplevel_->playerClassNamed("vantel.xml:XMLDocument");
            ASSERT_NE(cls, nullptr);
            Atom argv[2] = {cls->atom(), core->stringFromUTF8(source.data(), int32_t(source.size()))->atom()};
            Atom doc = qvmplus::undefinedAtom;
            EXPECT_EQ(errorOf([&] { doc = cls->construct(1, argv); }), -1);
            if (doc == qvmplus::undefinedAtom) return;
            std::vector<std::string> lines;
            for (Atom c = get(doc, "firstChild"); !isNull(c); c = get(c, "nextSibling"))
                if (core->atomToInt32(get(c, "nodeType")) == 1) dump(c, lines);
            for (const std::string& l : lines) got += l + "\n";
            output = text(doc);
        });
        // The first line that differs (the whole texts are megabytes).
        std::istringstream gotLines(got), expectedLines(expected);
        std::string g, e;
        for (int line = 1;; ++line) {
            const bool more = bool(std::getline(gotLines, g));
            if (more != bool(std::getline(expectedLines, e))) {
                ADD_FAILURE() << "line " << line << ": " << (more ? "extra " + g : "missing " + e);
                break;
            }
            if (!more) break;
            if (g != e) {
                ADD_FAILURE() << "line " << line << ": got " << g << ", expected " << e;
                break;
            }
        }
        std::ofstream(printed, std::ios::binary) << output;
        EXPECT_EQ(std::system(("xmllint --noout '" + printed + "'").c_str()), 0);
    }
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace player::testing
