// The script face of the legacy XML tree: the constructors and methods of
// XML and XMLNode (class id 253) and their native properties.
#include <cmath>
#include <string>

#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/XmlNodeRecord.h"

namespace player {

namespace {

constexpr char kXmlNodePropertyNames[] =
    "attributes\0childNodes\0firstChild\0lastChild\0nextSibling\0nodeName\0nodeType\0nodeValue\0"
    "parentNode\0previousSibling\0prefix\0localName\0namespaceURI\0";
constexpr char kXmlDocumentPropertyNames[] =
    "contentType\0docTypeDecl\0ignoreWhite\0loaded\0status\0xmlDecl\0";

// The object kind method 13 gives.
constexpr uint8_t kXmlKind25 = 25;

void storeXmlResult(LegacyNativeCall& call, ScriptAtom value) {
    ScriptAtom::assignCounted(&call.result, value);
}

void storeStringOrNull(LegacyNativeCall& call, StringRep16* text) {
    storeXmlResult(call, text ? ScriptAtom::fromStringRep(text) : ScriptAtom::null());
}

void storeNodeObject(LegacyPlayer& player, LegacyNativeCall& call, XmlNodeRecord* node) {
    ScriptObject* object = node ? node->scriptObject(player) : nullptr;
    storeXmlResult(call, object ? ScriptAtom::fromObjectPointer(object) : ScriptAtom::null());
}

ScriptObject* thisObject(LegacyNativeCall& call) {
    return call.thisAtom.unboxed().asObject();
}

// An argument that is present and not undefined.
bool given(const LegacyNativeCall& call, int32_t index) {
    return index < call.argumentCount && !call.argument(index).unboxed().isUndefined();
}

// Both property lists on one prototype, as addNativeProperties would make
// them (codes 2k and 2k + 1 from 0 per list).
void addPropertyList(LegacyPlayer& player, ScriptObject* prototype, const char* names,
                     NativeBlock::NativeFunction routine) {
    uintptr_t code = 0;
    for (const char* p = names; *p; p += std::char_traits<char>::length(p) + 1, code += 2)
        prototype->addNativeProperty(player.nameToAtom(p), routine, code, code + 1, 0);
}

} // namespace

XmlNodeRecord* xmlNodeOf(ScriptAtom value) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object || (object->kind() != kXmlNodeKind && object->kind() != kXmlDocumentKind)) return nullptr;
    if (!object->nativeBlock() || !object->nativeBlock()->nativeDataManaged) return nullptr;
    return reinterpret_cast<XmlNodeRecord*>(object->nativeData());
}

XmlDocumentRecord* xmlDocumentOf(ScriptAtom value) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object || object->kind() != kXmlDocumentKind) return nullptr;
    XmlNodeRecord* node = xmlNodeOf(value);
    return node && node->isDocument() ? static_cast<XmlDocumentRecord*>(node) : nullptr;
}

void attachXmlNode(ScriptObject* object, XmlNodeRecord* node) {
    object->setNativeDataManaged(node);
    object->setKind(node->isDocument() ? kXmlDocumentKind : kXmlNodeKind);
    node->setScriptObject(object);
}

void attachXmlDocument(ScriptObject* object, XmlDocumentRecord* document) {
    attachXmlNode(object, document);
}

void installXmlNodeProperties(LegacyPlayer& player, ScriptObject* object) {
    (void)player;
    object->addNativeProperties(kXmlNodePropertyNames, xmlNodePropertyHandler, 0);
}

void installXmlDocumentProperties(LegacyPlayer& player, ScriptObject* object) {
    // The prototype of documents carries both lists; the node list's call
    // marks it done.
    ScriptObject* prototype = object->prototype();
    if (!prototype || (prototype->flags() & kObjectNativeProperties)) return;
    const SecurityContext* saved = player.exchangeSecurityContext(prototype->securityContext());
    addPropertyList(player, prototype, kXmlDocumentPropertyNames, xmlDocumentPropertyHandler);
    player.exchangeSecurityContext(saved);
    installXmlNodeProperties(player, object);
}

void makeXmlDocumentObject(ScriptAtom* slot, LegacyPlayer& player, StringRep16* source) {
    ScriptObject* object = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!object) {
        ScriptAtom::assignCounted(slot, ScriptAtom::undefined());
        return;
    }
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    player.setClassPrototype(object, "XML", false);
    if (XmlDocumentRecord* document = XmlDocumentRecord::create(player, nullptr, object)) {
        attachXmlDocument(object, document);
        installXmlDocumentProperties(player, object);
        if (source && !source->isEmpty()) document->parse(player, source);
    }
    ScriptAtom::assignCounted(slot, held.get());
}

void legacyXmlHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    const int32_t method = int32_t(call.nativeData);
    switch (method) {
    case 0: { // new XMLNode(type, value)
        ScriptObject* self = thisObject(call);
        if (!call.construct || !self || !given(call, 0) || !given(call, 1)) return;
        const int32_t type = player.atomToInt32(call.argument(0).unboxed());
        StringRep16* text = player.atomToStringRep(call.argument(1).unboxed());
        XmlNodeRecord* node = XmlNodeRecord::create(player, type, text);
        if (!node) return;
        attachXmlNode(self, node);
        installXmlNodeProperties(player, self);
        return;
    }
    case 9: { // new XML(text?)
        ScriptObject* self = thisObject(call);
        if (!call.construct || !self) return;
        StringRep16* text = given(call, 0) ? player.atomToStringRep(call.argument(0).unboxed()) : nullptr;
        XmlDocumentRecord* document = XmlDocumentRecord::create(player, nullptr, self);
        if (!document) return;
        attachXmlDocument(self, document);
        installXmlDocumentProperties(player, self);
        if (text && !text->isEmpty()) document->parse(player, text);
        return;
    }
    case 13:
        if (ScriptObject* self = thisObject(call)) self->setKind(kXmlKind25);
        return;
    default:
        break;
    }

    XmlNodeRecord* node = xmlNodeOf(call.thisAtom);
    if (!node) return;
    switch (method) {
    case 1: { // cloneNode(deep)
        const bool deep = call.argumentCount > 0 && player.atomToBoolean(call.argument(0).unboxed());
        storeNodeObject(player, call, node->clone(player, deep));
        return;
    }
    case 2: // removeNode()
        if (XmlNodeRecord* parent = node->parent()) parent->removeChild(player, node);
        return;
    case 3: { // insertBefore(node, before)
        XmlNodeRecord* child = xmlNodeOf(call.argument(0));
        if (!child || call.argumentCount < 2) return;
        const ScriptAtom before = call.argument(1).unboxed();
        if (before.isNull()) return;
        node->insertBefore(player, child, xmlNodeOf(before));
        return;
    }
    case 4: // appendChild(node)
        if (XmlNodeRecord* child = xmlNodeOf(call.argument(0))) node->appendChild(player, child);
        return;
    case 5: // hasChildNodes()
        storeXmlResult(call, ScriptAtom::fromBool(!node->children().empty()));
        return;
    case 6: { // toString()
        std::u16string text;
        text.reserve(128);
        if (node->isDocument())
            static_cast<XmlDocumentRecord*>(node)->printDocument(player, text);
        else
            node->print(player, text);
        storeXmlResult(
            call, ScriptAtom::fromStringRep(
                      text.empty()
                          ? player.emptyString()
                          : StringRep16::create(player.collector(), text.data(), int(text.size()),
                                                player.rootContentVersion() < contentversion::kUnicodeText)));
        return;
    }
    case 7: { // getNamespaceForPrefix(prefix)
        if (!given(call, 0)) {
            storeXmlResult(call, ScriptAtom::null());
            return;
        }
        StringRep16* uri =
            node->namespaceForPrefix(player, player.atomToStringRep(call.argument(0).unboxed()));
        storeStringOrNull(call, uri && !uri->isEmpty() ? uri : nullptr);
        return;
    }
    case 8: { // getPrefixForNamespace(uri)
        if (!given(call, 0)) {
            storeXmlResult(call, ScriptAtom::null());
            return;
        }
        storeStringOrNull(
            call, node->prefixForNamespace(player, player.atomToStringRep(call.argument(0).unboxed())));
        return;
    }
    case 10:   // createElement(name)
    case 11: { // createTextNode(text)
        if (!xmlDocumentOf(call.thisAtom) || !given(call, 0)) return;
        XmlNodeRecord* made = XmlNodeRecord::create(
            player, method == 10 ? XmlNodeRecord::kElementNode : XmlNodeRecord::kTextNode,
            player.atomToStringRep(call.argument(0).unboxed()));
        if (made) storeNodeObject(player, call, made);
        return;
    }
    case 12: // parseXML(text)
        if (XmlDocumentRecord* document = xmlDocumentOf(call.thisAtom); document && given(call, 0))
            document->parse(player, player.atomToStringRep(call.argument(0).unboxed()));
        return;
    default:
        return;
    }
}

void xmlNodePropertyHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    XmlNodeRecord* node = xmlNodeOf(call.thisAtom);
    if (!node) return;
    const int32_t code = int32_t(call.nativeData);
    if (code & 1) {
        // Setters: attributes, nodeName and nodeValue.
        if (!given(call, 0)) return;
        const ScriptAtom value = call.argument(0).unboxed();
        switch (code) {
        case 1:
            if (ScriptObject* object = player.atomToObject(value); object && value.isObject())
                node->copyAttributes(player, object);
            return;
        case 11:
            node->setName(player, player.atomToStringRep(value));
            return;
        case 15:
            node->setValue(player, player.atomToStringRep(value));
            return;
        default:
            return;
        }
    }
    switch (code) {
    case 0:
        if (ScriptObject* attributes = node->attributesObject(player))
            storeXmlResult(call, ScriptAtom::fromObjectPointer(attributes));
        return;
    case 2:
        if (ScriptObject* array = node->childNodesArray(player))
            storeXmlResult(call, ScriptAtom::fromObjectPointer(array));
        return;
    case 4:
        storeNodeObject(player, call, node->firstChild());
        return;
    case 6:
        storeNodeObject(player, call, node->lastChild());
        return;
    case 8:
        storeNodeObject(player, call, node->nextSibling());
        return;
    case 10:
        storeStringOrNull(call, node->nodeName(player));
        return;
    case 12:
        storeXmlResult(call, ScriptAtom::fromInt(node->nodeType(), player.collector()));
        return;
    case 14:
        storeStringOrNull(call, node->nodeValue(player));
        return;
    case 16:
        storeNodeObject(player, call, node->parent());
        return;
    case 18:
        storeNodeObject(player, call, node->previousSibling());
        return;
    case 20:
        storeStringOrNull(call, node->prefix(player));
        return;
    case 22:
        storeStringOrNull(call, node->localName(player));
        return;
    case 24:
        storeStringOrNull(call, node->namespaceURI(player));
        return;
    default:
        return;
    }
}

void xmlDocumentPropertyHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    XmlDocumentRecord* document = xmlDocumentOf(call.thisAtom);
    if (!document) return;
    const int32_t code = int32_t(call.nativeData);
    if (code & 1) {
        if (!given(call, 0)) return;
        const ScriptAtom value = call.argument(0).unboxed();
        switch (code) {
        case 1:
            document->setContentType(player.atomToStringRep(value));
            return;
        case 3:
            document->setDocTypeDecl(player.atomToStringRep(value));
            return;
        case 5:
            document->setIgnoreWhite(player.atomToBoolean(value));
            return;
        case 7:
            document->setLoaded(player.atomToBoolean(value));
            return;
        case 9: {
            const double number = player.atomToNumber(value, false);
            document->setStatus(number > -2147483649.0 && number < 2147483648.0 ? int32_t(std::trunc(number))
                                                                                : 0);
            return;
        }
        case 11:
            document->setXmlDecl(player.atomToStringRep(value));
            return;
        default:
            return;
        }
    }
    switch (code) {
    case 0:
        storeXmlResult(call, ScriptAtom::fromStringRep(document->contentType(player)));
        return;
    case 2:
        if (StringRep16* text = document->docTypeDecl())
            storeXmlResult(call, ScriptAtom::fromStringRep(text));
        return;
    case 4:
        storeXmlResult(call, ScriptAtom::fromBool(document->ignoreWhite(player)));
        return;
    case 6:
        if (document->loaded() >= 0) storeXmlResult(call, ScriptAtom::fromBool(document->loaded() != 0));
        return;
    case 8:
        storeXmlResult(call, ScriptAtom::fromInt(document->status(), player.collector()));
        return;
    case 10:
        if (StringRep16* text = document->xmlDecl()) storeXmlResult(call, ScriptAtom::fromStringRep(text));
        return;
    default:
        return;
    }
}

} // namespace player
