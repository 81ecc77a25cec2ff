// An event-driven XML parser for small documents (descriptors and the like):
// element starts and ends with their local names, namespace URIs and
// attributes, and character data, reported to a delegate in document
// order. No DTD is loaded and no external entity is resolved: a reference
// to one is skipped, and nothing is read from outside the document.
// Internal entities may expand to at most 20 times the input once past the
// first 64 KiB, as in the property-list reader.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace hostfoundation {

class XmlParser;

class XmlParserDelegate {
public:
    virtual ~XmlParserDelegate() = default;
    // With namespace processing the element name is the local name; without
    // it, the name as written (with its prefix). The qualified name carries
    // the prefix when prefixes are reported.
    // Arguments: the element name, its namespace URI, its qualified name
    // and its attributes by local name.
    virtual void didStartElement(XmlParser&, const std::string& /*elementName*/,
                                 const std::string& /*namespaceURI*/, const std::string& /*qualifiedName*/,
                                 const std::map<std::string, std::string>& /*attributes*/) {}
    virtual void didEndElement(XmlParser&, const std::string& /*elementName*/,
                               const std::string& /*namespaceURI*/, const std::string& /*qualifiedName*/) {}
    // Character data, possibly in several pieces for one run of text.
    virtual void foundCharacters(XmlParser&, const std::string& /*text*/) {}
};

class XmlParser {
public:
    explicit XmlParser(std::string bytes);
    // Null when the file cannot be read.
    static std::unique_ptr<XmlParser> withContentsOfFile(const std::string& path);

    void setDelegate(XmlParserDelegate* delegate) { delegate_ = delegate; }
    void setShouldProcessNamespaces(bool on) { namespaces_ = on; }
    void setShouldReportNamespacePrefixes(bool on) { prefixes_ = on; }
    // Resolution is never done; asking for it is refused (false).
    bool setShouldResolveExternalEntities(bool on) { return !on; }

    // Parses the whole document once; false with errorText on malformed XML.
    bool parse();
    const std::string& errorText() const { return error_; }
    // Whether an external entity was referenced (and skipped).
    bool skippedExternalEntity() const { return skippedExternal_; }

private:
    friend struct XmlParserCallbacks;
    std::string bytes_;
    XmlParserDelegate* delegate_ = nullptr;
    bool namespaces_ = false;
    bool prefixes_ = false;
    bool parsed_ = false;
    bool skippedExternal_ = false;
    std::string error_;
};

} // namespace hostfoundation
