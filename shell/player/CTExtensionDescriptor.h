// The descriptor a packaged native extension carries (its extension.xml):
// the declared id and version, and one entry per platform with its native
// library, initializer and finalizer names and its deployment. Read with
// namespaces processed; no DTD is loaded and no external entity resolved.
// Unknown elements and the text between elements are ignored; when an
// element's text arrives in several pieces the last piece is its value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/XmlParser.h"

namespace ctshell {

class CTExtensionPlatform {
public:
    explicit CTExtensionPlatform(std::string name) : platformName(std::move(name)) {}

    std::string platformName;
    std::string nativeLibrary;
    std::string initializerName;
    std::string finalizerName;
    bool extIsAppDeployed = false;
};

class CTExtensionDescriptor : public hostfoundation::XmlParserDelegate {
public:
    // A parsed descriptor, or null when the file cannot be read or parsed.
    static std::unique_ptr<CTExtensionDescriptor> initWithContentsOfFile(const std::string& path);

    std::string namespaceURI;
    std::string extensionId;
    std::string versionNumber;
    std::vector<CTExtensionPlatform> platformInfoArray;
    std::string fileUrl;

private:
    CTExtensionDescriptor() = default;
    bool parseXML(const std::string& path);

    void didStartElement(hostfoundation::XmlParser&, const std::string& elementName,
                         const std::string& namespaceURI, const std::string& qualifiedName,
                         const std::map<std::string, std::string>& attributes) override;
    void didEndElement(hostfoundation::XmlParser&, const std::string& elementName,
                       const std::string& namespaceURI, const std::string& qualifiedName) override;
    void foundCharacters(hostfoundation::XmlParser&, const std::string& text) override;

    std::string currentElement_;
    std::unique_ptr<CTExtensionPlatform> currentPlatform_;
};

} // namespace ctshell
