#include "shell/player/CTExtensionDescriptor.h"

namespace ctshell {

std::unique_ptr<CTExtensionDescriptor>
CTExtensionDescriptor::initWithContentsOfFile(const std::string& path) {
    std::unique_ptr<CTExtensionDescriptor> descriptor(new CTExtensionDescriptor());
    descriptor->fileUrl = "file://" + path;
    if (!descriptor->parseXML(path)) return nullptr;
    return descriptor;
}

bool CTExtensionDescriptor::parseXML(const std::string& path) {
    std::unique_ptr<hostfoundation::XmlParser> parser = hostfoundation::XmlParser::withContentsOfFile(path);
    if (!parser) return false;
    parser->setDelegate(this);
    parser->setShouldResolveExternalEntities(false);
    parser->setShouldProcessNamespaces(true);
    parser->setShouldReportNamespacePrefixes(true);
    return parser->parse();
}

void CTExtensionDescriptor::didStartElement(hostfoundation::XmlParser&, const std::string& elementName,
                                            const std::string& uri, const std::string&,
                                            const std::map<std::string, std::string>& attributes) {
    currentElement_ = elementName;
    if (elementName == "extension") {
        namespaceURI = uri;
    } else if (elementName == "platforms") {
        platformInfoArray.clear();
    } else if (elementName == "platform") {
        auto name = attributes.find("name");
        currentPlatform_ =
            std::make_unique<CTExtensionPlatform>(name == attributes.end() ? "" : name->second);
    } else if (elementName == "applicationDeployment") {
        if (currentPlatform_) currentPlatform_->extIsAppDeployed = true;
    } else if (elementName == "deviceDeployment") {
        if (currentPlatform_) currentPlatform_->extIsAppDeployed = false;
    }
}

void CTExtensionDescriptor::didEndElement(hostfoundation::XmlParser&, const std::string& elementName,
                                          const std::string&, const std::string&) {
    currentElement_.clear();
    if (elementName == "platform" && currentPlatform_) {
        platformInfoArray.push_back(std::move(*currentPlatform_));
        currentPlatform_.reset();
    }
}

void CTExtensionDescriptor::foundCharacters(hostfoundation::XmlParser&, const std::string& text) {
    if (currentElement_.empty()) return;
    if (currentElement_ == "id") {
        extensionId = text;
    } else if (currentElement_ == "versionNumber") {
        versionNumber = text;
    } else if (currentPlatform_) {
        if (currentElement_ == "initializer")
            currentPlatform_->initializerName = text;
        else if (currentElement_ == "finalizer")
            currentPlatform_->finalizerName = text;
        else if (currentElement_ == "nativeLibrary")
            currentPlatform_->nativeLibrary = text;
    }
}

} // namespace ctshell
