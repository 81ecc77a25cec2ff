#include "host/foundation/XmlParser.h"

#include "host/foundation/ExpatLimits.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace hostfoundation {

void limitXmlParser(XML_Parser parser, XML_ExternalEntityRefHandler externalEntity) {
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser, externalEntity);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 20.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 64 * 1024);
}

namespace {
// Separates the namespace URI, local name and prefix in expat's names.
constexpr char kNameSeparator = '\x01';

struct SplitName {
    std::string uri;
    std::string local;
    std::string prefix;
};

SplitName splitName(const char* name, bool namespaces) {
    SplitName split;
    std::string text(name);
    if (!namespaces) {
        split.local = text;
        return split;
    }
    const size_t first = text.find(kNameSeparator);
    if (first == std::string::npos) {
        split.local = text;
        return split;
    }
    split.uri = text.substr(0, first);
    const size_t second = text.find(kNameSeparator, first + 1);
    split.local =
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) split.prefix = text.substr(second + 1);
    return split;
}

std::string qualified(const SplitName& name) {
    return name.prefix.empty() ? name.local : name.prefix + ":" + name.local;
}
} // namespace

struct XmlParserCallbacks {
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<XmlParser*>(data);
        if (!self->delegate_) return;
        const SplitName element = splitName(name, self->namespaces_);
        std::map<std::string, std::string> values;
        for (int i = 0; attributes[i]; i += 2)
            values[splitName(attributes[i], self->namespaces_).local] = attributes[i + 1];
        self->delegate_->didStartElement(*self, element.local, element.uri, qualified(element), values);
    }
    static void XMLCALL end(void* data, const XML_Char* name) {
        auto* self = static_cast<XmlParser*>(data);
        if (!self->delegate_) return;
        const SplitName element = splitName(name, self->namespaces_);
        self->delegate_->didEndElement(*self, element.local, element.uri, qualified(element));
    }
    static void XMLCALL text(void* data, const XML_Char* s, int length) {
        auto* self = static_cast<XmlParser*>(data);
        if (self->delegate_) self->delegate_->foundCharacters(*self, std::string(s, size_t(length)));
    }
    // An external entity is never read: it counts as empty.
    static int XMLCALL externalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
        static_cast<XmlParser*>(XML_GetUserData(parser))->skippedExternal_ = true;
        return XML_STATUS_OK;
    }
    static void XMLCALL skipped(void* data, const XML_Char*, int) {
        static_cast<XmlParser*>(data)->skippedExternal_ = true;
    }
};

XmlParser::XmlParser(std::string bytes) : bytes_(std::move(bytes)) {}

std::unique_ptr<XmlParser> XmlParser::withContentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return nullptr;
    return std::make_unique<XmlParser>(std::move(bytes));
}

bool XmlParser::parse() {
    if (parsed_) {
        error_ = "the document was parsed already";
        return false;
    }
    parsed_ = true;
    if (bytes_.size() > size_t(INT32_MAX)) {
        error_ = "the document is too large";
        return false;
    }
    XML_Parser parser = namespaces_ ? XML_ParserCreateNS(nullptr, kNameSeparator) : XML_ParserCreate(nullptr);
    if (!parser) {
        error_ = "out of memory";
        return false;
    }
    if (namespaces_ && prefixes_) XML_SetReturnNSTriplet(parser, 1);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XmlParserCallbacks::start, &XmlParserCallbacks::end);
    XML_SetCharacterDataHandler(parser, &XmlParserCallbacks::text);
    limitXmlParser(parser, &XmlParserCallbacks::externalEntity);
    XML_SetSkippedEntityHandler(parser, &XmlParserCallbacks::skipped);
    const bool ok = XML_Parse(parser, bytes_.data(), int(bytes_.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        std::ostringstream message;
        message << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                << XML_GetCurrentLineNumber(parser);
        error_ = message.str();
    }
    XML_ParserFree(parser);
    return ok;
}

} // namespace hostfoundation
